// A feedback pilot for closed-loop tests: it sees the state a few ticks
// late, as a person does, and moves the four sticks in whole counts.
// Attitude, velocity and height loops over the channels' measured
// responses at hover.
#pragma once

#include <cstdint>
#include <deque>

#include "link/stick_frame.h"

namespace rcheli::testing {

// What the pilot sees of the helicopter: body velocities (ft/s), rates
// (rad/s), earth position (ft, z down) and Euler angles (rad); the CSV
// of rcheli-fly has all of them.
struct PilotView {
  double u, v, w, p, q, r, x, y, z, phi, theta, psi;
};

// Where the pilot wants the helicopter.
struct PilotGoal {
  double height = 0.0;  // ft above the ground
  double x = 0.0, y = 0.0;
  double psi = 0.0;           // heading, rad
  bool land = false;          // descend gently until on the ground, then idle
  double landing_rate = 1.5;  // ft/s
};

class Pilot {
 public:
  // `delay_ticks`: ticks between seeing a state and the sticks that answer
  // it reaching the model.
  explicit Pilot(int delay_ticks);

  // Sees one tick's state and returns the frame to fly on the next tick.
  StickFrame step(const PilotView& view, const PilotGoal& goal);

 private:
  StickFrame decide(const PilotView& view, const PilotGoal& goal);

  int delay_;
  std::deque<StickFrame> pending_;
  double roll_integral_ = 0.0, pitch_integral_ = 0.0;  // ft/s of velocity error, integrated
  double height_integral_ = 0.0;
  double heading_integral_ = 0.0;
};

}  // namespace rcheli::testing
