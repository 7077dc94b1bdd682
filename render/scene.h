// The scene as the pilot sees it from a fixed spot on the ground: sky, a
// gridded ground square, a pole at the earth origin, the helicopter at
// the pose it is handed and its black shadow straight below it.
#pragma once

#include "render/view.h"
#include "sim/pose.h"

namespace rcheli {

// Scene units per foot of the flight model's earth axes.
inline constexpr double scene_units_per_foot = 1.458151064450277;

// Fixed rendering state, set once after the window is created: flat shading,
// the sky as clear colour, clear depth 1.0, depth test on with GL_LEQUAL.
void set_fixed_rendering_state();

// Draws one frame into the back buffer at `pose`: lights, camera, pole,
// ground, grid, helicopter and shadow. The caller requests the next redraw and
// swaps the buffers. With the default view options this is the simulator's
// own view; any other view (free flight) sets its own projection for the
// frame and leaves the reshape's plain one behind it.
void draw_scene(const RenderPose& pose, const ViewOptions& view = {});

// Reshape callback: full-window viewport and a 45 degree perspective; leaves
// the identity model-view matrix current.
void on_reshape(int width, int height);

}  // namespace rcheli
