/*
 * Carries a flight screen through one wake and keeps what is drawn from it. advance measures the
 * real time since the last wake and spends it on fixed steps or on standing; show stores the two
 * poses that drawn_pose blends by the clock's fraction.
 */
#include "app/flight_screen.h"

#include <algorithm>

#include "app/flight_field.h"
#include "model/model.h"

namespace rcheli {

FlightScreen::FlightScreen(WindowKind kind, bool keyboard_sticks)
    : clock_(model_constants.dt), kind_(kind), keyboard_sticks_(keyboard_sticks) {}

void FlightScreen::advance(Clock::time_point now) {
  // The first call has no earlier wake to measure from, so last_ becomes now and zero seconds
  // pass.
  if (!started_) {
    started_ = true;
    last_ = now;
  }
  const double seconds = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  // Input comes first, so that what this wake reads can already decide whether the model runs and
  // what its steps fly.
  wake(now);
  if (running(now)) {
    for (int steps = clock_.advance(seconds, speed()); steps > 0; --steps) step();
  } else {
    stand(now, seconds);
  }
}

RenderPose FlightScreen::drawn_pose() const {
  return interpolated_pose(pose_, next_pose_, clock_.fraction());
}

FreeCamera FlightScreen::camera(const RenderPose& drawn, int width, int height) const {
  return free_camera(drawn, view(), field_.pilot, field_.rotor_radius,
                     static_cast<double>(width) / std::max(height, 1));
}

void FlightScreen::see_from(const PilotSpot& pilot) {
  field_.pilot = pilot;
  field_.rotor_radius = main_rotor.radius;
}

void FlightScreen::show_field(const FreeFlightOptions& flown, const FreeFlightState& state) {
  fill_field(flown, state, &field_);
}

std::string keys_hint(double seconds) {
  // Negated so that a NaN gives no hint either.
  if (!(seconds < kKeysHintSeconds)) return "";
  for (const KeyRow& row : key_table()) {
    if (row.action == KeyAction::help) return std::string(row.shown) + ": keys";
  }
  return "";
}

void FlightScreen::show(const RenderPose& pose, const RenderPose& next) {
  pose_ = pose;
  next_pose_ = next;
}

}  // namespace rcheli
