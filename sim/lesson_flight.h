// A lesson's two stages of the free-flight tick: before it, the
// instructor's sticks on the channels the lesson gives it; after it, the
// score of the state it leaves. Pure apart from the model's records, as
// the tick is: the same frames fly the same bits.
#pragma once

#include "link/stick_frame.h"
#include "sim/free_flight.h"
#include "sim/lesson.h"

namespace rcheli {

// `chosen` with what the lesson does not allow switched off: self-level and
// altitude help off, the heading gyro down to its rate mode; and the
// lesson's wind, if it names one. The tick flies a lesson with these,
// whatever keys the pilot presses.
FreeFlightOptions lesson_free_flight(const Lesson& lesson, FreeFlightOptions chosen);

// The instructor's sticks written into *sticks on the channels the lesson
// gives it, from the state the last step left and the aids the tick flies
// (`aids`). In a wreck it lets go of them, centred, until the reset.
void lesson_sticks(const Lesson& lesson, const AidOptions& aids, FreeFlightState& state,
                   StickFrame* sticks);

// Scores the tick just flown; a reset (switch or key) begins a new
// attempt, scored from this tick on.
void score_lesson_tick(const Lesson& lesson, bool reset, FreeFlightState* state);

}  // namespace rcheli
