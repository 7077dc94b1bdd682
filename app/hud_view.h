// What the HUD shows of a flight, worked out once for the live window and
// the replay: the renderer gets plain numbers, never the model's records.
#pragma once

#include "link/stick_frame.h"
#include "render/hud.h"
#include "render/view.h"
#include "sim/aids.h"
#include "sim/free_flight.h"
#include "sim/pose.h"

namespace rcheli {

// Height, ground speed, heading, attitude, crash, aids and view of a drawn
// pose. `free` is the free flight's state, or null for the exact mode
// (which never crashes and has no aids); `camera` is what the view drew it
// with. `width` and `height` are the window's, pixels.
HudView flight_hud_view(const RenderPose& pose, const FreeFlightState* free, const AidOptions& aids,
                        const ViewOptions& view, const FreeCamera& camera, int width, int height);

// The sticks of `frame` as the pilot holds them, -1 .. +1 each.
void show_sticks(const StickFrame& frame, HudView* v);

}  // namespace rcheli
