// Fuselage and wing in the main rotor's downwash. The worked figures follow
// from the full default density (0.0023728 slug/ft^3); several of them
// (fuselage hover force and power, forward-flight side force, the wing's
// power) would miss their last digit with rho = 0.00237 exactly.
#include "tests/model/model_fixture.h"

namespace rcheli::test {
namespace {

using FuselageTest = ModelTest;
using WingTest = ModelTest;

TEST_F(FuselageTest, HoverAndForwardFlight) {
  const struct {
    const char* name;
    double u, v, w, induced_velocity;
    const char *local_w, *wake_arm_x, *force_x, *force_y, *force_z, *moment_x, *moment_y, *power;
  } cases[] = {
      {"hover", 0.0, 0.0, 0.0, 15.0,  //
       "-15.0", "-0.25", "0.0", "0.0", "0.237", "0.0", "-0.0591", "3.55"},
      {"forward", 20.0, 2.0, 1.0, 10.0,  //
       "-9.0", "-2.47", "-0.201", "-0.0594", "0.0852", "0.0054", "-0.229", "4.91"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m.heli.u = c.u;
    m.heli.v = c.v;
    m.heli.w = c.w;
    m.main.induced_velocity = c.induced_velocity;
    fuselage_forces(still_air(m.heli), &m.main, &m.body);
    const Fuselage& f = m.body;
    EXPECT_ROUNDS_TO(f.local_w, c.local_w);
    EXPECT_ROUNDS_TO(f.wake_arm_x, c.wake_arm_x);
    EXPECT_ROUNDS_TO(f.force_x, c.force_x);
    EXPECT_ROUNDS_TO(f.force_y, c.force_y);
    EXPECT_ROUNDS_TO(f.force_z, c.force_z);
    EXPECT_ROUNDS_TO(f.moment_x, c.moment_x);
    EXPECT_ROUNDS_TO(f.moment_y, c.moment_y);
    EXPECT_ROUNDS_TO(f.power, c.power);
    // Drag power is the work of the three drag forces against the air.
    EXPECT_NEAR(f.power, -(f.force_x * c.u + f.force_y * c.v + f.force_z * f.local_w), 1e-12);
  }
}

// The side force scales with |u|, not |v|: no forward speed, no side force.
TEST_F(FuselageTest, NoSideForceWithoutForwardSpeed) {
  m.heli.v = 10.0;
  fuselage_forces(still_air(m.heli), &m.main, &m.body);
  EXPECT_EQ(m.body.force_y, 0.0);
  EXPECT_EQ(m.body.moment_x, 0.0);
}

// w equal to the induced velocity: no net flow through the disc, so no
// downwash force, and the wake arm (u / 0) must not turn that zero force
// into a NaN pitching moment.
TEST_F(FuselageTest, NoNetDownwashGivesFiniteMoments) {
  for (double u : {0.0, 20.0, -20.0}) {
    SCOPED_TRACE(u);
    m.heli.u = u;
    m.heli.w = 10.0;
    m.main.induced_velocity = 10.0;
    fuselage_forces(still_air(m.heli), &m.main, &m.body);
    EXPECT_TRUE(all_finite(m.body));
    EXPECT_EQ(m.body.force_z, 0.0);
    EXPECT_EQ(m.body.wake_arm_x, m.body.arm_x - m.main.arm_x);
    EXPECT_EQ(m.body.moment_y, -(m.body.force_x * m.body.arm_z));
  }
}

// z_uu 0, z_uw -1, z_stalled -0.5, w = 1, v_i = 10 (local_w = -9).
TEST_F(WingTest, LinearAndHighIncidenceLift) {
  m.wing.z_uw = -1.0;
  m.wing.z_stalled = -0.5;
  const struct {
    double u;
    const char *force_z, *force_x, *power;
  } cases[] = {
      {20.0, "0.117", "0.0254", "0.509"},   // 6 < 9: high-incidence form
      {40.0, "0.427", "0.0291", "1.16"},    // 12 >= 9: linear
      {-40.0, "-0.427", "0.0291", "1.16"},  // backwards: the linear lift reverses
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.u);
    m.heli.u = c.u;
    m.heli.w = 1.0;
    m.main.induced_velocity = 10.0;
    wing_forces(still_air(m.heli), &m.main, &m.wing);
    EXPECT_ROUNDS_TO(m.wing.force_z, c.force_z);
    EXPECT_ROUNDS_TO(m.wing.force_x, c.force_x);
    EXPECT_ROUNDS_TO(m.wing.power, c.power);
  }
}

TEST_F(WingTest, DefaultWingGivesNothing) {
  for (double u : {0.0, 30.0, -30.0}) {
    SCOPED_TRACE(u);
    m.heli.u = u;
    m.heli.w = 3.0;
    wing_forces(still_air(m.heli), &m.main, &m.wing);
    EXPECT_GT(m.wing.airspeed, 0.0);
    EXPECT_EQ(m.wing.force_x, 0.0);
    EXPECT_EQ(m.wing.force_z, 0.0);
    EXPECT_EQ(m.wing.power, 0.0);
  }
}

// Zero airspeed (u = 0, w = v_i): the lift is zero and so is its induced
// drag, not 0 / 0. The second case has a tiny airspeed whose square
// underflows while the lift squared does too.
TEST_F(WingTest, ZeroAirspeedGivesNoDrag) {
  m.wing.z_uu = 1.0;
  m.wing.z_uw = -1.0;
  m.wing.z_stalled = -0.5;
  for (double u : {0.0, 1e-160}) {
    SCOPED_TRACE(u);
    m.heli.u = u;
    m.heli.w = 10.0;
    m.main.induced_velocity = 10.0;
    wing_forces(still_air(m.heli), &m.main, &m.wing);
    EXPECT_TRUE(all_finite(m.wing));
    EXPECT_EQ(m.wing.force_x, 0.0);
    EXPECT_EQ(m.wing.power, 0.0);
  }
}

}  // namespace
}  // namespace rcheli::test
