#include "model/fuselage_wing.h"

#include <cmath>

#include "model/main_rotor.h"
#include "model/numerics.h"

namespace rcheli {

Fuselage fuselage;
Wing wing;

void fuselage_set_defaults(Fuselage* body) {
  body->drag_area_x = -0.424;
  body->drag_area_y = -1.2518;
  body->drag_area_z = -0.8861;
  body->station = 3.0;
  body->waterline = 12.0;
}

void fuselage_derive_constants(const HeliState* heli, Fuselage* body) {
  body->arm_z = arm_about_cg(body->waterline, heli->cg_waterline);
  body->arm_x = arm_about_cg(body->station, heli->cg_station);
}

void wing_set_defaults(Wing* surface) {
  // No wing by default: every area is zero.
  surface->z_uu = 0.0;
  surface->z_uw = 0.0;
  surface->z_stalled = 0.0;
}

void fuselage_forces(const AirRelative& air, const MainRotor* rotor, Fuselage* body) {
  const double half_rho = model_constants.air_density * 0.5;
  Fuselage& f = *body;
  const double u = air.u;
  const double v = air.v;
  const double w = air.w;

  f.local_w = w - rotor->induced_velocity;
  // The wake leaves the disc at (v_i - w) and drifts aft at u: over the
  // hub-to-body height it moves u / (v_i - w) * dz along the body. With no
  // net flow through the disc (v_i == w) the downwash force below is zero,
  // so the drift term is taken as zero instead of an infinite arm.
  f.wake_arm_x = (f.arm_x - rotor->arm_x) -
                 ratio_or_zero(u, rotor->induced_velocity - w) * (rotor->arm_z - f.arm_z);
  // Quadratic drag, D = -(rho/2) |V| V A on each axis.
  f.force_x = std::fabs(u) * f.drag_area_x * half_rho * u;
  f.force_y = std::fabs(u) * f.drag_area_y * half_rho * v;  // |u|, not |v|, as built
  f.moment_x = f.force_y * f.arm_z;
  f.force_z = std::fabs(f.local_w) * f.drag_area_z * half_rho * f.local_w;
  f.moment_y = f.force_z * f.wake_arm_x - f.force_x * f.arm_z;
  f.power = -(f.force_x * u) - f.force_y * v - f.force_z * f.local_w;
}

void wing_forces(const AirRelative& air, const MainRotor* rotor, Wing* surface) {
  const double rho = model_constants.air_density;
  const double pi = model_constants.pi;
  Wing& g = *surface;
  const double u = air.u;

  g.local_w = air.w - rotor->induced_velocity;
  g.airspeed = std::sqrt(g.local_w * g.local_w + u * u);
  const double lift = (g.z_uu * u + g.z_uw * g.local_w) * u;
  // Induced drag L^2 (rho/2) / (pi V^2). At zero airspeed the lift is zero
  // too, and so is its drag (also where L^2 underflows to zero while 1/V^2
  // overflows). Wherever the formula is finite this gives the same bits.
  const double lift_squared = lift * lift;
  if (g.airspeed == 0.0 || lift_squared == 0.0) {
    g.force_x = 0.0;
  } else {
    g.force_x = lift_squared * (rho * 0.5 / pi / g.airspeed / g.airspeed);
  }
  // Linear lift up to |local_w| = 0.3 |u| (about 16.7 deg), stalled above.
  g.force_z = lift * (rho * 0.5);
  if (!(std::fabs(u) * 0.3 >= std::fabs(g.local_w))) {
    g.force_z = std::fabs(g.airspeed) * g.z_stalled * (rho * 0.5) * g.local_w;
  }
  g.power = std::fabs(g.force_x * u);
}

}  // namespace rcheli
