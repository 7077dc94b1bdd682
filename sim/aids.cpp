#include "sim/aids.h"

#include <algorithm>
#include <string>

#include "model/numerics.h"
#include "sim/stick_range.h"

namespace rcheli {

namespace {

// What the sticks can fly, rad: the aids never command past full stick.
constexpr double kCyclicLimit = deg_to_rad(stick_term_deg(1, kChannelSpans[1].at_plus));
constexpr double kTailTermLimit = deg_to_rad(stick_term_deg(3, kChannelSpans[3].at_plus));
constexpr double kCollectiveLow =
    deg_to_rad(stick_term_deg(2, kChannelSpans[2].at_minus) + kCollectiveBias);
constexpr double kCollectiveHigh =
    deg_to_rad(stick_term_deg(2, kChannelSpans[2].at_plus) + kCollectiveBias);

// Hover trim of the model in still air, rad, the integrators' starting
// points so that an aid takes over without a jolt: the control angles of
// kHoverTrimCounts, as stored.
constexpr double kHoverLateral = 0.00125;
constexpr double kHoverLongitudinal = 0.0;
constexpr double kHoverCollective = 0.1682;
constexpr double kHoverTail = -0.0233;

// "Level" for self-level: the bank that balances the tail rotor's side
// thrust at hover, so that centred sticks hold position instead of sliding
// sideways at about 1.07 ft/s^2.
constexpr double kLevelBank = deg_to_rad(kHoverBankDeg);

// Gains. Angles of control per unit of error; see docs/aids.md.
// Heading hold: the tail pitch is about 81 rad/s^2 of yaw acceleration per
// rad; the model damps r by 0.08 rad per rad/s already.
constexpr double kYawRateGain = 0.1;                // rad per rad/s of yaw-rate error
constexpr double kHeadingGain = 0.6;                // rad per rad of heading error
constexpr double kHeadingIntegralGain = 0.3;        // rad per rad s
constexpr double kHeadingLeash = deg_to_rad(30.0);  // held heading never further away, rad
// Self-level, per axis.
constexpr double kAttitudeGain = 0.5;          // rad of cyclic per rad of attitude error
constexpr double kAttitudeIntegralGain = 1.0;  // rad per rad s
// Altitude help.
constexpr double kClimbGain = 0.012;           // rad per ft/s of climb-rate error
constexpr double kHeightGain = 0.008;          // rad per ft of height error
constexpr double kHeightIntegralGain = 0.002;  // rad per ft s
constexpr double kHeightLeash = 5.0;           // held height never further away, ft
constexpr double kLowestHeldZ = 0.5;           // ft: held a little into the ground, to settle

// The step over which the integrators move, s: none on the ground (z at or
// below 0), where the skids and not the rotors hold the helicopter and an
// integrator would only wind up before the lift-off.
double integration_step(const HeliState& s, const ModelConstants& k) {
  return s.z >= 0.0 ? 0.0 : k.dt;
}

// One attitude axis: the cyclic that drives `angle` toward `target`.
// `sign` is +1 where more cyclic raises the angle.
double level_axis(double target, double angle, double trim, double sign, double dt,
                  double& integral) {
  const double error = target - angle;
  integral = std::clamp(integral + kAttitudeIntegralGain * error * dt, -kCyclicLimit, kCyclicLimit);
  // No rate term: the flapping already damps p and q (rates halve in 0.08 s).
  const double command = integral + kAttitudeGain * error;
  return std::clamp(trim + sign * command, -kCyclicLimit, kCyclicLimit);
}

void self_level(const AidOptions& options, const std::int32_t (&channel)[4], const HeliState& s,
                const ModelConstants& k, AidState& aid, double (&controls)[kControlCount]) {
  const double dt = integration_step(s, k);
  if (!aid.level_engaged) {
    aid.level_engaged = true;
    aid.roll_integral = 0.0;
    aid.pitch_integral = 0.0;
  }
  const double max_angle = deg_to_rad(options.max_angle_deg);
  // Right stick (fewer counts) banks right; forward stick (more counts)
  // pitches the nose down (theta negative).
  const double bank = stick_deflection(0, channel[0]) * max_angle + kLevelBank;
  const double pitch = -stick_deflection(1, channel[1]) * max_angle;
  // More lateral cyclic rolls right; more longitudinal cyclic pitches down.
  controls[2] = level_axis(bank, s.phi, kHoverLateral, 1.0, dt, aid.roll_integral);
  controls[1] = level_axis(pitch, s.theta, kHoverLongitudinal, -1.0, dt, aid.pitch_integral);
}

void altitude_help(const AidOptions& options, const std::int32_t (&channel)[4], const HeliState& s,
                   const ModelConstants& k, AidState& aid, double (&controls)[kControlCount]) {
  if (!aid.altitude_engaged) {
    aid.altitude_engaged = true;
    aid.held_z = s.z;
    aid.collective_integral = 0.0;
  }
  const double climb_command = stick_deflection(2, channel[2]) * options.max_climb;
  // The held height moves at the commanded rate, tied to the helicopter so
  // that a blocked climb (on the ground, at full collective) winds nothing up.
  aid.held_z =
      std::clamp(aid.held_z - climb_command * k.dt, s.z - kHeightLeash, s.z + kHeightLeash);
  aid.held_z = std::min(aid.held_z, kLowestHeldZ);
  const double low_by = s.z - aid.held_z;  // ft
  const double climb = -s.z_dot;           // ft/s
  aid.collective_integral =
      std::clamp(aid.collective_integral + kHeightIntegralGain * low_by * integration_step(s, k),
                 kCollectiveLow - kHoverCollective, kCollectiveHigh - kHoverCollective);
  const double collective =
      std::clamp(kHoverCollective + aid.collective_integral + kHeightGain * low_by +
                     kClimbGain * (climb_command - climb),
                 kCollectiveLow, kCollectiveHigh);
  controls[3] += k.tail_collective_mix * (collective - controls[0]);
  controls[0] = collective;
}

void tail_gyro(const AidOptions& options, const std::int32_t (&channel)[4], const HeliState& s,
               const ModelConstants& k, AidState& aid, double (&controls)[kControlCount]) {
  // Right stick (fewer counts) yaws right, r positive.
  const double rate_command =
      stick_deflection(3, channel[3]) * deg_to_rad(options.max_yaw_rate_deg);
  const double mixed = k.tail_collective_mix * controls[0];
  // Both modes: the tail term that balances the model's own yaw damping at
  // the commanded rate, plus the gyro's damping toward it; the hover's tail
  // trim to start from.
  double term = kHoverTail + k.yaw_rate_gain * rate_command +
                options.gyro_gain * kYawRateGain * (rate_command - s.r);
  if (options.gyro == GyroMode::rate) {
    aid.gyro_engaged = false;
  } else {
    // Heading: the held heading moves at the commanded rate; its error, and
    // the error's integral (the trim for torque changes), add to the term.
    if (!aid.gyro_engaged) {
      aid.gyro_engaged = true;
      aid.held_heading = s.psi;
      aid.heading_integral = 0.0;
    }
    aid.held_heading = std::clamp(aid.held_heading + rate_command * k.dt, s.psi - kHeadingLeash,
                                  s.psi + kHeadingLeash);
    const double error = aid.held_heading - s.psi;
    aid.heading_integral =
        std::clamp(aid.heading_integral +
                       options.gyro_gain * kHeadingIntegralGain * error * integration_step(s, k),
                   -kTailTermLimit, kTailTermLimit);
    term += aid.heading_integral + options.gyro_gain * kHeadingGain * error;
  }
  controls[3] = mixed + std::clamp(term, -kTailTermLimit, kTailTermLimit);
}

}  // namespace

AidOptions beginner(AidOptions options) {
  options.self_level = true;
  options.altitude_hold = true;
  return options;
}

void apply_aids(const AidOptions& options, const std::int32_t (&channel)[4], const HeliState& state,
                const ModelConstants& constants, AidState& aid, double (&controls)[kControlCount]) {
  if (options.self_level) {
    self_level(options, channel, state, constants, aid, controls);
  } else {
    aid.level_engaged = false;
  }
  if (options.altitude_hold) {
    altitude_help(options, channel, state, constants, aid, controls);
  } else {
    aid.altitude_engaged = false;
  }
  if (options.gyro != GyroMode::off) {
    tail_gyro(options, channel, state, constants, aid, controls);
  } else {
    aid.gyro_engaged = false;
  }
}

std::optional<GyroMode> parse_gyro_mode(std::string_view text) {
  if (text == "off") return GyroMode::off;
  if (text == "rate") return GyroMode::rate;
  if (text == "heading") return GyroMode::heading;
  return std::nullopt;
}

const char* gyro_mode_name(GyroMode mode) {
  switch (mode) {
    case GyroMode::off:
      return "off";
    case GyroMode::rate:
      return "rate";
    case GyroMode::heading:
      return "heading";
  }
  return "off";
}

}  // namespace rcheli
