// The free view of free flight and the replay: the field (render/field.h)
// seen from the pilot's spot with the head of render/view.h, the helicopter
// at the flown model's size and its shadow straight below it, the close-up
// inset (the helicopter against the sky and the ground, without the
// scenery) and the nose marker. Everything is drawn from geometry and a
// texture prepared once, in display lists. The exact mode draws its own
// scene (render/scene.h).
#pragma once

#include "render/field.h"
#include "render/view.h"
#include "sim/pose.h"

namespace rcheli {

// Draws one frame of the pose into the back buffer over the current
// viewport and returns the camera it drew with (the HUD shows its zooms).
// Leaves the OpenGL state, the matrices and the viewport as it found them,
// so that the exact scene can follow. The first call in a context builds
// the field's geometry and the grass texture; a new pilot's spot rebuilds
// the markings.
FreeCamera draw_free_scene(const RenderPose& pose, const ViewOptions& view, const FieldView& field);

}  // namespace rcheli
