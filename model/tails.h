// Tail surfaces: the horizontal tail, which may sit in the main rotor's
// wake, and the vertical fin in the tail rotor's wake.
#pragma once

#include "model/records.h"

namespace rcheli {

struct MainRotor;
struct TailRotor;

// Kinds as in records.h. Field order is part of the record's definition.
struct HorizontalTail {
  double wake_distance;  // result: distance of the tail behind the wake's edge, ft
  double arm_z;          // derived: waterline arm (+ above cg), ft
  double arm_x;          // derived: station arm (+ aft of cg), ft
  double wake_factor;    // result: share of the main rotor's v_i in the downwash, 0 to 2
  double local_w;        // result: normal (vertical) air velocity at the tail, ft/s
  double airspeed;       // result: sqrt(local_w^2 + v^2 + u^2), ft/s
  double force_z;        // result: body z force, lb
  double z_uu;           // parameter: area multiplying u * |u|, ft^2
  double z_uw;           // parameter: area multiplying local_w * |u|, ft^2
  double z_stalled;      // parameter: area of the high-incidence formula, ft^2
  double moment_y;       // result: pitching moment, ft*lb
  double station;        // parameter: station, in
  double waterline;      // parameter: waterline, in
};

struct VerticalFin {
  double local_v;    // result: normal (sideways) air velocity at the fin, ft/s
  double arm_x;      // derived: station arm (+ aft of cg), ft
  double airspeed;   // result: sqrt(local_v^2 + u^2), ft/s
  double force_y;    // result: body y force, lb
  double y_uu;       // parameter: area multiplying u * |u|, ft^2
  double y_uv;       // parameter: area multiplying local_v * |u|, ft^2
  double y_stalled;  // parameter: area of the high-incidence formula, ft^2
  double arm_z;      // derived: waterline arm (+ above cg), ft
  double moment_z;   // result: yawing moment, ft*lb
  double moment_x;   // result: rolling moment, ft*lb
  double station;    // parameter: station (the tail rotor's), in
  double waterline;  // parameter: waterline (the tail rotor's), in
};

extern HorizontalTail horizontal_tail;
extern VerticalFin vertical_fin;

// Shares of the set-up operations.
void horizontal_tail_set_defaults(HorizontalTail* tail);
void horizontal_tail_derive_constants(const HeliState* heli, HorizontalTail* tail);
void vertical_fin_set_defaults(VerticalFin* fin);
void vertical_fin_derive_constants(const HeliState* heli, VerticalFin* fin);

// Velocities from air, rates from heli. Reads the main rotor's induced
// velocity of this step.
void horizontal_tail_forces(const HeliState* heli, const AirRelative& air, const MainRotor* main,
                            HorizontalTail* tail);
// Velocities from air, the yaw rate from heli. Reads the tail rotor's
// induced velocity of this step as sidewash.
void vertical_fin_forces(const HeliState* heli, const AirRelative& air, const MainRotor* main,
                         VerticalFin* fin, const TailRotor* rotor);

}  // namespace rcheli
