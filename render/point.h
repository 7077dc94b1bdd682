// A point or direction in three dimensions, for the free view's geometry
// and camera. Angles go through the system's one pi (model/angles.h).
#pragma once

namespace rcheli {

struct Point {
  double x, y, z;
};

}  // namespace rcheli
