#include "app/flight_screen.h"

#include "model/model.h"

namespace rcheli {

FlightScreen::FlightScreen(WindowKind kind, bool keyboard_sticks)
    : clock_(model_constants.dt), kind_(kind), keyboard_sticks_(keyboard_sticks) {}

void FlightScreen::advance(Clock::time_point now) {
  if (!started_) {
    started_ = true;
    last_ = now;
  }
  const double seconds = std::chrono::duration<double>(now - last_).count();
  last_ = now;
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

void FlightScreen::show(const RenderPose& pose, const RenderPose& next) {
  pose_ = pose;
  next_pose_ = next;
}

}  // namespace rcheli
