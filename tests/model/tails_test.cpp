// Horizontal tail (wake test) and vertical fin (tail rotor sidewash).
#include "tests/model/model_fixture.h"

namespace rcheli::test {
namespace {

using HorizontalTailTest = ModelTest;
using VerticalFinTest = ModelTest;

// The default tail sits at the hub's waterline, so the wake's drift term
// vanishes and the tail is exactly one radius behind the disc's edge: never
// in the wake, and with zero areas it gives nothing.
TEST_F(HorizontalTailTest, DefaultTailIsNeverInTheWake) {
  for (double u : {0.0, 15.0, -40.0}) {
    SCOPED_TRACE(u);
    m.heli.u = u;
    m.main.induced_velocity = 12.0;
    horizontal_tail_forces(&m.heli, still_air(m.heli), &m.main, &m.tail);
    EXPECT_EQ(m.tail.wake_distance, 2.25);
    EXPECT_EQ(m.tail.wake_factor, 0.0);
    EXPECT_EQ(m.tail.force_z, 0.0);
    EXPECT_EQ(m.tail.moment_y, 0.0);
  }
}

// Tail at station -30, waterline 10 (arm_x 2.5, arm_z 0.0758), w = 0,
// v_i = 10: hovering it stands 0.25 ft behind the disc; at 10 ft/s the wake
// drifts back onto it.
TEST_F(HorizontalTailTest, WakeReachesAMovedTailInForwardFlight) {
  m.tail.station = -30.0;
  m.tail.waterline = 10.0;
  horizontal_tail_derive_constants(&m.heli, &m.tail);
  EXPECT_ROUNDS_TO(m.tail.arm_x, "2.5");
  EXPECT_ROUNDS_TO(m.tail.arm_z, "0.0758");
  const struct {
    double u;
    const char *wake_distance, *wake_factor;
  } cases[] = {
      {0.0, "-0.25", "0.0"},
      {10.0, "0.583", "1.48"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.u);
    m.heli.u = c.u;
    m.main.induced_velocity = 10.0;
    horizontal_tail_forces(&m.heli, still_air(m.heli), &m.main, &m.tail);
    EXPECT_ROUNDS_TO(m.tail.wake_distance, c.wake_distance);
    EXPECT_ROUNDS_TO(m.tail.wake_factor, c.wake_factor);
  }
  // In the wake the tail sees w - v_i * wake_factor.
  EXPECT_DOUBLE_EQ(m.tail.local_w, -10.0 * m.tail.wake_factor);
}

// No net flow through the disc (w = v_i): the wake never comes down to the
// tail. A tail whose geometric distance lies inside (0, R) still gets no
// share of v_i, and every field stays finite.
TEST_F(HorizontalTailTest, NoNetDownwashKeepsTheTailOutOfTheWake) {
  m.tail.station = -12.0;  // arm_x 1.0: 1.25 ft from the disc's edge
  m.tail.waterline = 10.0;
  m.tail.z_uw = -0.5;
  m.tail.z_stalled = -0.3;
  horizontal_tail_derive_constants(&m.heli, &m.tail);
  for (double u : {0.0, 10.0}) {
    SCOPED_TRACE(u);
    m.heli.u = u;
    m.heli.w = 8.0;
    m.main.induced_velocity = 8.0;
    horizontal_tail_forces(&m.heli, still_air(m.heli), &m.main, &m.tail);
    EXPECT_TRUE(all_finite(m.tail));
    EXPECT_EQ(m.tail.wake_factor, 0.0);
    EXPECT_EQ(m.tail.local_w, 8.0);
  }
}

// Without forward speed any normal flow is high-incidence; at
// |local_w| = 0.3 |u| exactly the linear form stays.
TEST_F(HorizontalTailTest, IncidenceChoosesTheForm) {
  m.tail.z_uw = -0.5;
  m.tail.z_stalled = -0.3;
  const double half_rho = model_constants.air_density * 0.5;
  m.main.induced_velocity = 0.0;

  m.heli.u = 0.0;
  m.heli.w = 4.0;
  horizontal_tail_forces(&m.heli, still_air(m.heli), &m.main, &m.tail);
  EXPECT_DOUBLE_EQ(m.tail.force_z, 4.0 * -0.3 * half_rho * 4.0);

  m.heli.u = 10.0;
  m.heli.w = 3.0;  // 10 * 0.3 == 3.0 in doubles
  horizontal_tail_forces(&m.heli, still_air(m.heli), &m.main, &m.tail);
  EXPECT_DOUBLE_EQ(m.tail.force_z, 10.0 * (-0.5 * 3.0) * half_rho);
}

// In hover the fin sits in the tail rotor's wake at the tail rotor's own
// unrounded induced velocity (14.2326 ft/s for tail pitch 0.1); the figures
// do not follow from the rounded 14.2 (0.0658 lb).
TEST_F(VerticalFinTest, HoverInTheTailRotorWake) {
  m.controls.tail_pitch = 0.1;
  tail_rotor_forces(&m.heli, still_air(m.heli), &m.main, &m.tail_rotor, &m.controls);
  vertical_fin_forces(&m.heli, still_air(m.heli), &m.main, &m.fin, &m.tail_rotor);
  EXPECT_ROUNDS_TO(m.fin.local_v, "14.2");
  EXPECT_EQ(m.fin.local_v, m.tail_rotor.induced_velocity);
  EXPECT_ROUNDS_TO(m.fin.force_y, "0.0661");
  EXPECT_ROUNDS_TO(m.fin.moment_x, "0.0202");
  EXPECT_ROUNDS_TO(m.fin.moment_z, "-0.229");
}

TEST_F(VerticalFinTest, LinearInForwardFlight) {
  m.heli.u = 60.0;
  m.tail_rotor.induced_velocity = 5.0;
  vertical_fin_forces(&m.heli, still_air(m.heli), &m.main, &m.fin, &m.tail_rotor);
  EXPECT_EQ(m.fin.local_v, 5.0);
  EXPECT_ROUNDS_TO(m.fin.force_y, "0.51");
  EXPECT_ROUNDS_TO(m.fin.moment_x, "0.156");
  EXPECT_ROUNDS_TO(m.fin.moment_z, "-1.76");
  // Independent: linear side force -(rho/2) |u| y_uv local_v (direction -1).
  const double rho = model_constants.air_density;
  EXPECT_NEAR(m.fin.force_y, -(rho * 0.5) * 60.0 * -1.4339 * 5.0, 1e-12);
  // Flying backwards keeps the sign (|u|).
  const double forward = m.fin.force_y;
  m.heli.u = -60.0;
  vertical_fin_forces(&m.heli, still_air(m.heli), &m.main, &m.fin, &m.tail_rotor);
  EXPECT_EQ(m.fin.force_y, forward);
}

TEST_F(VerticalFinTest, YawRateSwingsTheFin) {
  m.tail_rotor.induced_velocity = 0.0;
  m.heli.r = 1.0;
  vertical_fin_forces(&m.heli, still_air(m.heli), &m.main, &m.fin, &m.tail_rotor);
  EXPECT_ROUNDS_TO(m.fin.local_v, "-3.46");
}

}  // namespace
}  // namespace rcheli::test
