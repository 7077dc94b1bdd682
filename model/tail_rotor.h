// Tail rotor: side force and the yawing moment against the main rotor's
// torque, with a thirty-pass thrust and induced-velocity iteration.
#pragma once

#include "model/numerics.h"
#include "model/records.h"

namespace rcheli {

struct MainRotor;

// Passes of the thrust and induced-velocity iteration in every step: fixed
// work, no convergence test.
inline constexpr int kTailRotorPasses = 30;

// Kinds as in records.h. Field order is part of the record's definition.
struct TailRotor {
  double axial_velocity;            // result: flow through the disc (body y) from the motion, ft/s
  double arm_x;                     // derived: station arm (+ aft of cg), ft
  double arm_z;                     // derived: waterline arm (+ above cg), ft
  double blade_velocity;            // result: axial_velocity plus the blade-pitch term, ft/s
  double omega;                     // derived: rotor speed, rad/s
  double radius;                    // parameter: blade radius, ft
  double twist;                     // parameter: blade twist, rad
  double thrust;                    // result: thrust (force_y = thrust * rotation_direction), lb
  double induced_velocity;          // state: induced velocity, never negative, ft/s
  double lift_slope;                // parameter: blade lift-curve slope, 1/rad
  double blade_count;               // parameter: number of blades, -
  double chord;                     // parameter: blade chord, ft
  double speed_squared;             // result: inflow speed term (last pass), ft^2/s^2
  double induced_velocity_squared;  // result: signed inflow root (last pass), ft^2/s^2
  double force_y;                   // result: body y force, lb
  double moment_x;                  // result: rolling moment, ft*lb
  double moment_z;                  // result: yawing moment, ft*lb
  double power;                     // result: induced power, ft*lb/s
  double station;                   // parameter: hub station, in
  double waterline;                 // parameter: hub waterline, in
  double rpm;                       // parameter: rotor speed (main rotor rpm * 4.6), rev/min
};

extern TailRotor tail_rotor;

// Shares of the set-up operations. The defaults need the main rotor's rpm,
// so the main rotor's defaults are stored first.
void tail_rotor_set_defaults(const MainRotor* main, TailRotor* rotor);
void tail_rotor_reset(TailRotor* rotor);
void tail_rotor_derive_constants(const HeliState* heli, TailRotor* rotor);

// Disc velocities, thirty inflow passes, force, moments and power: the
// step's fourth component, after the main rotor's forces. Velocities from
// air, rates from heli.
void tail_rotor_forces(const HeliState* heli, const AirRelative& air, const MainRotor* main,
                       TailRotor* rotor, const ControlInputs* controls);

// What the passes hold fixed over a step.
struct TailRotorPassTerms {
  double rho;         // air density, slug/ft^3
  double disc;        // radius^2 * pi * rho, slug/ft
  double cross_flow;  // in-plane speed at the hub squared, (arm_x q + w)^2 + u^2, ft^2/s^2
};
TailRotorPassTerms tail_rotor_pass_terms(const HeliState* heli, const AirRelative& air,
                                         const TailRotor& rotor);

// One pass from the induced velocity vi, on values (so that the passes stay
// in registers); needs axial_velocity and blade_velocity.
inline InflowPass tail_rotor_pass(const TailRotor& t, const TailRotorPassTerms& k, double vi) {
  InflowPass pass;
  // Blade element thrust, as for the main rotor.
  pass.thrust = (t.blade_velocity - vi) * t.chord * t.lift_slope * t.blade_count * t.radius *
                t.radius * t.omega * k.rho * 0.25;
  pass.speed_squared = k.cross_flow + (t.axial_velocity - 2.0 * vi) * t.axial_velocity;
  solve_inflow(pass.thrust * 0.5 / k.disc, pass.speed_squared * 0.5, &pass);
  return pass;
}

// The iteration of one step: kTailRotorPasses passes from the induced
// velocity vi, the last one returned. tail_rotor_forces runs it on the
// rotor's record; the benchmark of the bare chain runs it on its own.
InflowPass tail_rotor_iteration(const TailRotor& rotor, const TailRotorPassTerms& terms, double vi);

}  // namespace rcheli
