#include "app/hud_view.h"

#include <cmath>

#include "model/model.h"
#include "model/numerics.h"
#include "sim/stick_range.h"

namespace rcheli {

HudView flight_hud_view(const RenderPose& pose, const FreeFlightState* free, const AidOptions& aids,
                        const ViewOptions& view, const FreeCamera& camera, int width, int height) {
  HudView v;
  v.height = pose.z < 0.0 ? -pose.z : 0.0;
  const double speed = std::hypot(heli_state.x_dot, heli_state.y_dot);
  const bool resting = free != nullptr && free->phase == FlightPhase::on_ground;
  v.ground_speed = std::isfinite(speed) && !resting ? speed : 0.0;
  double heading = std::fmod(rad_to_deg(pose.psi), 360.0);
  if (!std::isfinite(heading)) heading = 0.0;
  if (heading < 0.0) heading += 360.0;
  if (heading >= 359.5) heading = 0.0;  // shown in whole degrees: never "360"
  v.heading = heading;
  v.crashed = free != nullptr && free->phase == FlightPhase::crashed;
  if (v.crashed) v.crash_reason = crash_reason(free->crash);
  v.gyro = free != nullptr ? gyro_mode_name(aids.gyro) : "off";
  v.self_level = free != nullptr && aids.self_level;
  v.altitude_hold = free != nullptr && aids.altitude_hold;
  v.bank = rad_to_deg(pose.phi);
  v.pitch = rad_to_deg(pose.theta);
  v.chosen_zoom = camera.chosen_zoom;
  v.automatic_zoom = camera.automatic_zoom;
  v.auto_zoom = view.auto_zoom;
  if (view.inset) {
    const Viewport inset = inset_viewport(width, height);
    v.inset_left = inset.x;
    v.inset_width = inset.width;
  }
  return v;
}

void show_sticks(const StickFrame& frame, HudView* v) {
  v->have_sticks = true;
  for (int c = 0; c < kFrameChannels; ++c) v->stick[c] = stick_deflection(c, frame.channel[c]);
}

}  // namespace rcheli
