// The system's one pi and its degree conversions, for the model, the stick
// mapping, the renderer and the HUD alike: every angle in the system is
// converted through these, never through a full-precision pi.
#pragma once

namespace rcheli {

// The system's pi: this rounded value, not the full-precision one. The
// model's own constant (ModelConstants::pi) is this.
inline constexpr double kPi = 3.141593;

// 1/180 as stored.
inline constexpr double kOneOver180 = 0.005555555555555556;

// Degrees to radians as the sticks are mapped: degrees * pi * (1/180), in
// this order. The set-up's initial controls are written as pi times a stored
// fraction instead, which gives other bits, so they do not use it.
inline constexpr double deg_to_rad(double degrees) {
  return degrees * kPi * kOneOver180;
}

// Radians to degrees as the model publishes its angles and the renderer
// turns its scene: radians * 180 / pi, in this order.
inline constexpr double rad_to_deg(double radians) {
  return radians * 180.0 / kPi;
}

}  // namespace rcheli
