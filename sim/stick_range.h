// The transmitter's sticks as the tick maps them: each channel's gain and
// offset (the model's defaults, never restated), the neutral count where a
// channel's stick term is zero, and the radio's full throw either side of
// it. The transmitter lays its sticks onto these counts; the training aids
// read a deflection back from them.
//
// The tick turns channel counts into degrees as gain * count + offset, so
// with the throw below the ends are:
//
//   channel 0 lateral cyclic       750 .. 550 .. 350   -14.3 .. 0 .. +14.3 deg (+-0.25 rad)
//   channel 1 longitudinal cyclic  300 .. 500 .. 700   -14.3 .. 0 .. +14.3 deg (+-0.25 rad)
//   channel 2 collective           340 .. 450 .. 650   -2.05 .. 4.25 .. 15.7 deg with the
//                                                      tick's 4.25 deg bias
//   channel 3 tail stick term      700 .. 500 .. 300   -19.1 .. 0 .. +19.1 deg (+-0.333 rad)
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "link/stick_frame.h"
#include "model/records.h"

namespace rcheli {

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

// Fixed extra collective the tick adds to channel 2's stick term, deg.
inline constexpr double kCollectiveBias = 4.25;

// A channel's stick term, deg, formed as the tick forms it: gain * count + offset.
constexpr double stick_term_deg(int channel, double count) {
  return count * kStickGains[channel].gain + kStickGains[channel].offset;
}

// The count at which gain * count + offset is zero, to the nearest count.
constexpr std::uint16_t neutral_count(const StickGain& g) {
  return static_cast<std::uint16_t>(-g.offset / g.gain + 0.5);
}

// +1 when more counts give a larger control angle, -1 when fewer do.
constexpr int count_direction(const StickGain& g) {
  return g.gain > 0 ? 1 : -1;
}

// Counts from neutral to the end at deflection -1 and at +1: the collective
// goes a little below zero pitch, well past the hover.
struct ChannelTravel {
  int minus;
  int plus;
};
inline constexpr std::array<ChannelTravel, kFrameChannels> kChannelTravel{{
    {200, 200},  // lateral cyclic
    {200, 200},  // longitudinal cyclic
    {110, 200},  // collective
    {200, 200},  // tail
}};

// A channel's counts at deflection -1, 0 and +1. Positive deflection is roll
// right, pitch forward, collective up and yaw right, and always a larger
// control angle, so roll right and yaw right lower the counts.
struct ChannelSpan {
  int at_minus = 0;
  int centre = 0;  // the neutral count
  int at_plus = 0;
};

constexpr ChannelSpan channel_span(int channel) {
  const int centre = neutral_count(kStickGains[channel]);
  const int direction = count_direction(kStickGains[channel]);
  return {centre - direction * kChannelTravel[channel].minus, centre,
          centre + direction * kChannelTravel[channel].plus};
}
inline constexpr std::array<ChannelSpan, kFrameChannels> kChannelSpans{
    {channel_span(0), channel_span(1), channel_span(2), channel_span(3)}};

// Each neutral count is where the stick term vanishes, not only near it.
static_assert([] {
  for (int c = 0; c < kFrameChannels; ++c) {
    const double off = stick_term_deg(c, kChannelSpans[c].centre) / kStickGains[c].gain;
    if (off > 1e-6 || off < -1e-6) return false;
  }
  return true;
}());

// `count` kept between the channel's two ends.
constexpr int clamp_to_span(int channel, int count) {
  const ChannelSpan& s = kChannelSpans[channel];
  return std::clamp(count, std::min(s.at_minus, s.at_plus), std::max(s.at_minus, s.at_plus));
}

// The counts of deflection d (-1 .. +1) laid onto a channel's span as a radio
// lays them: linear on each side of the centre, not rounded. The keyboard's
// sticks, a USB transmitter and the instructor all lay sticks this way.
constexpr double counts_at_deflection(int channel, double d) {
  const ChannelSpan& s = kChannelSpans[channel];
  return d >= 0.0 ? s.centre + d * (s.at_plus - s.centre) : s.centre + d * (s.centre - s.at_minus);
}

// The deflection -1 .. +1 of a channel's count, linear on each side of the
// centre and clamped at the ends: the inverse of laying a deflection onto
// the span.
constexpr double stick_deflection(int channel, std::int32_t count) {
  const ChannelSpan& s = kChannelSpans[channel];
  const double d = static_cast<double>(count) - s.centre;
  const bool toward_plus = (s.at_plus > s.centre) == (d > 0.0);
  return std::clamp(d / (toward_plus ? s.at_plus - s.centre : s.centre - s.at_minus), -1.0, 1.0);
}

// The model's hover in still air with the holds cleared, in whole counts
// (lateral, longitudinal, collective, tail) and the bank it flies at, deg,
// right side down: the bank balances the tail rotor's side thrust, so that
// level at this trim it would slide sideways at about 1.07 ft/s^2.
inline constexpr std::array<int, kFrameChannels> kHoverTrimCounts{{549, 500, 544, 514}};
inline constexpr double kHoverBankDeg = 1.9;

}  // namespace rcheli
