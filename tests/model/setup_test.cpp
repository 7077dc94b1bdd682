// The shared records and the set-up operations.
#include <cstring>
#include <numbers>

#include "tests/model/model_fixture.h"

namespace rcheli::test {
namespace {

template <class Record>
bool all_zero_bytes(const Record& record) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (std::size_t i = 0; i < sizeof(Record); ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// The model's tests use their own records, so the global instances are
// still as the program started: zero-filled, and the constants at their
// stored values with the sea-level density.
TEST(ModelGlobals, StartZeroFilledWithSeaLevelDensity) {
  EXPECT_TRUE(all_zero_bytes(heli_state));
  EXPECT_TRUE(all_zero_bytes(main_rotor));
  EXPECT_TRUE(all_zero_bytes(fuselage));
  EXPECT_TRUE(all_zero_bytes(wing));
  EXPECT_TRUE(all_zero_bytes(horizontal_tail));
  EXPECT_TRUE(all_zero_bytes(vertical_fin));
  EXPECT_TRUE(all_zero_bytes(tail_rotor));
  EXPECT_TRUE(all_zero_bytes(control_inputs));
  EXPECT_TRUE(all_zero_bytes(sim_exchange));
  EXPECT_EQ(model_constants.air_density, 0.002378);
  EXPECT_EQ(model_constants.hold_w_dot, 1);
  EXPECT_EQ(model_constants.hold_r_dot, 1);
}

using SetUpSequence = ModelTest;

// rho = 0.002378 (1 - 6.8744e-6 * 800)^0.4 and m = 19.5 / 32.17.
TEST_F(SetUpSequence, DerivesAirDensityAndMass) {
  EXPECT_ROUNDS_TO(model_constants.air_density, "0.00237");
  EXPECT_ROUNDS_TO(m.heli.mass, "0.606");
  // Independent: the density ratio is c^0.4.
  const double c = 1.0 - 6.8744e-06 * 800.0;
  EXPECT_NEAR(model_constants.air_density, 0.002378 * std::pow(c, 0.4), 1e-18);
}

TEST_F(SetUpSequence, InstallsTheInitialControls) {
  const struct {
    const char* name;
    double control;
    double input;
    const char* figure;
  } cases[] = {
      {"collective", m.exchange.controls[0], m.controls.collective, "0.0742"},
      {"longitudinal", m.exchange.controls[1], m.controls.longitudinal_cyclic, "-0.00314"},
      {"lateral", m.exchange.controls[2], m.controls.lateral_cyclic, "0.0101"},
      {"tail", m.exchange.controls[3], m.controls.tail_pitch, "0.0785"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_ROUNDS_TO(c.control, c.figure);
    EXPECT_EQ(c.input, c.control);
  }
  // 4.25 degrees with the system's pi, not the full-precision one.
  EXPECT_EQ(m.exchange.controls[0], 3.141593 * 0.02361111111111111);
  EXPECT_NE(m.exchange.controls[0], std::numbers::pi * 0.02361111111111111);
}

TEST_F(SetUpSequence, LeavesTheRestStateAtTheOrigin) {
  const double state[] = {m.heli.u,     m.heli.v,   m.heli.w,  m.heli.p,  m.heli.q,
                          m.heli.r,     m.heli.x,   m.heli.y,  m.heli.z,  m.heli.phi,
                          m.heli.theta, m.heli.psi, m.main.a1, m.main.b1, m.heli.z_dot};
  for (double value : state) EXPECT_EQ(value, 0.0);
  EXPECT_EQ(m.main.induced_velocity, 15.0);
  EXPECT_EQ(m.tail_rotor.induced_velocity, 10.0);
}

// Every component's arm, ft: (coordinate - cg) * (-1/12), positive aft and up.
TEST_F(SetUpSequence, FormsEveryArmAboutTheCentreOfGravity) {
  const struct {
    const char* name;
    double arm_x;
    double arm_z;
    const char* figure_x;
    const char* figure_z;
  } cases[] = {
      {"main rotor", m.main.arm_x, m.main.arm_z, "0.0", "0.909"},
      {"fuselage", m.body.arm_x, m.body.arm_z, "-0.25", "-0.0908"},
      {"tail rotor", m.tail_rotor.arm_x, m.tail_rotor.arm_z, "3.46", "0.305"},
      {"horizontal tail", m.tail.arm_x, m.tail.arm_z, "0.0", "0.909"},
      {"vertical fin", m.fin.arm_x, m.fin.arm_z, "3.46", "0.305"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_ROUNDS_TO(c.arm_x, c.figure_x);
    EXPECT_ROUNDS_TO(c.arm_z, c.figure_z);
  }
  // Hub and default horizontal tail share a waterline: equal to the bit.
  EXPECT_EQ(m.tail.arm_z, m.main.arm_z);
}

// A second set-up after a long free flight must give back the same model:
// the next steps are bit-identical to those of a fresh set-up.
TEST_F(SetUpSequence, ResetReturnsToTheSameModelWhateverCameBefore) {
  Model fresh;
  fresh.set_up();

  model_constants.hold_w_dot = 0;
  model_constants.hold_r_dot = 0;
  for (int i = 0; i < 300; ++i) {
    m.exchange.controls[0] = 0.2;
    m.exchange.controls[1] = 0.03;
    m.exchange.controls[3] = -0.1;
    m.step();
  }
  ASSERT_NE(m.heli.z, 0.0);
  model_constants = ModelConstants{};
  m.set_up();

  for (int i = 0; i < 50; ++i) {
    m.step();
    fresh.step();
  }
  EXPECT_EQ(std::memcmp(&m.heli, &fresh.heli, sizeof m.heli), 0);
  EXPECT_EQ(std::memcmp(&m.main, &fresh.main, sizeof m.main), 0);
  EXPECT_EQ(std::memcmp(&m.tail_rotor, &fresh.tail_rotor, sizeof m.tail_rotor), 0);
  EXPECT_EQ(std::memcmp(&m.exchange, &fresh.exchange, sizeof m.exchange), 0);
}

}  // namespace
}  // namespace rcheli::test
