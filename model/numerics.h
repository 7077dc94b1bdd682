// Small numerical pieces shared by the model's sources. Every result of the
// model must be reproducible to the last bit, so stored fractions are
// multiplications by a constant double and each formula keeps its written
// order of operations.
#pragma once

#include <cmath>

#include "model/angles.h"

namespace rcheli {

// Inches to feet with the sign flipped, stored as this double (equal to
// -1.0 / 12.0): an arm is positive aft of and above the centre of gravity.
inline constexpr double kArmScale = -0.08333333333333333;

// Moment arm about the centre of gravity, ft, from an airframe coordinate
// (station or waterline) and the cg's coordinate, both in inches.
inline double arm_about_cg(double coordinate, double cg_coordinate) {
  return (coordinate - cg_coordinate) * kArmScale;
}

// One pass of a rotor's thrust and induced-velocity iteration, held in
// registers while the passes run and stored into the rotor's record after
// the last one.
struct InflowPass {
  double thrust;                    // lb
  double speed_squared;             // speed term of the inflow equation, ft^2/s^2
  double induced_velocity_squared;  // signed root of the inflow equation, ft^2/s^2
  double induced_velocity;          // ft/s, never negative
};

// A rotor's iteration in one step: `passes` passes of `pass` (the rotor's
// one-pass function), the first from the induced velocity vi, each after it
// from the one before; fixed work, no convergence test. Returns the last.
template <int passes, auto pass, class Rotor, class Terms>
InflowPass iterate_inflow(const Rotor& rotor, const Terms& terms, double vi) {
  static_assert(passes >= 1);
  InflowPass last = pass(rotor, terms, vi);
  for (int n = 1; n < passes; ++n) last = pass(rotor, terms, last.induced_velocity);
  return last;
}

// Stores a pass's results into the rotor's record after the last pass.
template <class Rotor>
void keep_pass(const InflowPass& pass, Rotor* rotor) {
  rotor->thrust = pass.thrust;
  rotor->speed_squared = pass.speed_squared;
  rotor->induced_velocity_squared = pass.induced_velocity_squared;
  rotor->induced_velocity = pass.induced_velocity;
}

// Momentum theory: the induced velocity from a pass's thrust term
// T / (2 rho pi R^2) (hover_term) and half its speed term s / 2, as the
// non-negative root in v_i^2 of v_i^4 + s v_i^2 - (T / (2 rho pi R^2))^2 = 0.
// The absolute value keeps the root real when rounding makes it negative.
inline void solve_inflow(double hover_term, double half_speed, InflowPass* pass) {
  pass->induced_velocity_squared =
      std::sqrt(hover_term * hover_term + half_speed * half_speed) - half_speed;
  pass->induced_velocity = std::sqrt(std::fabs(pass->induced_velocity_squared));
}

// num / den, or 0 when den is exactly zero. For the wake drift
// u / (v_i - w): with no net flow through the disc there is no downwash to
// carry, and the forces it would place are zero; an infinity or NaN here
// would poison the state for the rest of the run.
inline double ratio_or_zero(double num, double den) {
  return den == 0.0 ? 0.0 : num / den;
}

}  // namespace rcheli
