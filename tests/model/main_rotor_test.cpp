// Main rotor: derived constants, flapping, the five-pass inflow iteration,
// powers, forces and moments.
#include "tests/model/model_fixture.h"

namespace rcheli::test {
namespace {

using MainRotorTest = ModelTest;

// One pass of the step's iteration on the rotor's record, from its induced
// velocity: the pieces the step runs its five passes with.
void inflow_pass(const HeliState* heli, MainRotor* rotor) {
  keep_pass(main_rotor_pass(*rotor, main_rotor_pass_terms(still_air(*heli), *rotor),
                            rotor->induced_velocity),
            rotor);
}

TEST_F(MainRotorTest, DerivesItsConstantsFromTheDefaults) {
  const MainRotor& r = m.main;
  const struct {
    const char* name;
    double value;
    const char* figure;
  } cases[] = {
      {"omega", r.omega, "157"},
      {"tip_speed", r.tip_speed, "353"},
      {"blade_drag_area", r.blade_drag_area, "0.00267"},
      {"inverse_flap_time_constant", r.inverse_flap_time_constant, "8.33"},
      {"flap_direct_gain", r.flap_direct_gain, "8.31"},
      {"hover_thrust_coefficient", r.hover_thrust_coefficient, "0.00414"},
      {"lift_slope_solidity", r.lift_slope_solidity, "0.252"},
      {"lateral_speed_flap_gain", r.lateral_speed_flap_gain, "0.001"},
      {"arm_z", r.arm_z, "0.909"},
      // 0.153 * flap_inertia * omega^2: the flapping stiffness.
      {"stiffness", 0.153 * r.flap_inertia * r.omega * r.omega, "241"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_ROUNDS_TO(c.value, c.figure);
  }
  // No hinge offset and no coupling: these are exactly zero.
  EXPECT_EQ(r.arm_x, 0.0);
  EXPECT_EQ(r.flap_cross_coupling, 0.0);
  EXPECT_EQ(r.flap_cross_gain, 0.0);
  EXPECT_EQ(r.hinge_offset_stiffness, 0.0);
  EXPECT_EQ(r.lift_moment_gain, 0.0);
  EXPECT_EQ(r.forward_speed_flap_gain, -r.lateral_speed_flap_gain);
}

// At rest in still air with collective 0.167 rad, starting from 15 ft/s,
// the iteration alternates about the solution. The figures were worked out
// with rho = 0.00237 exactly; with the full default density (0.0023728)
// passes 1 and 5 round to 20.5 and 19.6 lb instead. The induced velocity
// does not depend on rho (thrust is proportional to it).
TEST_F(MainRotorTest, HoverIterationAlternatesAboutTheSolutionInFivePasses) {
  const struct {
    double rho;
    const char* thrust[5];
  } cases[] = {
      {0.00237, {"20.4", "19.2", "19.6", "19.5", "19.5"}},
      {0.0, {"20.5", "19.2", "19.6", "19.5", "19.6"}},  // 0: the derived default
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rho);
    m.set_up();
    if (c.rho != 0.0) model_constants.air_density = c.rho;
    main_rotor_derive_constants(&m.heli, &m.main);
    m.controls.collective = 0.167;
    m.controls.longitudinal_cyclic = 0.0;
    m.controls.lateral_cyclic = 0.0;

    main_rotor_inflow(&m.heli, still_air(m.heli), &m.main, &m.controls);
    EXPECT_EQ(m.main.axial_velocity, 0.0);
    EXPECT_EQ(m.main.speed_squared, 0.0);
    EXPECT_ROUNDS_TO(m.main.thrust, c.thrust[4]);
    EXPECT_ROUNDS_TO(m.main.induced_velocity, "16.1");
    const double thrust_after_step = m.main.thrust;
    const double velocity_after_step = m.main.induced_velocity;

    // The same passes one by one, from the same start.
    m.main.induced_velocity = 15.0;
    for (int pass = 0; pass < 5; ++pass) {
      inflow_pass(&m.heli, &m.main);
      EXPECT_ROUNDS_TO(m.main.thrust, c.thrust[pass]) << "pass " << pass + 1;
    }
    // Exactly five passes, no more, no fewer.
    EXPECT_EQ(m.main.thrust, thrust_after_step);
    EXPECT_EQ(m.main.induced_velocity, velocity_after_step);
  }
}

// Momentum theory in hover: each pass gives v_i = sqrt(|T| / (2 rho pi R^2))
// from that pass's thrust.
TEST_F(MainRotorTest, HoverPassesFollowMomentumTheory) {
  m.controls.collective = 0.167;
  main_rotor_inflow(&m.heli, still_air(m.heli), &m.main, &m.controls);
  const double disc = 2.0 * model_constants.air_density * 3.141593 * 2.25 * 2.25;
  m.main.induced_velocity = 15.0;
  for (int pass = 0; pass < 5; ++pass) {
    inflow_pass(&m.heli, &m.main);
    EXPECT_NEAR(m.main.induced_velocity, std::sqrt(std::fabs(m.main.thrust) / disc), 1e-12);
  }
}

// Zero cyclic, speeds and rates: a1 relaxes at flap_direct_gain and is then
// multiplied by 0.7, 0.1 (1 - 8.31 * 0.055) 0.7 = 0.038 rad.
TEST_F(MainRotorTest, FlappingDecaysByItsRateAndTheFactor) {
  m.controls = {};
  m.main.a1 = 0.1;
  main_rotor_inflow(&m.heli, still_air(m.heli), &m.main, &m.controls);
  EXPECT_ROUNDS_TO(m.main.a1, "0.038");
  EXPECT_EQ(m.main.b1, 0.0);
  EXPECT_EQ(m.main.flap_factor, 0.7);
  // Independent: a1_rate = -flap_direct_gain * a1.
  EXPECT_NEAR(m.main.a1_rate, -m.main.flap_direct_gain * 0.1, 1e-15);
}

// Body rates drive the flapping with a minus sign: q tilts the disc forward
// (a1 down), p to the left (b1 down).
TEST_F(MainRotorTest, PitchAndRollRatesDriveTheFlapping) {
  m.controls = {};
  m.heli.q = 1.0;
  main_rotor_inflow(&m.heli, still_air(m.heli), &m.main, &m.controls);
  EXPECT_NEAR(m.main.a1, -1.0 * 0.055 * 0.7, 1e-15);
  EXPECT_EQ(m.main.b1, 0.0);

  m.main.a1 = m.main.b1 = 0.0;
  m.heli.q = 0.0;
  m.heli.p = 1.0;
  main_rotor_inflow(&m.heli, still_air(m.heli), &m.main, &m.controls);
  EXPECT_NEAR(m.main.b1, -1.0 * 0.055 * 0.7, 1e-15);
  EXPECT_EQ(m.main.a1, 0.0);
}

// A negative collective gives negative thrust but never a negative induced
// velocity, so the induced power is negative.
TEST_F(MainRotorTest, NegativeCollectiveGivesNegativeInducedPower) {
  m.controls.collective = -0.1;
  main_rotor_inflow(&m.heli, still_air(m.heli), &m.main, &m.controls);
  main_rotor_forces(&m.heli, still_air(m.heli), &m.main, &m.body, &m.controls);
  EXPECT_LT(m.main.thrust, 0.0);
  EXPECT_GT(m.main.induced_velocity, 0.0);
  EXPECT_LT(m.main.induced_power, 0.0);
  EXPECT_GT(m.main.force_z, 0.0);  // pushes down
}

// With thrust exactly zero the root is 0 for a non-negative speed term and
// -speed_squared for a negative one: v_i = 0 or sqrt(-s).
TEST_F(MainRotorTest, ZeroThrustLeavesTheSpeedTermAlone) {
  const struct {
    double axial_velocity;
    double expected_velocity;  // speed term (a - 2 * 5) a
  } cases[] = {
      {12.0, 0.0},             // s = 24
      {4.0, std::sqrt(24.0)},  // s = -24
      {10.0, 0.0},             // s = 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.axial_velocity);
    m.main.induced_velocity = 5.0;
    m.main.blade_velocity = 5.0;  // thrust = (5 - 5) * ... = 0
    m.main.axial_velocity = c.axial_velocity;
    inflow_pass(&m.heli, &m.main);
    EXPECT_EQ(m.main.thrust, 0.0);
    EXPECT_DOUBLE_EQ(m.main.induced_velocity, c.expected_velocity);
  }
}

// Power, torque and the flapping moments in hover with a tilted disc. With
// no hinge offset the moments reduce to
//   moment_x = force_y arm_z + 0.153 I_b omega^2 b1,
//   moment_y = force_z arm_x - force_x arm_z + 0.153 I_b omega^2 a1.
TEST_F(MainRotorTest, ForcesAndMomentsFollowThrustAndFlapping) {
  m.controls.collective = 0.167;
  main_rotor_inflow(&m.heli, still_air(m.heli), &m.main, &m.controls);
  m.main.a1 = 0.02;     // aft
  m.main.b1 = -0.01;    // left
  m.heli.z_dot = -2.0;  // climbing at 2 ft/s in the previous step
  fuselage_forces(still_air(m.heli), &m.main, &m.body);
  main_rotor_forces(&m.heli, still_air(m.heli), &m.main, &m.body, &m.controls);

  const MainRotor& r = m.main;
  const double thrust = r.thrust;
  EXPECT_DOUBLE_EQ(r.force_x, -0.02 * thrust);
  EXPECT_DOUBLE_EQ(r.force_y, -0.01 * thrust);
  EXPECT_EQ(r.force_z, -thrust);
  const double stiffness = 0.153 * r.flap_inertia * r.omega * r.omega;
  EXPECT_NEAR(r.moment_x, r.force_y * r.arm_z + stiffness * -0.01, 1e-12);
  EXPECT_NEAR(r.moment_y, r.force_z * r.arm_x - r.force_x * r.arm_z + stiffness * 0.02, 1e-12);

  // Power: induced + fuselage + climb (weight * z_dot) + profile, where
  // profile = (rho/8) A_d V_tip^3 in hover.
  EXPECT_EQ(m.heli.climb_power, 19.5 * -2.0);
  const double rho = model_constants.air_density;
  EXPECT_NEAR(r.profile_power, rho / 8.0 * r.blade_drag_area * std::pow(r.tip_speed, 3), 1e-9);
  EXPECT_NEAR(r.power, thrust * r.induced_velocity + m.body.power - 39.0 + r.profile_power, 1e-9);
  // Rotation direction -1: positive power gives a negative yawing moment.
  ASSERT_GT(r.power, 0.0);
  EXPECT_EQ(r.moment_z, r.torque);
  EXPECT_NEAR(r.torque, -r.power / r.omega, 1e-15);
}

}  // namespace
}  // namespace rcheli::test
