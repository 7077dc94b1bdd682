// One CSV row of the flown state per tick: the columns rcheli-fly writes,
// and the live simulator's state log (their first columns), so that both
// give the same text for the same state. Each number is the shortest form
// that reads back as the same double, so equal text is equal bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "link/stick_frame.h"
#include "sim/aids.h"
#include "sim/free_flight.h"

namespace rcheli {

// The exact mode's header line; free flight adds kTimeColumn at the end.
extern const char* const kCsvHeader;
inline constexpr const char* kTimeColumn = "time";  // model time, s

// rcheli-fly's rows in every mode: the state's columns, the time, then
// what the tick flew (kTickColumns) and the lesson's score (kLessonColumns).
extern const char* const kTickColumns;
extern const char* const kLessonColumns;

inline constexpr std::size_t kValueColumns = 30;  // every column after the tick number
using RowValues = std::array<double, kValueColumns>;

// The row's values from the model's records, in the header's order, with
// `render_z` (ft) as the drawn pose's height.
RowValues row_values(double render_z);

// Writes the header line, with the time column when `with_time`; false on
// a failed write.
bool write_csv_header(std::FILE* out, bool with_time);

// What a tick flew, the columns after the time: the frame's four channel
// counts, the tick's kTick* flags (recording_file.h), the sticks as
// deflections -1..+1 of the throw in the pilot's sense (right, forward, up,
// nose right; sim/stick_range.h), the earth velocities (ft/s, z down),
// whether the helicopter lies crashed, and the aids flown (0 or 1, and the
// gyro 0 off, 1 rate, 2 heading; all 0 in the exact mode).
//
// Then the lesson's score as the tick left it: the lesson's number, the
// attempt's (from 1; a reset begins the next), its result (0 flying, 1
// passed, 2 crashed: scored no further), the time inside the target, the
// unbroken stretch inside up to now and the longest one (s), and the mean
// distance from the target's centre (ft); all 0 without a lesson.
struct LessonValues {
  std::int32_t lesson = 0;
  std::uint32_t attempt = 0;
  std::uint8_t result = 0;
  double inside = 0.0;
  double stretch = 0.0;
  double longest = 0.0;
  double mean_distance = 0.0;
};

struct TickValues {
  double time = 0.0;  // model time, s
  std::array<std::int32_t, kFrameChannels> channels{};
  std::uint8_t flags = 0;
  std::array<double, kFrameChannels> deflections{};
  std::array<double, 3> earth_velocity{};
  bool crashed = false;
  bool self_level = false;
  bool altitude_hold = false;
  std::uint8_t gyro = 0;
  LessonValues lesson;
};

// The tick's columns from the frame it flew and the model's records;
// `aids` null in the exact mode.
TickValues tick_values(double time, const StickFrame& frame, std::uint8_t flags, bool crashed,
                       const AidOptions* aids);

// The lesson's columns of `lesson` flown with `state`.
LessonValues lesson_values(const Lesson& lesson, const LessonState& state);

// Writes rcheli-fly's header line (every column); false on a failed write.
bool write_full_csv_header(std::FILE* out);

class RowWriter {
 public:
  void format(std::uint64_t tick, const RowValues& values);
  // A free-flight row: the same columns, then the time.
  void format(std::uint64_t tick, const RowValues& values, double time);
  // rcheli-fly's row: the state's columns, then the time and the tick's.
  void format(std::uint64_t tick, const RowValues& values, const TickValues& flown);
  // False when the row could not be written.
  bool write(std::FILE* out) const { return std::fwrite(buffer_, 1, used_, out) == used_; }

 private:
  char* end() { return buffer_ + sizeof buffer_; }
  void append(double v);
  void append(std::int64_t v);
  // 55 columns of at most 24 characters and their separators.
  char buffer_[56 * 26];
  std::size_t used_ = 0;
};

}  // namespace rcheli
