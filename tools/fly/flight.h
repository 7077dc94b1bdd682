// Headless flight: the simulator's tick over a recorded transmitter byte
// stream, in fast time, with one CSV row per tick.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "model/holds.h"

namespace rcheli::fly {

// Hold flags in the model's order u, v, w, p, q, r (kHoldAxes).
using Holds = std::array<bool, kHoldAxes.size()>;

constexpr Holds holds_of(const ModelConstants& constants) {
  Holds holds{};
  for (std::size_t i = 0; i < kHoldAxes.size(); ++i) holds[i] = hold(constants, kHoldAxes[i]);
  return holds;
}

// The model's own: those of ModelConstants{}.
inline constexpr Holds kBuiltInHolds = holds_of(ModelConstants{});

struct FlightOptions {
  Holds holds = kBuiltInHolds;
  std::optional<double> start_z;       // ft, negative is up; after start-up only
  std::optional<std::uint64_t> ticks;  // stop after this many
  bool quiet = false;                  // only the last row
};

// "none", or a comma list of u, v, w, p, q, r.
std::optional<Holds> parse_holds(std::string_view list);
// The list parse_holds reads back: "none", or the held axes in the model's
// order, e.g. "w,r".
std::string format_holds(const Holds& holds);

extern const char* const kCsvHeader;

struct FlightResult {
  std::uint64_t frames = 0;
  std::uint64_t ticks = 0;
  std::optional<std::uint64_t> first_non_finite_tick;
  int read_error = 0;   // errno of a failed read of the input, else 0
  int write_error = 0;  // errno of the first failed write of a row, else 0
};

// Runs the start-up set-up sequence, then one tick per kFramesPerTick frames
// of `in`, writing rows to `out`. Frames are decoded as the simulator decodes
// them; an incomplete last tick is dropped. Input is taken as it comes
// (nothing waits for a full buffer), reading stops at options.ticks, and
// the flight stops at the first row that cannot be written.
FlightResult fly(std::FILE* in, std::FILE* out, const FlightOptions& options);

}  // namespace rcheli::fly
