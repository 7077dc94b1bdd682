// Tail rotor: the thirty-pass inflow iteration, its force and moments.
#include "tests/model/model_fixture.h"

namespace rcheli::test {
namespace {

// The worked examples of the tail rotor follow from the full default
// density (0.0023728 slug/ft^3): with rho = 0.00237 exactly, pass 2 would
// give 0.710 lb and pass 30 0.885 lb.
using TailRotorTest = ModelTest;

// One pass of the step's iteration on the rotor's record, from its induced
// velocity: the pieces the step runs its thirty passes with.
void inflow_pass(const HeliState* heli, TailRotor* rotor) {
  keep_pass(tail_rotor_pass(*rotor, tail_rotor_pass_terms(heli, still_air(*heli), *rotor),
                            rotor->induced_velocity),
            rotor);
}

TEST_F(TailRotorTest, SpeedFollowsTheMainRotorAtDefaults) {
  // The product 1500 * 4.6, which is one ulp below 6900.
  EXPECT_EQ(m.tail_rotor.rpm, m.main.rpm * 4.6);
  EXPECT_ROUNDS_TO(m.tail_rotor.omega, "723");
  m.main.rpm = 1000.0;
  model_derive_constants(&m.heli, &m.main, &m.body, &m.wing, &m.tail, &m.fin, &m.tail_rotor,
                         &m.controls, &m.exchange);
  EXPECT_EQ(m.tail_rotor.rpm, 1500.0 * 4.6);  // only model_set_defaults copies it
}

// Hover, tail pitch 0.1 rad, 10 ft/s at entry: the iteration overshoots and
// alternates, and thirty passes are needed for the stated result.
TEST_F(TailRotorTest, ThirtyPassesFromTenFeetPerSecond) {
  m.controls.tail_pitch = 0.1;
  tail_rotor_forces(&m.heli, still_air(m.heli), &m.main, &m.tail_rotor, &m.controls);
  const TailRotor after_step = m.tail_rotor;
  EXPECT_ROUNDS_TO(after_step.thrust, "0.886");
  EXPECT_ROUNDS_TO(after_step.induced_velocity, "14.2");
  EXPECT_ROUNDS_TO(after_step.force_y, "-0.886");
  EXPECT_ROUNDS_TO(after_step.moment_x, "-0.27");
  EXPECT_ROUNDS_TO(after_step.moment_z, "3.06");
  EXPECT_ROUNDS_TO(after_step.power, "12.6");

  m.tail_rotor.induced_velocity = 10.0;
  inflow_pass(&m.heli, &m.tail_rotor);
  EXPECT_ROUNDS_TO(m.tail_rotor.thrust, "1.2");
  EXPECT_ROUNDS_TO(m.tail_rotor.induced_velocity, "16.6");
  inflow_pass(&m.heli, &m.tail_rotor);
  EXPECT_ROUNDS_TO(m.tail_rotor.thrust, "0.711");
  EXPECT_ROUNDS_TO(m.tail_rotor.induced_velocity, "12.7");
  double after_five = 0.0;
  for (int pass = 3; pass <= 30; ++pass) {
    inflow_pass(&m.heli, &m.tail_rotor);
    if (pass == 5) after_five = m.tail_rotor.thrust;
  }
  EXPECT_EQ(m.tail_rotor.thrust, after_step.thrust);
  EXPECT_EQ(m.tail_rotor.induced_velocity, after_step.induced_velocity);
  // The main rotor's five passes would leave the tail rotor visibly off.
  EXPECT_ROUNDS_TO(after_five, "0.926");
}

// Zero pitch in still air does not give zero thrust: the induced velocity
// left from the start drives it negative.
TEST_F(TailRotorTest, ZeroPitchStillPushes) {
  m.controls.tail_pitch = 0.0;
  tail_rotor_forces(&m.heli, still_air(m.heli), &m.main, &m.tail_rotor, &m.controls);
  EXPECT_EQ(m.tail_rotor.blade_velocity, 0.0);
  EXPECT_ROUNDS_TO(m.tail_rotor.thrust, "-1.28");
  EXPECT_ROUNDS_TO(m.tail_rotor.induced_velocity, "17.1");
  EXPECT_ROUNDS_TO(m.tail_rotor.force_y, "1.28");
}

// The sense of rotation flips the side force and the rolling moment; the
// yawing moment, thrust * arm_x, is the same either way.
TEST_F(TailRotorTest, RotationDirectionFlipsSideForceNotYaw) {
  m.controls.tail_pitch = 0.1;
  tail_rotor_forces(&m.heli, still_air(m.heli), &m.main, &m.tail_rotor, &m.controls);
  const TailRotor left = m.tail_rotor;
  m.main.rotation_direction = 1.0;
  m.tail_rotor.induced_velocity = 10.0;
  tail_rotor_forces(&m.heli, still_air(m.heli), &m.main, &m.tail_rotor, &m.controls);
  EXPECT_EQ(m.tail_rotor.force_y, -left.force_y);
  EXPECT_EQ(m.tail_rotor.moment_x, -left.moment_x);
  EXPECT_EQ(m.tail_rotor.moment_z, left.moment_z);
}

// The flow through the disc from the body's own motion: -(v - arm_x r +
// arm_z p), so a yaw rate adds about 3.46 r and a roll rate -0.305 p.
TEST_F(TailRotorTest, RatesMoveAirThroughTheDisc) {
  const struct {
    double v, r, p;
    const char* axial;
  } cases[] = {
      {0.0, 1.0, 0.0, "3.46"},
      {0.0, 0.0, 1.0, "-0.305"},
      {2.0, 0.0, 0.0, "-2.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.axial);
    m.heli.v = c.v;
    m.heli.r = c.r;
    m.heli.p = c.p;
    tail_rotor_forces(&m.heli, still_air(m.heli), &m.main, &m.tail_rotor, &m.controls);
    EXPECT_ROUNDS_TO(m.tail_rotor.axial_velocity, c.axial);
  }
}

}  // namespace
}  // namespace rcheli::test
