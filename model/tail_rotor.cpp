#include "model/tail_rotor.h"

#include <cmath>

#include "model/main_rotor.h"
#include "model/numerics.h"

namespace rcheli {

TailRotor tail_rotor;

namespace {
constexpr double kOneThirtieth = 1.0 / 30.0;  // rev/min * pi -> rad/s
constexpr double kTwoThirds = 2.0 / 3.0;
constexpr int kInflowPasses = 30;  // fixed work per step, no convergence test
}  // namespace

void tail_rotor_set_defaults(const MainRotor* main, TailRotor* rotor) {
  rotor->radius = 0.5417;
  rotor->twist = 0.0;
  rotor->lift_slope = 3.0;
  rotor->blade_count = 2.0;
  rotor->chord = 0.099;
  rotor->station = -41.5;
  rotor->waterline = 7.25;
  rotor->rpm = main->rpm * 4.6;  // gear ratio; the product, not a rounded 6900
}

void tail_rotor_reset(TailRotor* rotor) {
  rotor->induced_velocity = 10.0;  // ft/s, the iteration's starting value
}

void tail_rotor_derive_constants(const HeliState* heli, TailRotor* rotor) {
  rotor->omega = rotor->rpm * model_constants.pi * kOneThirtieth;
  rotor->arm_z = arm_about_cg(rotor->waterline, heli->cg_waterline);
  rotor->arm_x = arm_about_cg(rotor->station, heli->cg_station);
}

void tail_rotor_inflow_pass(const HeliState* heli, TailRotor* rotor, double radius_squared) {
  const double rho = model_constants.air_density;
  const double pi = model_constants.pi;
  TailRotor& t = *rotor;
  const double vi = t.induced_velocity;

  // Blade element thrust, as for the main rotor.
  t.thrust = (t.blade_velocity - vi) * t.chord * t.lift_slope * t.blade_count * t.radius *
             t.radius * t.omega * rho * 0.25;
  // In-plane speed at the hub: u, and w plus the swing of the tail, arm_x * q.
  const double normal = t.arm_x * heli->q + heli->w;
  t.speed_squared =
      normal * normal + heli->u * heli->u + (t.axial_velocity - 2.0 * vi) * t.axial_velocity;
  // Momentum theory: non-negative root in v_i^2 of
  // v_i^4 + s v_i^2 - (T / (2 rho pi R^2))^2 = 0.
  const double half_speed = t.speed_squared * 0.5;
  const double hover_term = t.thrust * 0.5 / (radius_squared * pi * rho);
  t.induced_velocity_squared =
      std::sqrt(hover_term * hover_term + half_speed * half_speed) - half_speed;
  t.induced_velocity = std::sqrt(std::fabs(t.induced_velocity_squared));
}

void tail_rotor_forces(const HeliState* heli, const MainRotor* main, TailRotor* rotor,
                       const ControlInputs* controls) {
  TailRotor& t = *rotor;
  const double direction = main->rotation_direction;

  // Flow through the disc along -y from side speed, yaw and roll rates.
  t.axial_velocity = -((heli->v - t.arm_x * heli->r) + t.arm_z * heli->p);
  t.blade_velocity =
      t.axial_velocity + (controls->tail_pitch + 0.75 * t.twist) * t.radius * t.omega * kTwoThirds;
  const double radius_squared = t.radius * t.radius;
  for (int pass = 0; pass < kInflowPasses; ++pass) {
    tail_rotor_inflow_pass(heli, rotor, radius_squared);
  }
  t.force_y = t.thrust * direction;
  t.moment_x = t.arm_z * t.force_y;
  t.moment_z = t.force_y * t.arm_x * direction;  // = thrust * arm_x either way round
  t.power = t.thrust * t.induced_velocity;
}

}  // namespace rcheli
