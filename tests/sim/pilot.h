// A feedback pilot for closed-loop tests: it sees the state a few ticks
// late, as a person does, and moves the four sticks in whole counts.
// Attitude, velocity and height loops over the channels' measured
// responses at hover.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <random>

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
  double psi = 0.0;                 // heading, rad
  bool land = false;                // descend gently until on the ground, then idle
  double landing_rate = 1.5;        // ft/s
  double x_dot = 0.0, y_dot = 0.0;  // earth velocity wanted, ft/s (with x, y moving along)
};

// How the pilot's hands work.
struct PilotHands {
  int delay_ticks = 4;  // ticks between seeing a state and the answering sticks
  int noise = 0;        // counts of shake on every channel, up to this either way
  unsigned seed = 1;    // of the shake, so that a flight is the same every run
  // The counts the pilot holds for a hover: the model's trim, or centred
  // sticks (550, 500, 450, 500) when self-level and altitude help fly.
  std::array<double, 4> trim{549, 500, 544, 514};
  // Collective counts per ft/s of climb-rate error: how hard the pilot
  // chases the climb rate it wants.
  double climb_error = 6.0;
  // A trained pilot watches the attitude and flies the cyclic as the rate
  // command it is. A beginner watches only where the helicopter goes and
  // puts the cyclic where the bank and pitch it wants would be on an
  // attitude-commanding controller (30 degrees at full stick, as self-level
  // reads it): right with self-level, a growing rate without.
  bool watches_attitude = true;
};

class Pilot {
 public:
  // `delay_ticks`: ticks between seeing a state and the sticks that answer
  // it reaching the model.
  explicit Pilot(int delay_ticks);
  explicit Pilot(const PilotHands& hands);

  // Sees one tick's state and returns the frame to fly on the next tick.
  StickFrame step(const PilotView& view, const PilotGoal& goal);

 private:
  StickFrame decide(const PilotView& view, const PilotGoal& goal);

  PilotHands hands_;
  std::mt19937 shake_;
  std::deque<StickFrame> pending_;
  double roll_integral_ = 0.0, pitch_integral_ = 0.0;  // ft/s of velocity error, integrated
  double height_integral_ = 0.0;
  double heading_integral_ = 0.0;
};

}  // namespace rcheli::testing
