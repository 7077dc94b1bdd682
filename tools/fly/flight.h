// Headless flight: the simulator's tick over a recorded transmitter byte
// stream, in fast time, with one CSV row per tick.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flight_options.h"
#include "record/state_row.h"
#include "sim/free_flight.h"

namespace rcheli::fly {

using rcheli::format_holds;
using rcheli::Holds;
using rcheli::holds_of;
using rcheli::kBuiltInHolds;
using rcheli::parse_holds;

struct FlightOptions {
  Holds holds = kBuiltInHolds;         // exact mode only; free flight has its own
  std::optional<double> start_z;       // ft, negative is up; after start-up only
  std::optional<std::uint64_t> ticks;  // stop after this many
  bool quiet = false;                  // only the last row
  // Free flight: frames taken by time at the line rate, the free-flight
  // tick, and a time column at the end of each row.
  std::optional<FreeFlightOptions> free_flight;
  // Input as it arrives (a pipe): every tick runs as soon as its frame is
  // in, and its row is written and flushed at once (closed-loop control).
  bool as_it_arrives = false;
  // Bytes already taken from the input (the check for a recording's
  // header); they are flown first.
  std::vector<unsigned char> already_read;
};

using rcheli::kCsvHeader;   // the exact mode's header; free flight adds kTimeColumn
using rcheli::kTimeColumn;  // model time, s

// Index (from 0) of the newest frame that has arrived at the line rate by
// the time free-flight tick `tick` (from 1) runs: frame i comes at i/96 s,
// tick k at k * 55 ms.
std::uint64_t frame_due(std::uint64_t tick);

struct Crash {
  std::uint64_t tick;
  std::string reason;
};

struct FlightResult {
  std::uint64_t frames = 0;
  std::uint64_t ticks = 0;
  std::optional<std::uint64_t> first_non_finite_tick;
  int read_error = 0;          // errno of a failed read of the input, else 0
  int write_error = 0;         // errno of the first failed write of a row, else 0
  std::vector<Crash> crashes;  // free flight: the first kMaxCrashesKept
};
inline constexpr std::size_t kMaxCrashesKept = 100;

// Runs the start-up set-up sequence, then in the exact mode one tick per
// kFramesPerTick frames of `in` (an incomplete last tick is dropped) and in free
// flight one tick per 55 ms of line time, writing rows to `out`. Frames are
// decoded as the simulator decodes them. Input is taken as it comes (nothing
// waits for a full buffer), reading stops at options.ticks, and the flight
// stops at the first row that cannot be written.
FlightResult fly(std::FILE* in, std::FILE* out, const FlightOptions& options);

// A flight recording's outcome beside the flight's.
struct RecordingResult {
  FlightResult flight;
  bool refused = false;    // the header is not one this program flies: nothing flown
  std::string problem;     // why it was refused, or where the records stop early
  bool cut_short = false;  // the records end inside one (what a crash or power cut leaves)
};

// Flies a flight recording (docs/recording.md) from `in` with the mode and
// options in its header, one row per recorded tick (paused ticks too:
// the state as it stood) with the tick numbered from 1 and, in free flight,
// the model time; the state is the live simulator's at each tick, bit for
// bit. Only options.ticks, options.quiet and options.already_read apply.
// Records are read as a stream up to the end, a cut or the first damaged
// record, which `problem` then names.
RecordingResult fly_recording(std::FILE* in, const std::string& name, std::FILE* out,
                              const FlightOptions& options);

}  // namespace rcheli::fly
