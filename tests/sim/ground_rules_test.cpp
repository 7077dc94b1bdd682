// The exact mode's ground rule on the state alone, at the edge of the
// ground; the tick's tests cover it inside the tick.
#include "sim/ground_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace rcheli {
namespace {

HeliState moving_at(double z) {
  HeliState s{};
  s.z = z;
  s.u = 3.0, s.v = -2.0, s.w = 1.5;
  s.u_dot = 0.4, s.v_dot = -0.3, s.w_dot = 0.2;
  s.p = 0.2, s.q = -0.1, s.r = 0.3;
  s.p_dot = 0.02, s.q_dot = -0.01, s.r_dot = 0.03;
  s.x_dot = 1.0, s.y_dot = -1.0, s.z_dot = 0.5;
  s.phi = 0.1, s.theta = -0.05, s.psi = 2.0;
  s.x = 7.0, s.y = -4.0;
  return s;
}

TEST(GroundRule, AtOrBelowTheGroundTheBodyRests) {
  for (double z : {0.0, -0.0, std::numeric_limits<double>::denorm_min(), 0.05, 1e300}) {
    SCOPED_TRACE(z);
    HeliState s = moving_at(z);
    apply_exact_ground_rule(s);
    for (double cleared : {s.u, s.v, s.u_dot, s.v_dot, s.p, s.q, s.r, s.p_dot, s.q_dot, s.r_dot,
                           s.x_dot, s.y_dot, s.phi, s.theta}) {
      EXPECT_EQ(cleared, 0.0);
    }
    // On the ground at +0 exactly, even from -0: the tick hands it to the pose.
    EXPECT_EQ(s.z, 0.0);
    EXPECT_FALSE(std::signbit(s.z));
    // The model's own: vertical motion, heading and position.
    const HeliState before = moving_at(z);
    for (double HeliState::*kept : {&HeliState::w, &HeliState::w_dot, &HeliState::z_dot,
                                    &HeliState::psi, &HeliState::x, &HeliState::y}) {
      EXPECT_EQ(s.*kept, before.*kept);
    }
  }
}

TEST(GroundRule, AboveTheGroundOrNotANumberNothingChanges) {
  for (double z : {-std::numeric_limits<double>::denorm_min(), -20.0,
                   std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(z);
    const HeliState before = moving_at(z);
    HeliState s = before;
    apply_exact_ground_rule(s);
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
  }
}

}  // namespace
}  // namespace rcheli
