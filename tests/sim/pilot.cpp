#include "tests/sim/pilot.h"

#include <algorithm>
#include <cmath>

namespace rcheli::testing {
namespace {

constexpr double kDt = 0.055;        // s a tick
constexpr double kG = 32.17;         // ft/s^2
constexpr double kOnGround = -0.05;  // ft: z above this is on the skids

// Hover trim counts (nearest whole counts) and the steady response per
// count there: lateral and longitudinal roll/pitch rate (a higher lateral
// count rolls left, a higher longitudinal one pitches forward), collective
// climb rate, tail yaw rate (a higher count yaws left).
constexpr double kRatePerCount = 0.0105;     // rad/s
constexpr double kClimbPerCount = 0.44;      // ft/s
constexpr double kYawRatePerCount = 0.0227;  // rad/s
// What a beginner takes a count of cyclic to mean: 30 degrees over the
// 200-count throw, rad.
constexpr double kAnglePerCount = 0.5235987755982988 / 200.0;

// Loop gains, 1/s unless noted.
constexpr double kAttitude = 1.5;    // rate command per rad of attitude error
constexpr double kPosition = 0.12;   // 1/s^2: acceleration per ft
constexpr double kVelocity = 0.5;    // acceleration per ft/s
constexpr double kVelocityI = 0.02;  // acceleration per ft of integrated velocity error
constexpr double kMaxTilt = 0.15;    // rad commanded at most
constexpr double kHeight = 0.5;      // climb per ft
constexpr double kMaxClimb = 3.0;    // ft/s
constexpr double kHeightI = 0.6;     // counts per ft*s of height error
constexpr double kHeading = 1.0;     // yaw rate per rad
constexpr double kHeadingI = 0.3;    // yaw rate per rad*s

int counts(double value, double low, double high) {
  return static_cast<int>(std::lround(std::clamp(value, low, high)));
}

}  // namespace

Pilot::Pilot(int delay_ticks) : Pilot(PilotHands{delay_ticks}) {}

Pilot::Pilot(const PilotHands& hands) : hands_(hands), shake_(hands.seed) {}

StickFrame Pilot::step(const PilotView& view, const PilotGoal& goal) {
  StickFrame decided = decide(view, goal);
  if (hands_.noise > 0) {
    std::uniform_int_distribution<int> shake(-hands_.noise, hands_.noise);
    for (auto& channel : decided.channel) channel += shake(shake_);
  }
  pending_.push_back(decided);
  if (static_cast<int>(pending_.size()) <= hands_.delay_ticks) {
    // Before the first answer arrives the sticks rest at idle.
    StickFrame idle{};
    idle.channel[0] = static_cast<int>(hands_.trim[0]);
    idle.channel[1] = static_cast<int>(hands_.trim[1]);
    idle.channel[2] = 450;
    idle.channel[3] = static_cast<int>(hands_.trim[3]);
    return idle;
  }
  const StickFrame out = pending_.front();
  pending_.pop_front();
  return out;
}

StickFrame Pilot::decide(const PilotView& s, const PilotGoal& goal) {
  const std::array<double, 4>& kTrim = hands_.trim;
  // Earth-axis velocity from the body velocities (heading, pitch, roll).
  const double cf = std::cos(s.phi), sf = std::sin(s.phi);
  const double ct = std::cos(s.theta), st = std::sin(s.theta);
  const double cp = std::cos(s.psi), sp = std::sin(s.psi);
  const double x_dot =
      ct * cp * s.u + (sf * st * cp - cf * sp) * s.v + (cf * st * cp + sf * sp) * s.w;
  const double y_dot =
      ct * sp * s.u + (sf * st * sp + cf * cp) * s.v + (cf * st * sp - sf * cp) * s.w;
  const double z_dot = -st * s.u + sf * ct * s.v + cf * ct * s.w;
  const double height = -s.z;
  const double climb = -z_dot;
  const bool on_ground = s.z > kOnGround;

  StickFrame f{};
  // Height: a climb rate toward the goal, the collective on its error.
  double climb_wanted = std::clamp(kHeight * (goal.height - height), -kMaxClimb, kMaxClimb);
  if (goal.land) climb_wanted = -goal.landing_rate;
  if (goal.land && on_ground) {
    f.channel[2] = 450;  // down: idle on the skids
  } else {
    // Integrated near the goal only, so that the climb does not wind it up.
    const double height_error = goal.height - height;
    if (!on_ground && !goal.land && std::fabs(height_error) < 3.0) {
      height_integral_ += height_error * kDt;
    }
    f.channel[2] =
        counts(kTrim[2] + climb_wanted / kClimbPerCount +
                   hands_.climb_error * (climb_wanted - climb) + kHeightI * height_integral_,
               400, 700);
  }

  // Position and velocity: an acceleration wanted in earth axes, turned into
  // a pitch and bank wanted in heading axes.
  double ax = kPosition * (goal.x - s.x) - kVelocity * (x_dot - goal.x_dot);
  double ay = kPosition * (goal.y - s.y) - kVelocity * (y_dot - goal.y_dot);
  if (!on_ground) {
    roll_integral_ += (goal.y - s.y) * kDt;
    pitch_integral_ += (goal.x - s.x) * kDt;
  }
  ax += kVelocityI * pitch_integral_;
  ay += kVelocityI * roll_integral_;
  const double forward = cp * ax + sp * ay;
  const double right = -sp * ax + cp * ay;
  const double theta_wanted = std::clamp(-forward / kG, -kMaxTilt, kMaxTilt);
  const double phi_wanted = std::clamp(right / kG, -kMaxTilt, kMaxTilt);

  if (hands_.watches_attitude) {
    // Attitude: the cyclic commands a rate, so a rate toward the attitude.
    const double p_wanted = kAttitude * (phi_wanted - s.phi);
    const double q_wanted = kAttitude * (theta_wanted - s.theta);
    f.channel[0] = counts(kTrim[0] - p_wanted / kRatePerCount, kTrim[0] - 150, kTrim[0] + 150);
    f.channel[1] = counts(kTrim[1] - q_wanted / kRatePerCount, kTrim[1] - 150, kTrim[1] + 150);
  } else {
    // The stick where the wanted angle would be: roll right and nose down
    // are fewer lateral and more longitudinal counts.
    f.channel[0] = counts(kTrim[0] - phi_wanted / kAnglePerCount, kTrim[0] - 150, kTrim[0] + 150);
    f.channel[1] = counts(kTrim[1] - theta_wanted / kAnglePerCount, kTrim[1] - 150, kTrim[1] + 150);
  }

  // Heading.
  const double heading_error = goal.psi - s.psi;
  if (!on_ground) heading_integral_ += heading_error * kDt;
  const double r_wanted = kHeading * heading_error + kHeadingI * heading_integral_;
  f.channel[3] = counts(kTrim[3] - r_wanted / kYawRatePerCount, kTrim[3] - 150, kTrim[3] + 150);
  f.switches = 0;
  return f;
}

}  // namespace rcheli::testing
