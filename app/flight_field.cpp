#include "app/flight_field.h"

#include "sim/lesson_flight.h"

namespace rcheli {

FreeFlightOptions flown_options(const FreeFlightOptions& chosen) {
  return chosen.lesson ? lesson_free_flight(*chosen.lesson, chosen) : chosen;
}

WindsockView windsock_view(const SteadyWind& wind) {
  return {wind.speed_20ft * wind_profile(kWindsockHeight), wind.from_deg};
}

TargetView target_view(const LessonTarget& target, bool inside) {
  TargetView v;
  switch (target.shape) {
    case TargetShape::height:
      v.shape = TargetView::Shape::height;
      break;
    case TargetShape::ring:
      v.shape = TargetView::Shape::ring;
      break;
    case TargetShape::box:
      v.shape = TargetView::Shape::box;
      break;
  }
  v.x = target.x;
  v.y = target.y;
  v.height = target.height;
  v.half_height = target.half_height;
  v.radius = target.radius;
  v.half_x = target.half_x;
  v.half_y = target.half_y;
  v.inside = inside;
  return v;
}

bool inside_now(const Lesson& lesson, const FreeFlightState& state) {
  const RenderPose& at = state.current;
  return state.phase == FlightPhase::airborne &&
         inside_target(lesson.target, target_error(lesson.target, at.x, at.y, at.z, at.psi));
}

void fill_field(const FreeFlightOptions& flown, const FreeFlightState& state, FieldView* field) {
  field->windsock = windsock_view(flown.air.wind);
  field->target.reset();
  if (flown.lesson)
    field->target = target_view(flown.lesson->target, inside_now(*flown.lesson, state));
}

}  // namespace rcheli
