// The instructor: flies the sticks a lesson does not give the pilot,
// toward the lesson's target. It moves sticks, not control angles: its
// counts go through the same stick mapping and training aids as the
// pilot's, so it flies each channel as the aids in force read that stick
// (self-level: the cyclic gives an angle; altitude help: the collective
// gives a climb rate; the gyro: the tail gives a yaw rate).
//
// A pure function of the state after the last step, the target, the aids
// and its own small record: no randomness, no allocation, so a lesson flies
// the same bits live, headless and in a replay.
#pragma once

#include "link/stick_frame.h"
#include "model/records.h"
#include "sim/aids.h"
#include "sim/lesson.h"

namespace rcheli {

// The instructor's memory from tick to tick: its integrators. Cleared on
// every model reset, as the aids' are.
struct InstructorState {
  double x_integral = 0.0;        // ft s of position error along earth x
  double y_integral = 0.0;        // ft s along earth y
  double height_integral = 0.0;   // ft s of height error
  double heading_integral = 0.0;  // rad s of heading error

  void reset() { *this = InstructorState{}; }
};

// Writes the instructor's sticks toward `target` into the channels of
// *frame named in `channels`, in whole counts within the radio's spans;
// every other channel and the switches stay as they were. `state` is the
// model's after the last step, `aids` those the tick flies with, `dt` the
// step, s.
void instructor_sticks(const LessonTarget& target, Channels channels, const AidOptions& aids,
                       const HeliState& state, double dt, InstructorState* mine, StickFrame* frame);

}  // namespace rcheli
