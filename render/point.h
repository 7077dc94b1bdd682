// A point or direction in three dimensions, and angles, for the free view's
// geometry and camera. They use the full-precision pi; the model's rounded
// kPi stays with the model's own angles (the pose's, turned by
// place_helicopter).
#pragma once

#include <numbers>

namespace rcheli {

struct Point {
  double x, y, z;
};

inline constexpr double kFullPi = std::numbers::pi;

inline constexpr double to_radians(double degrees) {
  return degrees * (kFullPi / 180.0);
}
inline constexpr double to_degrees(double radians) {
  return radians * (180.0 / kFullPi);
}

}  // namespace rcheli
