// What the HUD shows of a flight, worked out once for the live window and
// the replay: the renderer gets plain numbers, never the model's records.
#pragma once

#include <string>

#include "link/stick_frame.h"
#include "render/hud.h"
#include "render/view.h"
#include "sim/aids.h"
#include "sim/free_flight.h"
#include "sim/lesson.h"
#include "sim/pilot_spot.h"
#include "sim/pose.h"

namespace rcheli {

// Height, climb, ground speed, heading, attitude, flight time, crash, aids
// and view of a drawn pose. `free` is the free flight's state, or null for
// the exact mode (which never crashes and has no aids); `aids` those the
// tick flies; `camera` is what the view drew it with. `width` and `height`
// are the window's, pixels.
HudView flight_hud_view(const RenderPose& pose, const FreeFlightState* free, const AidOptions& aids,
                        const ViewOptions& view, const FreeCamera& camera, int width, int height);

// The sticks of `frame` as they are held, -1 .. +1 each, and the collective
// in per cent of its throw with altitude help's hold point.
void show_sticks(const StickFrame& frame, HudView* v);

// Where the wind comes from as the pilot at `pilot` sees it, looking at the
// take-off spot: "10 mph from left", "4 mph from ahead right"; "calm" below
// half a mile an hour. The speed is the 20-ft speed the pilot set.
std::string wind_from_pilot(const SteadyWind& wind, const PilotSpot& pilot);

// The sticks of a set in words: "collective", "cyclic and tail", "all four".
std::string channel_names(Channels channels);

// The air flown (the wind seen from `pilot` and the gusts' level), and in a
// lesson its panel and the instructor's channels; `flown` as the tick flies
// it (app/flight_field.h). `ended`: the flight shown has ended (the end of a
// recording), so the verdict shows even while the attempt still flies.
void show_free_flight(const FreeFlightOptions& flown, const FreeFlightState& state,
                      const PilotSpot& pilot, bool ended, HudView* v);

}  // namespace rcheli
