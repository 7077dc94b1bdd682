// Shared records of the flight model: the rigid body, the effective
// controls, the exchange record with the driver, and the global constants.
//
// Units are foot, pound force, slug, second and radian unless a field says
// otherwise. Body axes: x forward, y right, z down. Earth axes: z down, the
// ground at z = 0, the air at negative z. Matrices are nine doubles,
// row-major.
//
// Kinds: parameter (set by model_set_defaults), derived (set by
// model_derive_constants), state (loaded by model_reset, advanced by
// model_step), result (of the current step; loaded by model_reset where it
// has an initial value), working (rewritten in the step before it is read).
#pragma once

#include <cstdint>

#include "model/numerics.h"

namespace rcheli {

// Lengths of the exchange vectors.
inline constexpr int kStateCount = 14;   // u v w p q r x y z phi theta psi a1 b1
inline constexpr int kControlCount = 4;  // collective, longitudinal, lateral, tail pitch
inline constexpr int kOutputCount = 12;  // x y z, angles in deg, earth velocities, deg/s

// The body's motion relative to the air, what the aerodynamic components
// see; the rigid body integrates the inertial velocity. In still air it is
// the body's own (still_air).
struct AirRelative {
  double u;      // body x velocity relative to the air, ft/s
  double v;      // body y velocity relative to the air, ft/s
  double w;      // body z velocity relative to the air, ft/s
  double z_dot;  // earth z velocity relative to the air (the climb power's), ft/s
};

struct HeliState {
  double u;                     // state: body x velocity, ft/s
  double v;                     // state: body y velocity, ft/s
  double w;                     // state: body z velocity, ft/s
  double climb_power;           // result: weight * z_dot relative to the air, ft*lb/s
  double x_dot;                 // result: earth x velocity, ft/s
  double y_dot;                 // result: earth y velocity, ft/s
  double z_dot;                 // result: earth z velocity (positive down), ft/s
  double p;                     // state: roll rate, rad/s
  double q;                     // state: pitch rate, rad/s
  double r;                     // state: yaw rate, rad/s
  double weight;                // parameter: gross weight, lb
  double total_power;           // result: total power required, ft*lb/s
  double accessory_power;       // parameter: accessory power, hp
  double force_x;               // result: total body x force, lb
  double force_y;               // result: total body y force, lb
  double force_z;               // result: total body z force, lb
  double moment_x;              // result: total rolling moment about the cg, ft*lb
  double moment_y;              // result: total pitching moment about the cg, ft*lb
  double moment_z;              // result: total yawing moment about the cg, ft*lb
  double phi;                   // state: roll angle, rad (never wrapped)
  double theta;                 // state: pitch angle, rad (never wrapped)
  double psi;                   // state: heading, rad (never wrapped)
  double dcm[9];                // working: earth-to-body direction cosines
  double rate_skew[9];          // working: cross-product matrix of (p, q, r), rad/s
  double gravity_earth[3];      // working: (0, 0, gravity), ft/s^2
  double force_vector[3];       // working: (force_x, force_y, force_z), lb
  double u_dot;                 // result: body x acceleration, ft/s^2
  double v_dot;                 // result: body y acceleration, ft/s^2
  double w_dot;                 // result: body z acceleration, ft/s^2
  double mass;                  // derived: weight / gravity, slug
  double inertia_matrix[9];     // derived: inertia tensor, slug*ft^2
  double ixx;                   // parameter: roll moment of inertia, slug*ft^2
  double ixz;                   // parameter: x-z product of inertia, slug*ft^2
  double iyy;                   // parameter: pitch moment of inertia, slug*ft^2
  double izz;                   // parameter: yaw moment of inertia, slug*ft^2
  double moment_vector[3];      // working: (moment_x, moment_y, moment_z), ft*lb
  double p_dot;                 // result: roll acceleration, rad/s^2
  double q_dot;                 // result: pitch acceleration, rad/s^2
  double r_dot;                 // result: yaw acceleration, rad/s^2
  double euler_rate_matrix[9];  // working: maps (p, q, r) to the Euler-angle rates
  double phi_dot;               // result: roll angle rate, rad/s
  double theta_dot;             // result: pitch angle rate, rad/s
  double psi_dot;               // result: heading rate, rad/s
  double x;                     // state: earth x position, ft
  double y;                     // state: earth y position, ft
  double z;                     // state: earth z position (0 is the ground), ft
  double cg_station;            // parameter: station of the centre of gravity, in
  double cg_waterline;          // parameter: waterline of the centre of gravity, in
  double inverse_inertia[9];    // derived: inverse of inertia_matrix, 1/(slug*ft^2)
  AirRelative air;              // result: the motion the components saw this step
};

// The motion relative to still air: the body's own velocity and the z_dot
// of the step before, copied.
inline AirRelative still_air(const HeliState& heli) {
  return {heli.u, heli.v, heli.w, heli.z_dot};
}

// The control angles the rotors use in this step, rad.
struct ControlInputs {
  double collective;           // result: main-rotor collective pitch, rad
  double longitudinal_cyclic;  // result: cyclic driving a1, less roll-rate damping, rad
  double lateral_cyclic;       // result: cyclic driving b1, less pitch-rate damping, rad
  double tail_pitch;           // result: tail-rotor collective, less yaw-rate damping, rad
};

// Exchange with the driver. Vector element orders: see kStateCount and friends.
struct SimExchange {
  double state[kStateCount];                // result: state after the step
  double initial_state[kStateCount];        // parameter: initial conditions (cleared)
  double controls[kControlCount];           // input: pilot control angles, rad
  double initial_controls[kControlCount];   // parameter: controls a reset installs, rad
  double outputs[kOutputCount];             // result: display quantities (angles in deg)
  double initial_outputs[kOutputCount];     // parameter: outputs a reset installs (cleared)
  double state_rates[kStateCount];          // result: derivatives of the step
  double initial_state_rates[kStateCount];  // parameter: initial derivatives (cleared)
  double step_time;                         // result: simulated time per step, s
  double air_velocity[3];  // input: velocity of the air at the helicopter, earth axes, ft/s
};

// Global constants and settings, with their stored values. Only air_density
// (computed by model_derive_constants) and, for headless runs, the hold flags
// are ever changed.
struct ModelConstants {
  double gravity = 32.17;                      // constant: gravitational acceleration, ft/s^2
  double sea_level_density = 0.002378;         // constant: air density at sea level, slug/ft^3
  double air_density = 0.002378;               // derived: air density at altitude, slug/ft^3
  double altitude = 800.0;                     // constant: altitude of the field, ft
  double density_lapse = 6.8744e-06;           // constant: lapse of the density formula, 1/ft
  double pi = kPi;                             // constant: the system's pi, this rounded value
  std::int32_t hold_u_dot = 0;                 // setting: non-zero forces u_dot to 0
  std::int32_t hold_v_dot = 0;                 // setting: non-zero forces v_dot to 0
  std::int32_t hold_w_dot = 1;                 // setting: non-zero forces w_dot to 0
  std::int32_t hold_p_dot = 0;                 // setting: non-zero forces p_dot to 0
  std::int32_t hold_q_dot = 0;                 // setting: non-zero forces q_dot to 0
  std::int32_t hold_r_dot = 1;                 // setting: non-zero forces r_dot to 0
  double dt = 0.055;                           // constant: model time step and timer period, s
  double time_scale = 1.0;                     // constant: factor of step_time, -
  std::int32_t state_count = kStateCount;      // constant: length of the state vectors
  std::int32_t control_count = kControlCount;  // constant: length of the control vectors
  std::int32_t output_count = kOutputCount;    // constant: length of the output vectors
  double yaw_rate_gain = 0.08;        // constant: damping of tail_pitch by r, rad per rad/s
  double tail_collective_mix = 0.65;  // constant: share of collective mixed into tail pitch
  double roll_rate_gain = 0.005;      // constant: damping of longitudinal by p, rad per rad/s
  double pitch_rate_gain = 0.005;     // constant: damping of lateral by q, rad per rad/s
  double lateral_stick_gain = -0.071619784886;       // constant: channel 0, deg/count
  double lateral_stick_offset = 39.3908816874;       // constant: channel 0, deg
  double longitudinal_stick_gain = 0.071619784886;   // constant: channel 1, deg/count
  double longitudinal_stick_offset = -35.809892443;  // constant: channel 1, deg
  double collective_stick_gain = 0.057295827908;     // constant: channel 2, deg/count
  double collective_stick_offset = -25.7831225589;   // constant: channel 2, deg
  double tail_stick_gain = -0.0954930465144;         // constant: channel 3, deg/count
  double tail_stick_offset = 47.7465232572;          // constant: channel 3, deg
};

// The single instances, zero-filled at program start (model_constants holds
// its stored values instead).
extern HeliState heli_state;
extern ControlInputs control_inputs;
extern SimExchange sim_exchange;
extern ModelConstants model_constants;

}  // namespace rcheli
