#include "sim/crash_rule.h"

#include <cmath>
#include <cstdio>

#include "model/angles.h"

namespace rcheli {

Crash touchdown_crash(const CrashLimits& limits, const HeliState& s) {
  const double sink = s.z_dot;  // the velocity that carried it to the ground, ft/s down
  // Angle between the rotor shaft and the vertical: the same after whole
  // turns of roll or pitch, which the model never wraps.
  const double tilt = std::acos(std::fmin(1.0, std::fabs(std::cos(s.phi) * std::cos(s.theta))));
  const bool upside_down = std::cos(s.phi) * std::cos(s.theta) < 0.0;
  const double speed = std::hypot(s.x_dot, s.y_dot);
  if (sink > limits.sink_rate) return {CrashCause::sink_rate, sink, limits.sink_rate};
  if (upside_down || tilt > limits.tilt) {
    return {CrashCause::tilt, upside_down ? kPi - tilt : tilt, limits.tilt};
  }
  if (speed > limits.ground_speed) return {CrashCause::ground_speed, speed, limits.ground_speed};
  return {};
}

std::string crash_reason(const Crash& crash) {
  char text[96];
  switch (crash.cause) {
    case CrashCause::none:
      return {};
    case CrashCause::sink_rate:
      std::snprintf(text, sizeof text, "touched down at %.1f ft/s (limit %.1f)", crash.value,
                    crash.limit);
      break;
    case CrashCause::tilt:
      std::snprintf(text, sizeof text, "touched down tilted %.0f deg (limit %.0f)",
                    rad_to_deg(crash.value), rad_to_deg(crash.limit));
      break;
    case CrashCause::ground_speed:
      std::snprintf(text, sizeof text, "touched down moving %.1f ft/s (limit %.1f)", crash.value,
                    crash.limit);
      break;
    case CrashCause::non_finite:
      return "the flight model's state is no longer a number";
  }
  return text;
}

}  // namespace rcheli
