/*
 * Derives what the field shows from the options flown and the flight's state, with the lesson,
 * when there is one, deciding the target.
 */
#include "app/flight_field.h"

#include "sim/lesson_flight.h"

namespace rcheli {

FreeFlightOptions flown_options(const FreeFlightOptions& chosen) {
  return chosen.lesson ? lesson_free_flight(*chosen.lesson, chosen) : chosen;
}

bool inside_now(const Lesson& lesson, const FreeFlightState& state) {
  const RenderPose& at = state.current;
  return state.phase == FlightPhase::airborne &&
         inside_target(lesson.target, target_error(lesson.target, at.x, at.y, at.z, at.psi));
}

void fill_field(const FreeFlightOptions& flown, const FreeFlightState& state, FieldView* field) {
  field->windsock = windsock_view(flown.air.wind);
  // Reset first, so that a flight without a lesson keeps no target from an earlier call.
  field->target.reset();
  if (flown.lesson)
    field->target = target_view(flown.lesson->target, inside_now(*flown.lesson, state));
}

}  // namespace rcheli
