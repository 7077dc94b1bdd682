// Headless flight: the simulator's tick over a recorded transmitter byte
// stream or a flight recording, in fast time, with one CSV row per tick.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/flight_options.h"
#include "record/recording_verdict.h"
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
  // Free flight: frames taken by time at the line rate and the free-flight tick.
  std::optional<FreeFlightOptions> free_flight;
  // Input as it arrives (a pipe): every tick runs as soon as its frame is
  // in, and its row is written and flushed at once (closed-loop control);
  // the header goes out before the first byte is read.
  bool as_it_arrives = false;
  // Bytes already taken from the input (the check for a recording's
  // header); they are flown first.
  std::vector<unsigned char> already_read;
};

// Every row: the state's columns (kCsvHeader), the model time, then what
// the tick flew (kTickColumns) and the lesson's score (kLessonColumns).
using rcheli::kCsvHeader;
using rcheli::kLessonColumns;
using rcheli::kTickColumns;

// Index (from 0) of the newest frame that has arrived at the line rate by
// the time free-flight tick `tick` (from 1) runs: frame i comes at i/96 s,
// tick k at k * 55 ms.
std::uint64_t frame_due(std::uint64_t tick);

// Frames a stream needs for its first tick: kFramesPerTick in the exact
// mode, frame_due(1) + 1 in free flight.
std::uint64_t frames_for_first_tick(bool free_flight);

struct Crash {
  std::uint64_t tick;
  std::string reason;
};

// A lesson over the whole flight: passed when one of its attempts passed.
struct LessonOutcome {
  Lesson lesson;
  std::uint32_t attempts = 1;  // begun, as the lesson counts them (a reset begins one)
  // The first attempt that passed, else the one with the longest stretch
  // inside (the earlier of equals).
  LessonScore best;

  bool passed() const { return best.result == LessonResult::passed; }
  // Takes an attempt that has ended, or the last one.
  void take(const LessonScore& attempt);
};

// The flight's last line on standard error in a lesson: "lesson N: passed"
// or "lesson N: not passed", then the attempts and the best attempt's
// figures (its longest stretch against the time needed, its time inside,
// its mean distance from the target's centre).
std::string lesson_line(const LessonOutcome& outcome);

struct FlightResult {
  std::uint64_t frames = 0;  // frames decoded, or records read
  std::uint64_t ticks = 0;
  std::optional<std::uint64_t> first_non_finite_tick;
  int read_error = 0;                   // errno of a failed read of a stream, else 0
  int write_error = 0;                  // errno of the first failed write of a row, else 0
  bool rows_written = false;            // the header went out (so did any row)
  std::vector<Crash> crashes;           // free flight: the first kMaxCrashesKept
  std::optional<LessonOutcome> lesson;  // when a tick of a lesson was flown
};
inline constexpr std::size_t kMaxCrashesKept = 100;

// Runs the start-up set-up sequence, then in the exact mode one tick per
// kFramesPerTick frames of `in` (an incomplete last tick is dropped) and in free
// flight one tick per 55 ms of line time, writing rows to `out`. Frames are
// decoded as the simulator decodes them. Input is taken as it comes (nothing
// waits for a full buffer), reading stops at options.ticks, and the flight
// stops at the first row that cannot be written. Nothing is written before
// the first row (but on a pipe flown as it arrives), so a stream without a
// tick leaves no output.
FlightResult fly(std::FILE* in, std::FILE* out, const FlightOptions& options);

// A flight recording's outcome beside the flight's.
struct RecordingResult {
  FlightResult flight;
  RecordingVerdict verdict;  // the one verdict on the file (record/recording_verdict.h)
};

// Flies a flight recording (docs/recording.md) from `in` with the mode and
// options in its header, one row per recorded tick (paused ticks too:
// the state as it stood) with the tick numbered from 1; the state is the
// live simulator's at each tick, bit for bit. Only options.ticks,
// options.quiet and options.already_read apply. Records are read as a
// stream up to the end, a cut or the first damaged record.
RecordingResult fly_recording(std::FILE* in, const std::string& name, std::FILE* out,
                              const FlightOptions& options);

}  // namespace rcheli::fly
