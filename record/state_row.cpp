/*
 * Builds the text of the CSV rows and their header lines. row_values(), tick_values() and
 * lesson_values() copy numbers out of the model's global records and the lesson state, and
 * RowWriter turns them into text in its own buffer, which write() then sends out. The globals hold
 * just the latest state, so the values of a tick must be taken before the next one is flown.
 * Column names and values are matched by position alone: a change to one list needs the same
 * change in the other.
 */
#include "record/state_row.h"

#include <charconv>
#include <cstring>

#include "model/model.h"
#include "sim/stick_range.h"

namespace rcheli {

const char* const kCsvHeader =
    "tick,collective,longitudinal_cyclic,lateral_cyclic,tail_pitch,u,v,w,p,q,r,x,y,z,phi,theta,"
    "psi,a1,b1,main_thrust,main_induced_velocity,tail_thrust,tail_induced_velocity,total_power,"
    "force_x,force_y,force_z,moment_x,moment_y,moment_z,render_z\n";

const char* const kTickColumns =
    "channel_0,channel_1,channel_2,channel_3,flags,lateral_deflection,longitudinal_deflection,"
    "collective_deflection,tail_deflection,x_dot,y_dot,z_dot,crashed,self_level,altitude_hold,"
    "gyro";

const char* const kLessonColumns =
    "lesson,attempt,lesson_result,inside,stretch,longest,mean_distance";

// The list must hold kValueColumns values: a shorter one still compiles, and std::array fills the
// rest with 0.
RowValues row_values(double render_z) {
  const HeliState& s = heli_state;
  const double* c = sim_exchange.controls;
  // clang-format off
  return {c[0], c[1], c[2], c[3], s.u, s.v, s.w, s.p, s.q, s.r, s.x, s.y, s.z, s.phi, s.theta,
          s.psi, main_rotor.a1, main_rotor.b1, main_rotor.thrust, main_rotor.induced_velocity,
          tail_rotor.thrust, tail_rotor.induced_velocity, s.total_power, s.force_x, s.force_y,
          s.force_z, s.moment_x, s.moment_y, s.moment_z, render_z};
  // clang-format on
}

bool write_csv_header(std::FILE* out, bool with_time) {
  // kCsvHeader ends in a newline; it is left off when the time column follows, so that both stay
  // on one line.
  const std::size_t length = std::strlen(kCsvHeader) - (with_time ? 1 : 0);
  if (std::fwrite(kCsvHeader, 1, length, out) != length) return false;
  return !with_time || std::fprintf(out, ",%s\n", kTimeColumn) > 0;
}

// The `lesson` member keeps its zeros here; the caller sets it from lesson_values() when a lesson
// is flown.
TickValues tick_values(double time, const StickFrame& frame, std::uint8_t flags, bool crashed,
                       const AidOptions* aids) {
  TickValues t;
  t.time = time;
  for (int c = 0; c < kFrameChannels; ++c) {
    t.channels[c] = frame.channel[c];
    t.deflections[c] = stick_deflection(c, frame.channel[c]);
  }
  t.flags = flags;
  t.earth_velocity = {heli_state.x_dot, heli_state.y_dot, heli_state.z_dot};
  t.crashed = crashed;
  if (aids != nullptr) {
    t.self_level = aids->self_level;
    t.altitude_hold = aids->altitude_hold;
    t.gyro = aids->gyro == GyroMode::off ? 0 : aids->gyro == GyroMode::rate ? 1 : 2;
  }
  return t;
}

LessonValues lesson_values(const Lesson& lesson, const LessonState& state) {
  const LessonScore& score = state.score;
  // Scores are kept as tick counts and become seconds only here: with a dt of 0.01, 250 ticks give
  // 2.5.
  const auto seconds = [](std::uint64_t ticks) {
    return static_cast<double>(ticks) * model_constants.dt;
  };
  LessonValues v;
  v.lesson = lesson.number;
  v.attempt = state.attempts;
  v.result = score.result == LessonResult::passed    ? 1
             : score.result == LessonResult::crashed ? 2
                                                     : 0;
  v.inside = seconds(score.inside_ticks);
  v.stretch = seconds(score.stretch_ticks);
  v.longest = seconds(score.longest_ticks);
  v.mean_distance = score.mean_distance();
  return v;
}

bool write_full_csv_header(std::FILE* out) {
  const std::size_t length = std::strlen(kCsvHeader) - 1;
  return std::fwrite(kCsvHeader, 1, length, out) == length &&
         std::fprintf(out, ",%s,%s,%s\n", kTimeColumn, kTickColumns, kLessonColumns) > 0;
}

// Starts a new row at the front of the buffer, dropping the last one. The longer forms call this
// first, then extend the row.
void RowWriter::format(std::uint64_t tick, const RowValues& values) {
  used_ = static_cast<std::size_t>(std::to_chars(buffer_, end(), tick).ptr - buffer_);
  for (double v : values) append(v);
  buffer_[used_++] = '\n';
}

void RowWriter::format(std::uint64_t tick, const RowValues& values, double time) {
  format(tick, values);
  // Steps back over the newline, so the next comma overwrites it.
  --used_;
  append(time);
  buffer_[used_++] = '\n';
}

void RowWriter::format(std::uint64_t tick, const RowValues& values, const TickValues& flown) {
  format(tick, values);
  --used_;
  append(flown.time);
  // The braces widen to 64 bits and pick the integer append(); a plain int32_t would be ambiguous
  // between the two overloads.
  for (std::int32_t c : flown.channels) append(std::int64_t{c});
  append(std::int64_t{flown.flags});
  for (double d : flown.deflections) append(d);
  for (double v : flown.earth_velocity) append(v);
  append(std::int64_t{flown.crashed});
  append(std::int64_t{flown.self_level});
  append(std::int64_t{flown.altitude_hold});
  append(std::int64_t{flown.gyro});
  const LessonValues& l = flown.lesson;
  append(std::int64_t{l.lesson});
  append(std::int64_t{l.attempt});
  append(std::int64_t{l.result});
  append(l.inside);
  append(l.stretch);
  append(l.longest);
  append(l.mean_distance);
  buffer_[used_++] = '\n';
}

void RowWriter::append(std::int64_t v) {
  buffer_[used_++] = ',';
  // to_chars() writes no terminating null, so used_ alone marks where the row ends.
  used_ = static_cast<std::size_t>(std::to_chars(buffer_ + used_, end(), v).ptr - buffer_);
}

void RowWriter::append(double v) {
  buffer_[used_++] = ',';
  // Shortest form that reads back as the same double.
  used_ = static_cast<std::size_t>(std::to_chars(buffer_ + used_, end(), v).ptr - buffer_);
}

}  // namespace rcheli
