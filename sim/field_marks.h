// What the pilot's field shows of the flight besides the helicopter: the
// windsock in the air flown and a lesson's target, as plain records that
// the rules of flight fill (sim/wind.h, sim/lesson.h) and the free view
// draws (render/field.h).
#pragma once

namespace rcheli {

// The windsock's head: on a mast beside the pad, a little above the hover
// height, where the pilot reads the wind the model flies in. ft.
inline constexpr double kWindsockHeight = 10.0;

// The wind as the windsock shows it: the air at the sock's head.
struct WindsockView {
  double speed = 0.0;     // ft/s at the sock's head (kWindsockHeight)
  double from_deg = 0.0;  // where it blows from, deg clockwise from the starting heading

  bool operator==(const WindsockView&) const = default;
};

// A lesson's target as the field shows it (earth axes of the take-off spot,
// heights up from the ground, ft).
struct TargetView {
  enum class Shape { height, ring, box };
  Shape shape = Shape::height;
  double x = 0.0, y = 0.0;            // centre over the ground
  double height = 5.0;                // centre above the ground
  double half_height = 1.0;           // above and below the centre that count as inside
  double radius = 0.0;                // ring: from the centre over the ground
  double half_x = 0.0, half_y = 0.0;  // box: either side of the centre
  bool inside = false;                // the helicopter is inside it now

  bool operator==(const TargetView&) const = default;
};

}  // namespace rcheli
