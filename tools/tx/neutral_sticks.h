// The sticks at rest, where the tick's stick mapping gives no stick term:
// found from the mapping's own constants (the model's defaults), never
// restated. The tick turns channel counts into degrees as
// gain * count + offset, so the neutral count of a channel is the whole
// count at which that is zero.
#pragma once

#include <array>
#include <cstdint>

#include "link/stick_frame.h"
#include "model/records.h"

namespace rcheli::tx {

struct StickGain {
  double gain;    // deg/count
  double offset;  // deg
};

// The tick's gains in wire order: lateral, longitudinal, collective, tail.
inline constexpr std::array<StickGain, kFrameChannels> kStickGains = [] {
  constexpr ModelConstants k{};
  return std::array<StickGain, kFrameChannels>{{
      {k.lateral_stick_gain, k.lateral_stick_offset},
      {k.longitudinal_stick_gain, k.longitudinal_stick_offset},
      {k.collective_stick_gain, k.collective_stick_offset},
      {k.tail_stick_gain, k.tail_stick_offset},
  }};
}();

// The count at which gain * count + offset is zero, to the nearest count.
constexpr std::uint16_t neutral_count(const StickGain& g) {
  return static_cast<std::uint16_t>(-g.offset / g.gain + 0.5);
}

// +1 when more counts give a larger control angle, -1 when fewer do.
constexpr int count_direction(const StickGain& g) {
  return g.gain > 0 ? 1 : -1;
}

// Zero cyclic, zero tail stick term, and a collective of just its fixed bias.
inline constexpr TxSticks kNeutralSticks{
    {neutral_count(kStickGains[0]), neutral_count(kStickGains[1]), neutral_count(kStickGains[2]),
     neutral_count(kStickGains[3])},
    0};

// Each neutral count is where the stick term vanishes, not only near it.
static_assert([] {
  for (int c = 0; c < kFrameChannels; ++c) {
    const double zero = -kStickGains[c].offset / kStickGains[c].gain;
    const double off = zero - kNeutralSticks.channel[c];
    if (off > 1e-6 || off < -1e-6) return false;
  }
  return true;
}());

}  // namespace rcheli::tx
