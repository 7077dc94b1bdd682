// Tail rotor: side force and the yawing moment against the main rotor's
// torque, with a thirty-pass thrust and induced-velocity iteration.
#pragma once

#include "model/records.h"

namespace rcheli {

struct MainRotor;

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

// Disc velocities, thirty inflow passes, force, moments and power.
void tail_rotor_forces(const HeliState* heli, const MainRotor* main, TailRotor* rotor,
                       const ControlInputs* controls);
// One pass of the iteration from the current induced_velocity. Needs
// axial_velocity and blade_velocity; radius_squared is radius * radius.
void tail_rotor_inflow_pass(const HeliState* heli, TailRotor* rotor, double radius_squared);

}  // namespace rcheli
