// Fuselage and wing: a drag body and an optional lifting surface, both in
// the main rotor's downwash.
#pragma once

#include "model/records.h"

namespace rcheli {

struct MainRotor;

// Kinds as in records.h. Field order is part of the record's definition.
struct Fuselage {
  double local_w;      // result: vertical air velocity at the body, w - v_i, ft/s
  double wake_arm_x;   // result: arm of force_z, shifted by the wake's skew, ft
  double arm_z;        // derived: waterline arm (+ above cg), ft
  double arm_x;        // derived: station arm (+ aft of cg), ft
  double force_x;      // result: body x force, lb
  double drag_area_x;  // parameter: drag area for force_x (negative), ft^2
  double force_y;      // result: body y force, lb
  double drag_area_y;  // parameter: drag area for force_y (negative), ft^2
  double force_z;      // result: body z force, lb
  double drag_area_z;  // parameter: drag area for force_z (negative), ft^2
  double moment_x;     // result: rolling moment, ft*lb
  double moment_y;     // result: pitching moment, ft*lb
  double power;        // result: drag power, ft*lb/s
  double station;      // parameter: station of the reference point, in
  double waterline;    // parameter: waterline of the reference point, in
};

struct Wing {
  double local_w;    // result: vertical air velocity at the wing, w - v_i, ft/s
  double airspeed;   // result: sqrt(local_w^2 + u^2), ft/s
  double force_x;    // result: body x force (induced drag), lb
  double z_uu;       // parameter: lift area multiplying u * u, ft^2
  double z_uw;       // parameter: lift area multiplying local_w * u, ft^2
  double force_z;    // result: body z force, lb
  double z_stalled;  // parameter: area of the high-incidence formula, ft^2
  double power;      // result: induced power, ft*lb/s
};

extern Fuselage fuselage;
extern Wing wing;

// Shares of the set-up operations.
void fuselage_set_defaults(Fuselage* body);
void fuselage_derive_constants(const HeliState* heli, Fuselage* body);
void wing_set_defaults(Wing* surface);

// Both read the main rotor's induced velocity of this step, and the body's
// velocity relative to the air.
void fuselage_forces(const AirRelative& air, const MainRotor* rotor, Fuselage* body);
void wing_forces(const AirRelative& air, const MainRotor* rotor, Wing* surface);

}  // namespace rcheli
