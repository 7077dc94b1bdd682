#include "model/tail_rotor.h"

#include <cmath>

#include "model/main_rotor.h"
#include "model/numerics.h"

namespace rcheli {

TailRotor tail_rotor;

namespace {
constexpr double kOneThirtieth = 1.0 / 30.0;  // rev/min * pi -> rad/s
constexpr double kTwoThirds = 2.0 / 3.0;

// The velocities through the disc: axial_velocity and blade_velocity.
void disc_velocities(const HeliState* heli, const AirRelative& air, TailRotor* rotor,
                     const ControlInputs* controls) {
  TailRotor& t = *rotor;
  // Flow through the disc along -y from side speed, yaw and roll rates.
  t.axial_velocity = -((air.v - t.arm_x * heli->r) + t.arm_z * heli->p);
  t.blade_velocity =
      t.axial_velocity + (controls->tail_pitch + 0.75 * t.twist) * t.radius * t.omega * kTwoThirds;
}

// Side force, moments and induced power from the kept thrust.
void outputs(const MainRotor* main, TailRotor* rotor) {
  TailRotor& t = *rotor;
  const double direction = main->rotation_direction;
  t.force_y = t.thrust * direction;
  t.moment_x = t.arm_z * t.force_y;
  t.moment_z = t.force_y * t.arm_x * direction;  // = thrust * arm_x either way round
  t.power = t.thrust * t.induced_velocity;
}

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

TailRotorPassTerms tail_rotor_pass_terms(const HeliState* heli, const AirRelative& air,
                                         const TailRotor& rotor) {
  const double rho = model_constants.air_density;
  // In-plane speed at the hub: u, and w plus the swing of the tail, arm_x * q.
  const double normal = rotor.arm_x * heli->q + air.w;
  return {rho, rotor.radius * rotor.radius * model_constants.pi * rho,
          normal * normal + air.u * air.u};
}

InflowPass tail_rotor_iteration(const TailRotor& rotor, const TailRotorPassTerms& terms,
                                double vi) {
  return iterate_inflow<kTailRotorPasses, tail_rotor_pass>(rotor, terms, vi);
}

void tail_rotor_forces(const HeliState* heli, const AirRelative& air, const MainRotor* main,
                       TailRotor* rotor, const ControlInputs* controls) {
  disc_velocities(heli, air, rotor, controls);
  keep_pass(tail_rotor_iteration(*rotor, tail_rotor_pass_terms(heli, air, *rotor),
                                 rotor->induced_velocity),
            rotor);
  outputs(main, rotor);
}

}  // namespace rcheli
