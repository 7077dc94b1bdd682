// The exact mode's scene as the pilot sees it from a fixed spot on the
// ground: sky, a gridded ground square, a pole at the earth origin, the
// helicopter at the pose it is handed and its black shadow straight below
// it. Free flight and the replay draw their own view (render/free_scene.h).
#pragma once

#include "sim/pose.h"

namespace rcheli {

// Scene units per foot of the flight model's earth axes.
inline constexpr double scene_units_per_foot = 1.458151064450277;

// Fixed rendering state, set once after the window is created: flat shading,
// the sky as clear colour, clear depth 1.0, depth test on with GL_LEQUAL.
void set_fixed_rendering_state();

// Draws one frame into the back buffer at `pose`: lights, camera, pole,
// ground, grid, helicopter and shadow. The caller requests the next redraw and
// swaps the buffers.
void draw_scene(const RenderPose& pose);

// Reshape callback: full-window viewport and a 45 degree perspective; leaves
// the identity model-view matrix current.
void on_reshape(int width, int height);

}  // namespace rcheli
