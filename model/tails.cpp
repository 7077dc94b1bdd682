#include "model/tails.h"

#include <cmath>

#include "model/main_rotor.h"
#include "model/numerics.h"
#include "model/tail_rotor.h"

namespace rcheli {

HorizontalTail horizontal_tail;
VerticalFin vertical_fin;

void horizontal_tail_set_defaults(HorizontalTail* tail) {
  // No horizontal tail by default: every area is zero.
  tail->z_uu = 0.0;
  tail->z_uw = 0.0;
  tail->z_stalled = 0.0;
  tail->station = 0.0;
  tail->waterline = 0.0;
}

void horizontal_tail_derive_constants(const HeliState* heli, HorizontalTail* tail) {
  tail->arm_z = arm_about_cg(tail->waterline, heli->cg_waterline);
  tail->arm_x = arm_about_cg(tail->station, heli->cg_station);
}

void vertical_fin_set_defaults(VerticalFin* fin) {
  fin->y_uu = 0.0;
  fin->y_uv = -1.4339;
  fin->y_stalled = -0.275;
  fin->station = -41.5;
  fin->waterline = 7.25;
}

void vertical_fin_derive_constants(const HeliState* heli, VerticalFin* fin) {
  fin->arm_z = arm_about_cg(fin->waterline, heli->cg_waterline);
  fin->arm_x = arm_about_cg(fin->station, heli->cg_station);
}

void horizontal_tail_forces(const HeliState* heli, const AirRelative& air, const MainRotor* main,
                            HorizontalTail* tail) {
  const double half_rho = model_constants.air_density * 0.5;
  HorizontalTail& h = *tail;
  const double u = air.u;
  const double v = air.v;
  const double w = air.w;
  const double vi = main->induced_velocity;
  const double radius = main->radius;

  // Wake test: the wake leaves the disc at (v_i - w) and drifts aft at u, so
  // over the hub-to-tail height it moves u / (v_i - w) * dz; the tail is in
  // it when that drift passes the tail's distance behind the disc's rear
  // edge by less than a radius. With no net flow through the disc
  // (v_i == w) the wake never comes down to the tail: no drift term, no
  // share of v_i.
  const double net_downwash = vi - w;
  h.wake_distance =
      ratio_or_zero(u, net_downwash) * (main->arm_z - h.arm_z) - ((h.arm_x - main->arm_x) - radius);
  if (net_downwash != 0.0 && h.wake_distance > 0.0 && h.wake_distance < radius) {
    h.wake_factor = (1.0 - h.wake_distance / radius) + (1.0 - h.wake_distance / radius);
  } else {
    h.wake_factor = 0.0;
  }
  h.local_w = (w - vi * h.wake_factor) + h.arm_x * heli->q;
  h.airspeed = std::sqrt((h.local_w * h.local_w + v * v) + u * u);
  // Linear lift up to |local_w| = 0.3 |u| (about 16.7 deg), stalled above.
  h.force_z = std::fabs(u) * (h.z_uw * h.local_w + h.z_uu * u) * half_rho;
  if (!(std::fabs(u) * 0.3 >= std::fabs(h.local_w))) {
    h.force_z = std::fabs(h.airspeed) * h.z_stalled * half_rho * h.local_w;
  }
  h.moment_y = h.force_z * h.arm_x;
}

void vertical_fin_forces(const HeliState* heli, const AirRelative& air, const MainRotor* main,
                         VerticalFin* fin, const TailRotor* rotor) {
  const double half_rho = model_constants.air_density * 0.5;
  const double direction = main->rotation_direction;
  VerticalFin& f = *fin;
  const double u = air.u;

  // Sidewash of the tail rotor, whatever its sense, plus side slip and yaw.
  f.local_v = (rotor->induced_velocity + air.v) - f.arm_x * heli->r;
  f.airspeed = std::sqrt(f.local_v * f.local_v + u * u);
  // Linear up to |local_v| = 0.3 |u|, stalled above.
  f.force_y = std::fabs(u) * (f.y_uu * u + f.y_uv * f.local_v) * half_rho * direction;
  if (!(std::fabs(u) * 0.3 >= std::fabs(f.local_v))) {
    f.force_y = std::fabs(f.airspeed) * f.y_stalled * half_rho * direction * f.local_v;
  }
  f.moment_x = f.arm_z * f.force_y;
  f.moment_z = -(f.force_y * f.arm_x);
}

}  // namespace rcheli
