#include "model/main_rotor.h"

#include <cmath>

#include "model/fuselage_wing.h"
#include "model/numerics.h"

namespace rcheli {

MainRotor main_rotor;

namespace {
constexpr double kOneThirtieth = 1.0 / 30.0;  // rev/min * pi -> rad/s
constexpr double kOneSixteenth = 1.0 / 16.0;
constexpr double kOneTwelfth = 1.0 / 12.0;
constexpr double kMinusEightThirds = -8.0 / 3.0;
constexpr double kMinusTwoThirds = -2.0 / 3.0;

// Flapping and the velocities at the disc.
void flapping(const HeliState* heli, const AirRelative& air, MainRotor* rotor,
              const ControlInputs* controls) {
  const double dt = model_constants.dt;
  MainRotor& m = *rotor;
  const double u = air.u;
  const double v = air.v;

  m.flap_factor = 0.7;

  // First-order tip-path plane: each angle relaxes towards its quasi-steady
  // value at flap_direct_gain and is driven by minus the body rate.
  m.b1_deviation = m.lateral_speed_flap_gain * v + (m.b1 - controls->lateral_cyclic) +
                   m.flap_cross_coupling * m.a1;
  m.a1_deviation = (controls->longitudinal_cyclic + m.a1 - m.flap_cross_coupling * m.b1) +
                   m.forward_speed_flap_gain * u;
  m.a1_rate = -m.flap_direct_gain * m.a1_deviation - m.flap_cross_gain * m.b1_deviation - heli->q;
  m.b1_rate = m.flap_cross_gain * m.a1_deviation - m.flap_direct_gain * m.b1_deviation - heli->p;
  m.a1 = m.a1 + m.a1_rate * dt;
  m.b1 = m.b1 + m.b1_rate * dt;
  m.a1 = m.a1 * m.flap_factor;
  m.b1 = m.b1 * m.flap_factor;

  // Velocities at the disc, with the attenuated flapping of this step.
  m.axial_velocity = (m.a1 - m.shaft_tilt) * u + air.w - m.b1 * v;
  m.blade_velocity = m.axial_velocity - (controls->collective - m.twist * -0.75) * m.omega *
                                            m.radius * kMinusTwoThirds;
}

}  // namespace

void main_rotor_set_defaults(MainRotor* rotor) {
  rotor->shaft_tilt = 0.0;
  rotor->radius = 2.25;
  rotor->twist = 0.0;
  rotor->lift_slope = 4.5;
  rotor->blade_count = 2.0;
  rotor->chord = 0.1979;
  rotor->rotation_direction = -1.0;
  rotor->pitch_flap_coupling = 0.0;
  rotor->station = 0.0;
  rotor->waterline = 0.0;
  rotor->hinge_offset = 0.0;
  rotor->flap_inertia = 0.0638;
  rotor->rpm = 1500.0;
  rotor->profile_drag_coefficient = 0.003;
}

void main_rotor_reset(MainRotor* rotor, const SimExchange* exchange) {
  rotor->a1 = exchange->initial_state[12];
  rotor->b1 = exchange->initial_state[13];
  rotor->a1_rate = exchange->initial_state_rates[12];
  rotor->b1_rate = exchange->initial_state_rates[13];
  rotor->induced_velocity = 15.0;  // ft/s, the iteration's starting value
}

void main_rotor_derive_constants(const HeliState* heli, MainRotor* rotor) {
  const double rho = model_constants.air_density;
  const double pi = model_constants.pi;
  MainRotor& m = *rotor;

  m.omega = m.rpm * pi * kOneThirtieth;
  m.tip_speed = m.omega * m.radius;
  m.blade_drag_area = m.profile_drag_coefficient * m.radius * m.chord * m.blade_count;
  // Lock number over 16 times omega, raised by the hinge offset:
  // gamma = rho c a R^4 / I_b, 1/tau = gamma omega / 16 (1 + 8e/3R).
  m.inverse_flap_time_constant =
      m.radius * m.radius * m.radius * m.radius * rho * m.chord * m.lift_slope / m.flap_inertia *
      (1.0 - (m.hinge_offset / m.radius) * kMinusEightThirds) * m.omega * kOneSixteenth;
  m.flap_cross_coupling =
      m.omega * m.hinge_offset * 0.75 / m.radius / m.inverse_flap_time_constant +
      m.pitch_flap_coupling;
  const double omega_tau = m.omega / m.inverse_flap_time_constant;
  m.flap_direct_gain =
      m.omega / (omega_tau * omega_tau + 1.0) * m.omega / m.inverse_flap_time_constant;
  m.flap_cross_gain = 0.0;
  m.hinge_offset_stiffness =
      m.hinge_offset * m.flap_inertia * 1.5 / m.radius * m.omega * m.omega * m.blade_count * 0.5;
  m.lift_moment_gain = rho * m.chord * m.tip_speed * m.tip_speed * m.radius * m.hinge_offset *
                       m.lift_slope * m.blade_count * kOneTwelfth;
  // C_T = W / (rho pi R^2 (omega R)^2); sigma a = b c a / (pi R).
  m.hover_thrust_coefficient =
      heli->weight / (pi * rho * m.radius * m.radius * m.tip_speed * m.tip_speed);
  m.lift_slope_solidity = m.chord * m.lift_slope * m.blade_count / m.radius / pi;
  // Flapping per unit speed: (sqrt(C_T/2) + 8 C_T / (sigma a)) * 2 / (omega R).
  m.lateral_speed_flap_gain = (std::sqrt(m.hover_thrust_coefficient * 0.5) -
                               m.hover_thrust_coefficient * -8.0 / m.lift_slope_solidity) *
                              (2.0 / m.omega / m.radius);
  m.forward_speed_flap_gain = -m.lateral_speed_flap_gain;
  m.arm_z = arm_about_cg(m.waterline, heli->cg_waterline);
  m.arm_x = arm_about_cg(m.station, heli->cg_station);
}

MainRotorPassTerms main_rotor_pass_terms(const AirRelative& air, const MainRotor& rotor) {
  const double rho = model_constants.air_density;
  return {rho, rotor.radius * rotor.radius * model_constants.pi * rho, air.u * air.u,
          air.v * air.v};
}

InflowPass main_rotor_iteration(const MainRotor& rotor, const MainRotorPassTerms& terms,
                                double vi) {
  return iterate_inflow<kMainRotorPasses, main_rotor_pass>(rotor, terms, vi);
}

void main_rotor_inflow(const HeliState* heli, const AirRelative& air, MainRotor* rotor,
                       const ControlInputs* controls) {
  flapping(heli, air, rotor, controls);
  // Starts from last step's induced velocity; the remaining error is
  // carried into the next step.
  keep_pass(
      main_rotor_iteration(*rotor, main_rotor_pass_terms(air, *rotor), rotor->induced_velocity),
      rotor);
}

void main_rotor_forces(HeliState* heli, const AirRelative& air, MainRotor* rotor,
                       const Fuselage* body, const ControlInputs* controls) {
  const double rho = model_constants.air_density;
  MainRotor& m = *rotor;
  const double u = air.u;
  const double v = air.v;

  m.induced_power = m.thrust * m.induced_velocity;
  heli->climb_power = heli->weight * air.z_dot;  // the previous step's z_dot, through the air
  // (rho/8) A_d V_tip (V_tip^2 + 4.6 (u^2 + v^2)).
  m.profile_power = (m.tip_speed * m.tip_speed - (v * v + u * u) * -4.6) * m.blade_drag_area *
                    0.25 * rho * 0.5 * m.tip_speed;
  m.force_x = -((m.a1 - m.shaft_tilt) * m.thrust);
  m.power = m.induced_power + body->power + heli->climb_power + m.profile_power;
  m.torque = m.power * m.rotation_direction / m.omega;
  m.force_y = m.thrust * m.b1;
  m.force_z = -m.thrust;

  // Flapping stiffness: -0.3 S = 0.153 I_b omega^2 with the fixed 0.7.
  const double stiffness =
      m.flap_inertia * (m.flap_factor * m.flap_factor - 1.0) * m.omega * m.omega;
  m.moment_x =
      (controls->lateral_cyclic + m.a1 - m.pitch_flap_coupling * m.b1) * m.lift_moment_gain +
      m.force_y * m.arm_z + m.hinge_offset_stiffness * m.b1 - 0.3 * stiffness * m.b1;
  m.moment_y =
      m.force_z * m.arm_x - 0.3 * stiffness * m.a1 - m.force_x * m.arm_z +
      (controls->longitudinal_cyclic - m.b1 - m.pitch_flap_coupling * m.a1) * m.lift_moment_gain +
      m.hinge_offset_stiffness * m.a1;
  m.moment_z = m.torque;
}

}  // namespace rcheli
