// Small numerical pieces shared by the model's sources. Every result of the
// model must be reproducible to the last bit, so stored fractions are
// multiplications by a constant double and each formula keeps its written
// order of operations.
#pragma once

namespace rcheli {

// Inches to feet with the sign flipped, stored as this double (equal to
// -1.0 / 12.0): an arm is positive aft of and above the centre of gravity.
inline constexpr double kArmScale = -0.08333333333333333;

// Moment arm about the centre of gravity, ft, from an airframe coordinate
// (station or waterline) and the cg's coordinate, both in inches.
inline double arm_about_cg(double coordinate, double cg_coordinate) {
  return (coordinate - cg_coordinate) * kArmScale;
}

// num / den, or 0 when den is exactly zero. For the wake drift
// u / (v_i - w): with no net flow through the disc there is no downwash to
// carry, and the forces it would place are zero; an infinity or NaN here
// would poison the state for the rest of the run.
inline double ratio_or_zero(double num, double den) {
  return den == 0.0 ? 0.0 : num / den;
}

}  // namespace rcheli
