// Training aids for free flight: a heading-hold tail gyro, self-level
// (attitude mode) and altitude help. Each one reads the sticks and the
// helicopter's state and rewrites the pilot's control angles, between the
// stick mapping and the model step; none of them touches the state.
//
// Order within one tick (each stage sees the previous stage's angles):
//   1. self-level       rewrites controls[1], controls[2] (cyclic)
//   2. altitude help    rewrites controls[0] (collective) and moves
//                       controls[3] by 0.65 of its change, so the tail's
//                       torque mixing follows the collective actually flown
//   3. tail gyro        corrects controls[3] last, on top of that mixing
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/records.h"

namespace rcheli {

enum class GyroMode {
  off,      // tail stick passes through
  rate,     // stick as flown, plus damping of r toward the commanded rate
  heading,  // stick commands a yaw rate; centred, the heading is held
};

// Which aids fly and their limits. The defaults are free flight's: the
// heading-hold gyro on, the other aids off.
struct AidOptions {
  GyroMode gyro = GyroMode::heading;
  double gyro_gain = 1.0;        // scale of the gyro's gains, 1 = tuned default
  bool self_level = false;       // cyclic commands bank and pitch angles
  bool altitude_hold = false;    // collective commands a climb rate
  double max_angle_deg = 30.0;   // bank and pitch at full cyclic, deg
  double max_yaw_rate_deg = 90;  // yaw rate at full tail stick, deg/s
  double max_climb = 3.0;        // climb or sink at full collective, ft/s
};

// Self-level and altitude help on, the rest of `options` as it was.
AidOptions beginner(AidOptions options = {});

// What the aids carry from tick to tick: references and integrators. An
// aid takes its reference from the state on the first tick it flies
// (after a reset, or when it is switched on).
struct AidState {
  bool gyro_engaged = false;
  double held_heading = 0.0;      // rad, unwrapped like the state's psi
  double heading_integral = 0.0;  // tail pitch, rad

  bool level_engaged = false;
  double roll_integral = 0.0;   // lateral cyclic, rad
  double pitch_integral = 0.0;  // longitudinal cyclic, rad

  bool altitude_engaged = false;
  double held_z = 0.0;               // earth z, ft (negative is up)
  double collective_integral = 0.0;  // collective, rad

  // Back to the state of a fresh flight: call on every model reset.
  void reset() { *this = AidState{}; }
};

// Rewrites the mapped control angles `controls` (rad, in the model's order:
// collective, longitudinal, lateral, tail pitch) from the four channel
// counts and the state after the last step. `constants` gives dt and the
// tail's collective mix. Any aid switched off releases its part of `aid`.
void apply_aids(const AidOptions& options, const std::int32_t (&channel)[4], const HeliState& state,
                const ModelConstants& constants, AidState& aid, double (&controls)[kControlCount]);

// "off", "rate" or "heading"; nothing for any other text.
std::optional<GyroMode> parse_gyro_mode(std::string_view text);
const char* gyro_mode_name(GyroMode mode);

}  // namespace rcheli
