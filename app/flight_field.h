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

// The sock in the steady wind at its head (kWindsockHeight): the 20-ft
// speed times the ground profile there. The gusts are left out: a sock
// shows the mean wind a pilot reads it for, and a cloth sock is too slow
// to follow them.
WindsockView windsock_view(const SteadyWind& wind);

// The lesson's target as the field draws it; `inside` as given.
TargetView target_view(const LessonTarget& target, bool inside);

// Whether the helicopter of `state` is inside the lesson's target now, as
// the score counts it: airborne and inside the shape (and its heading
// window).
bool inside_now(const Lesson& lesson, const FreeFlightState& state);

// The windsock (always in free flight, a limp one in still air) and, in a
// lesson, the target, from the options flown and the state after the last
// step; the rest of *field as it was.
void fill_field(const FreeFlightOptions& flown, const FreeFlightState& state, FieldView* field);

}  // namespace rcheli
