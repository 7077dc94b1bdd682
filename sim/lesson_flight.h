// A lesson flown one tick at a time: the pilot's frame, the instructor's
// sticks on the channels the lesson gives it, then the free-flight tick
// (stick mapping, aids, reset, model step, ground contact and crashes) and
// the score of the state it leaves. Pure apart from the model's records,
// as free_flight_tick is: the same frames fly the same bits.
#pragma once

#include <cstdint>

#include "sim/free_flight.h"
#include "sim/instructor.h"
#include "sim/lesson.h"
#include "sim/lesson_score.h"

namespace rcheli {

struct LessonFlightState {
  FreeFlightState flight;
  InstructorState instructor;
  LessonScore score;           // of the attempt flying now
  std::uint32_t attempts = 1;  // begun: the first, and one more on every reset
};

// `chosen` with what the lesson does not allow switched off: self-level and
// altitude help off, the heading gyro down to its rate mode.
FreeFlightOptions lesson_free_flight(const Lesson& lesson, FreeFlightOptions chosen);

// free_flight_begin on the lesson's options, the first attempt.
void lesson_flight_begin(const Lesson& lesson, const FreeFlightOptions& options,
                         LessonFlightState* state);

// One tick on the pilot's `frame` (its channels outside the lesson's
// pilot set are ignored) with `options` as the lesson allows them. A reset
// (switch or key) begins a new attempt. Returns what was flown: the frame
// with the instructor's sticks in it.
FlownTick lesson_flight_tick(const Lesson& lesson, const FreeFlightOptions& options,
                             const StickFrame& frame, bool reset_key, LessonFlightState* state);

}  // namespace rcheli
