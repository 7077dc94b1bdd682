#include "sim/instructor.h"

#include <algorithm>
#include <cmath>

#include "model/numerics.h"
#include "sim/stick_range.h"

namespace rcheli {
namespace {

constexpr double kG = 32.17;  // ft/s^2

// The counts that hold a hover in still air, the starting point each loop
// corrects from.
constexpr double kTrimLateral = kHoverTrimCounts[0];
constexpr double kTrimLongitudinal = kHoverTrimCounts[1];
constexpr double kTrimCollective = kHoverTrimCounts[2];
constexpr double kTrimTail = kHoverTrimCounts[3];
// The hover's bank (self-level's "level"): flown from the lift-off on, so
// that the model does not slide left while the position loop finds it.
constexpr double kTrimBank = deg_to_rad(kHoverBankDeg);

// The steady response per count at hover: roll or pitch rate (a higher
// lateral count rolls left, a higher longitudinal one pitches the nose
// down), climb rate, yaw rate (a higher tail count yaws left).
constexpr double kRatePerCount = 0.0105;     // rad/s
constexpr double kClimbPerCount = 0.44;      // ft/s
constexpr double kYawRatePerCount = 0.0227;  // rad/s

// Loop gains.
constexpr double kAttitude = 1.5;          // 1/s: rate asked per rad of attitude error
constexpr double kPosition = 0.12;         // 1/s^2: acceleration asked per ft off
constexpr double kVelocity = 0.5;          // 1/s: acceleration asked per ft/s
constexpr double kPositionI = 0.02;        // 1/s^3: per ft s of position error
constexpr double kMaxTilt = 0.15;          // rad of bank or pitch asked at most
constexpr double kPositionILimit = 100.0;  // ft s either way
constexpr double kHeight = 0.5;            // 1/s: climb asked per ft off
constexpr double kMaxClimb = 2.5;          // ft/s either way, well short of the torque collapse
constexpr double kClimbError = 6.0;        // counts per ft/s of climb error
constexpr double kHeightI = 0.6;           // counts per ft s
constexpr double kHeightIBand = 3.0;       // ft: integrated only this close (a climb winds nothing)
constexpr double kHeightILimit = 50.0;     // ft s either way
constexpr double kHeading = 1.0;           // 1/s: yaw rate asked per rad off
constexpr double kHeadingI = 0.3;          // 1/s^2: per rad s
constexpr double kHeadingILimit = 2.0;     // rad s either way

// Counts of a channel asking an aid for `value` where full stick asks it
// for `full`, laid as a radio lays a deflection: linear on each side of the
// centre. An aid with no full-stick command (a recording's 0) is asked
// nothing.
double counts_for(int channel, double value, double full) {
  return counts_at_deflection(channel, full > 0.0 ? std::clamp(value / full, -1.0, 1.0) : 0.0);
}

// Whole counts on the channel's span; within a frame's 16 bits before the
// rounding, so that no count is out of the integers' reach.
std::int32_t whole_counts(int channel, double counts) {
  if (!std::isfinite(counts)) return kChannelSpans[channel].centre;
  return clamp_to_span(channel, static_cast<int>(std::lround(std::clamp(counts, 0.0, 65535.0))));
}

}  // namespace

void instructor_sticks(const LessonTarget& target, Channels channels, const AidOptions& aids,
                       const HeliState& s, double dt, InstructorState* mine, StickFrame* frame) {
  const bool airborne = s.z < 0.0;  // on the skids nothing is integrated
  const double step = airborne ? dt : 0.0;

  // Collective: a climb toward the target's height.
  const double height_error = target.height + s.z;  // ft below the centre
  if (std::fabs(height_error) < kHeightIBand) {
    mine->height_integral =
        std::clamp(mine->height_integral + height_error * step, -kHeightILimit, kHeightILimit);
  }
  const double climb_wanted = std::clamp(kHeight * height_error, -kMaxClimb, kMaxClimb);
  if (has_channel(channels, 2)) {
    const double counts = aids.altitude_hold ? counts_for(2, climb_wanted, aids.max_climb)
                                             : kTrimCollective + climb_wanted / kClimbPerCount +
                                                   kClimbError * (climb_wanted + s.z_dot) +
                                                   kHeightI * mine->height_integral;
    frame->channel[2] = whole_counts(2, counts);
  }

  // Cyclic: an acceleration toward the centre in earth axes, turned into
  // the bank and pitch that give it at the present heading.
  const double dx = target.x - s.x, dy = target.y - s.y;
  mine->x_integral = std::clamp(mine->x_integral + dx * step, -kPositionILimit, kPositionILimit);
  mine->y_integral = std::clamp(mine->y_integral + dy * step, -kPositionILimit, kPositionILimit);
  const double ax = kPosition * dx - kVelocity * s.x_dot + kPositionI * mine->x_integral;
  const double ay = kPosition * dy - kVelocity * s.y_dot + kPositionI * mine->y_integral;
  const double cp = std::cos(s.psi), sp = std::sin(s.psi);
  const double forward = cp * ax + sp * ay;
  const double right = -sp * ax + cp * ay;
  const double bank = std::clamp(right / kG, -kMaxTilt, kMaxTilt);      // right wing down
  const double pitch = std::clamp(-forward / kG, -kMaxTilt, kMaxTilt);  // nose up
  const double max_angle = deg_to_rad(aids.max_angle_deg);
  if (has_channel(channels, 0)) {
    frame->channel[0] = whole_counts(
        0, aids.self_level ? counts_for(0, bank, max_angle)
                           : kTrimLateral - kAttitude * (kTrimBank + bank - s.phi) / kRatePerCount);
  }
  if (has_channel(channels, 1)) {
    frame->channel[1] = whole_counts(
        1, aids.self_level ? counts_for(1, -pitch, max_angle)
                           : kTrimLongitudinal - kAttitude * (pitch - s.theta) / kRatePerCount);
  }

  // Tail: a yaw rate toward the target's heading, the shorter way round.
  const double heading_error =
      -target_error(target, s.x, s.y, s.z, s.psi).heading;  // rad to turn right
  mine->heading_integral =
      std::clamp(mine->heading_integral + heading_error * step, -kHeadingILimit, kHeadingILimit);
  if (has_channel(channels, 3)) {
    double counts = 0.0;
    if (aids.gyro == GyroMode::heading) {
      // The gyro holds what it is given and takes up the trim itself.
      counts = counts_for(3, kHeading * heading_error, deg_to_rad(aids.max_yaw_rate_deg));
    } else {
      const double rate_wanted = kHeading * heading_error + kHeadingI * mine->heading_integral;
      counts = aids.gyro == GyroMode::rate
                   ? counts_for(3, rate_wanted, deg_to_rad(aids.max_yaw_rate_deg))
                   : kTrimTail - rate_wanted / kYawRatePerCount;
    }
    frame->channel[3] = whole_counts(3, counts);
  }
}

}  // namespace rcheli
