// Main rotor: first-order tip-path-plane flapping, a five-pass thrust and
// induced-velocity iteration, and the rotor's forces, moments and power.
#pragma once

#include "model/numerics.h"
#include "model/records.h"

namespace rcheli {

struct Fuselage;

// Passes of the thrust and induced-velocity iteration in every step: fixed
// work, no convergence test.
inline constexpr int kMainRotorPasses = 5;

// Kinds as in records.h. Field order is part of the record's definition.
struct MainRotor {
  double b1_deviation;              // result: b1 minus its quasi-steady value, rad
  double b1;                        // state: lateral flapping (+ tilts thrust right), rad
  double flap_cross_coupling;       // derived: coupling of each flap angle into the other's, -
  double a1;                        // state: longitudinal flapping (+ tilts thrust aft), rad
  double lateral_speed_flap_gain;   // derived: change of b1's quasi-steady value per v, rad/(ft/s)
  double a1_deviation;              // result: a1 minus its quasi-steady value, rad
  double forward_speed_flap_gain;   // derived: -lateral_speed_flap_gain, multiplies u, rad/(ft/s)
  double a1_rate;                   // result: a1 rate used in this step, rad/s
  double flap_direct_gain;          // derived: feedback of a deviation into its own rate, 1/s
  double flap_cross_gain;           // derived: feedback into the other angle's rate (0), 1/s
  double b1_rate;                   // result: b1 rate used in this step, rad/s
  double axial_velocity;            // result: body velocity normal to the tip-path plane, ft/s
  double shaft_tilt;                // parameter: longitudinal shaft tilt, rad
  double blade_velocity;            // result: axial_velocity plus collective/twist term, ft/s
  double omega;                     // derived: rotor speed, rad/s
  double radius;                    // parameter: rotor radius, ft
  double twist;                     // parameter: blade twist, rad
  double thrust;                    // result: thrust (+ gives upward force), lb
  double induced_velocity;          // state: induced velocity, never negative, ft/s
  double lift_slope;                // parameter: blade lift-curve slope, 1/rad
  double blade_count;               // parameter: number of blades, -
  double chord;                     // parameter: blade chord, ft
  double speed_squared;             // result: speed term of the inflow equation, ft^2/s^2
  double induced_velocity_squared;  // result: signed root of the inflow equation, ft^2/s^2
  double arm_z;                     // derived: hub waterline arm (+ above cg), ft
  double arm_x;                     // derived: hub station arm (+ aft of cg), ft
  double induced_power;             // result: thrust * induced_velocity, ft*lb/s
  double profile_power;             // result: blade profile-drag power, ft*lb/s
  double blade_drag_area;           // derived: profile drag coeff * radius * chord * blades, ft^2
  double tip_speed;                 // derived: omega * radius, ft/s
  double power;                     // result: induced + fuselage + climb + profile, ft*lb/s
  double torque;                    // result: power * rotation_direction / omega, ft*lb
  double rotation_direction;        // parameter: sense of rotation, sign factor
  double force_x;                   // result: body x force, lb
  double force_y;                   // result: body y force, lb
  double force_z;                   // result: body z force, lb
  double moment_x;                  // result: rolling moment about the cg, ft*lb
  double hinge_offset_stiffness;    // derived: hinge-offset moment per flap angle, ft*lb/rad
  double lift_moment_gain;          // derived: hinge-offset moment per cyclic pitch, ft*lb/rad
  double pitch_flap_coupling;       // parameter: pitch-flap coupling, -
  double moment_y;                  // result: pitching moment about the cg, ft*lb
  double moment_z;                  // result: yawing moment (= torque), ft*lb
  double station;                   // parameter: hub station, in
  double waterline;                 // parameter: hub waterline, in
  double hinge_offset;              // parameter: flapping-hinge offset, ft
  double flap_inertia;              // parameter: blade flapping inertia, slug*ft^2
  double rpm;                       // parameter: rotor speed, rev/min
  double profile_drag_coefficient;  // parameter: blade profile drag coefficient, -
  double inverse_flap_time_constant;  // derived: 1 / flapping time constant, 1/s
  double hover_thrust_coefficient;    // derived: thrust coefficient at thrust = weight, -
  double lift_slope_solidity;         // derived: lift_slope * solidity, 1/rad
  double flap_factor;                 // result: 0.7, attenuates flapping each step, -
};

extern MainRotor main_rotor;

// Shares of the set-up operations.
void main_rotor_set_defaults(MainRotor* rotor);
void main_rotor_reset(MainRotor* rotor, const SimExchange* exchange);
// Needs model_constants.air_density and the HeliState weight and cg.
void main_rotor_derive_constants(const HeliState* heli, MainRotor* rotor);

// Flapping, disc velocities and the five-pass thrust/inflow iteration: the
// step's first component. Velocities from air, rates from heli.
void main_rotor_inflow(const HeliState* heli, const AirRelative& air, MainRotor* rotor,
                       const ControlInputs* controls);

// What the passes hold fixed over a step.
struct MainRotorPassTerms {
  double rho;        // air density, slug/ft^3
  double disc;       // radius^2 * pi * rho, slug/ft
  double u_squared;  // ft^2/s^2
  double v_squared;  // ft^2/s^2
};
MainRotorPassTerms main_rotor_pass_terms(const AirRelative& air, const MainRotor& rotor);

// One pass from the induced velocity vi, on values (so that the passes stay
// in registers); needs axial_velocity and blade_velocity.
inline InflowPass main_rotor_pass(const MainRotor& m, const MainRotorPassTerms& k, double vi) {
  InflowPass pass;
  // Blade element thrust: T = (b c a omega R^2 rho / 4) (V_blade - v_i).
  pass.thrust = (m.blade_velocity - vi) * m.lift_slope * m.blade_count * m.chord * m.omega *
                m.radius * m.radius * k.rho * 0.25;
  pass.speed_squared = (m.axial_velocity - 2.0 * vi) * m.axial_velocity + k.u_squared + k.v_squared;
  solve_inflow(pass.thrust * 0.5 / k.disc, pass.speed_squared * 0.5, &pass);
  return pass;
}

// The iteration of one step: kMainRotorPasses passes from the induced
// velocity vi, the last one returned. main_rotor_inflow runs it on the
// rotor's record; the benchmark of the bare chain runs it on its own.
InflowPass main_rotor_iteration(const MainRotor& rotor, const MainRotorPassTerms& terms, double vi);

// Powers, forces and moments; runs after fuselage_forces (its power enters
// the rotor's) and writes heli->climb_power from air.z_dot, the previous
// step's z_dot relative to the air.
void main_rotor_forces(HeliState* heli, const AirRelative& air, MainRotor* rotor,
                       const Fuselage* body, const ControlInputs* controls);

}  // namespace rcheli
