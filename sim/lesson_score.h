// A lesson's score, kept tick by tick from the state after each step: the
// time inside the target, the longest unbroken stretch inside it and the
// mean distance from its centre. The attempt is passed when the stretch
// reaches the lesson's time and over at a crash; either way it is scored no
// further.
#pragma once

#include <cstdint>

#include "model/records.h"
#include "sim/crash_rule.h"
#include "sim/lesson.h"

namespace rcheli {

enum class LessonResult : std::uint8_t { flying, passed, crashed };

struct LessonScore {
  LessonResult result = LessonResult::flying;
  std::uint64_t ticks = 0;          // ticks scored, on the ground too
  std::uint64_t inside_ticks = 0;   // of them inside the target
  std::uint64_t stretch_ticks = 0;  // the unbroken stretch inside, up to now
  std::uint64_t longest_ticks = 0;  // the longest such stretch
  double distance_sum = 0.0;        // ft from the target's centre, summed over the ticks
  double heading_sum = 0.0;         // rad off the aimed heading, summed over the ticks

  double mean_distance() const;     // ft; 0 before the first tick
  double mean_heading_deg() const;  // deg; 0 before the first tick
};

// Scores one tick: `state` and `phase` as the step left them, `dt` the
// step, s. Only airborne ticks can be inside; a crash ends the attempt
// without scoring the wreck.
void score_tick(const Lesson& lesson, const HeliState& state, FlightPhase phase, double dt,
                LessonScore* score);

}  // namespace rcheli
