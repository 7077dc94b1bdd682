// What the field shows of a free flight besides the helicopter: the
// windsock in the air flown and the lesson's target, filled from the
// flight after each step for the live window and the replay alike.
#pragma once

#include "render/field.h"
#include "sim/free_flight.h"
#include "sim/lesson.h"
#include "sim/wind.h"

namespace rcheli {

// The options a tick flies with: in a lesson, what it allows of the aids
// and its wind (sim/lesson_flight.h); otherwise `chosen` as it is. The HUD
// and the field show these, so that they show the air and aids flown.
FreeFlightOptions flown_options(const FreeFlightOptions& chosen);

// Whether the helicopter of `state` is inside the lesson's target now, as
// the score counts it: airborne and inside the shape (and its heading
// window).
bool inside_now(const Lesson& lesson, const FreeFlightState& state);

// The windsock (always in free flight, a limp one in still air) and, in a
// lesson, the target, from the options flown and the state after the last
// step; the rest of *field as it was.
void fill_field(const FreeFlightOptions& flown, const FreeFlightState& state, FieldView* field);

}  // namespace rcheli
