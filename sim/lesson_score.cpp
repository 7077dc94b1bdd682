/*
 * Accumulates counts and sums per tick, from which the means are divided out on request. The
 * result latches: once it is passed or crashed, later ticks change nothing until a caller puts in
 * a fresh score.
 */
#include "sim/lesson_score.h"

#include <algorithm>
#include <cmath>

#include "model/numerics.h"

namespace rcheli {

double LessonScore::mean_distance() const {
  return ticks == 0 ? 0.0 : distance_sum / static_cast<double>(ticks);
}

double LessonScore::mean_heading_deg() const {
  return ticks == 0 ? 0.0 : rad_to_deg(heading_sum / static_cast<double>(ticks));
}

void score_tick(const Lesson& lesson, const HeliState& s, FlightPhase phase, double dt,
                LessonScore* score) {
  if (score->result != LessonResult::flying) return;
  if (phase == FlightPhase::crashed) {
    score->result = LessonResult::crashed;
    score->stretch_ticks = 0;
    return;
  }
  const TargetError error = target_error(lesson.target, s.x, s.y, s.z, s.psi);
  ++score->ticks;
  score->distance_sum += target_distance(lesson.target, error);
  score->heading_sum += std::fabs(error.heading);
  // Time on the ground counts in the means yet breaks the stretch.
  if (phase == FlightPhase::airborne && inside_target(lesson.target, error)) {
    ++score->inside_ticks;
    ++score->stretch_ticks;
    score->longest_ticks = std::max(score->longest_ticks, score->stretch_ticks);
    // Multiplying a tick count keeps rounding from piling up: at dt 0.25 s a 5 s hold passes on
    // the 20th tick in a row.
    if (static_cast<double>(score->stretch_ticks) * dt >= lesson.hold_seconds) {
      score->result = LessonResult::passed;
    }
  } else {
    score->stretch_ticks = 0;
  }
}

}  // namespace rcheli
