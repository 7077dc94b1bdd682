// The windsock beside the pad: a mast and an orange-and-white sock on a
// swivel at its top, pointing downwind and filling with the wind. Plain
// geometry, rebuilt when the wind or the pilot's spot changes; the free
// view draws it (render/free_scene.cpp).
#pragma once

#include "render/field.h"
#include "render/mesh.h"
#include "sim/pilot_spot.h"

namespace rcheli {

// A small field sock: 3 ft long, a hoop 11 in across at its mouth, its
// tail half as wide when full, in five bands (orange at the mouth).
inline constexpr double kWindsockLength = 3.0;
inline constexpr double kWindsockMouthRadius = 0.45;
inline constexpr double kWindsockTailRadius = 0.22;
inline constexpr int kWindsockBands = 5;
// The wind (ft/s at the sock's head) that holds it out straight: about 15
// kn, as such a sock is made to show. Below it the sock droops, its angle
// below the horizontal falling linearly from a right angle in still air.
inline constexpr double kWindsockFullSpeed = 25.0;
inline constexpr double kWindsockMastRadius = 0.08;
// The swivel holds the hoop's centre this far out from the mast's axis.
inline constexpr double kWindsockArm = kWindsockMouthRadius + 0.1;

inline constexpr Rgba kWindsockOrange{1.0f, 0.42f, 0.04f};
inline constexpr Rgba kWindsockWhite{0.95f, 0.95f, 0.92f};

// The mast's foot (scene axes, ft): kWindsockBeyond past the take-off spot
// along the pilot's line of sight and kWindsockAside to the pilot's left.
Point windsock_mast(const PilotSpot& pilot);

// The sock's droop below the horizontal, rad: a right angle (hanging
// straight down) in still air, 0 at kWindsockFullSpeed and above; still
// air for a speed that is not a number.
double windsock_droop(double speed);

// The mast and the sock for this wind, sunlight baked in (drawn unlit,
// both sides of the sock's cloth).
Mesh windsock_mesh(const WindsockView& wind, const PilotSpot& pilot);

}  // namespace rcheli
