// The step: matrix utilities, the rigid-body equations, holds, integration
// and publication, and the model's behaviour over many steps.
#include <cstring>

#include "tests/model/model_fixture.h"

namespace rcheli::test {
namespace {

TEST(MatrixUtilities, MultiplyTransposeAndAdd) {
  const double a[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  const double b[9] = {2, 0, 1, 1, 3, 0, 0, 1, 4};
  double r[9];
  mat_mul(a, b, r);
  const double expected[9] = {4, 9, 13, 13, 21, 28, 22, 34, 47};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r[i], expected[i]) << i;

  double t[9];
  mat_transpose(a, t);
  EXPECT_EQ(t[1], 4.0);
  EXPECT_EQ(t[5], 8.0);
  EXPECT_EQ(t[6], 3.0);

  const double v[3] = {1, -1, 2};
  double out[3];
  mat_vec(a, v, out);
  EXPECT_EQ(out[0], 5.0);
  EXPECT_EQ(out[1], 11.0);
  EXPECT_EQ(out[2], 19.0);

  double sum[3];
  vec_add(v, out, sum);
  EXPECT_EQ(sum[2], 21.0);
}

// Each sum starts from +0, so a row of products that are all -0 sums to +0
// (started from the first product it would stay -0).
TEST(MatrixUtilities, SumsStartFromPositiveZero) {
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double negative_zero[3] = {-0.0, -0.0, -0.0};
  double out[3];
  mat_vec(identity, negative_zero, out);
  for (double e : out) EXPECT_FALSE(std::signbit(e));
  double r[9];
  const double minus_ones[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  const double zeros[9] = {};
  mat_mul(minus_ones, zeros, r);  // every product is -0
  for (double e : r) EXPECT_FALSE(std::signbit(e));
}

using RigidBody = ModelTest;

// Level and at rest with no forces: only gravity, straight down the body z.
TEST_F(RigidBody, AtRestOnlyGravityActs) {
  rigid_body_derivatives(&m.heli);
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m.heli.dcm[i], identity[i]) << i;
  EXPECT_EQ(m.heli.u_dot, 0.0);
  EXPECT_EQ(m.heli.v_dot, 0.0);
  EXPECT_EQ(m.heli.w_dot, 32.17);
  EXPECT_EQ(m.heli.euler_rate_matrix[0], 1.0);
}

// Unit moments at rest give the columns of the inverse inertia:
// J00 4.63, J02 = J20 0.339, J11 3.11 = 1/iyy, J22 2.19 per slug ft^2.
TEST_F(RigidBody, UnitMomentsGiveTheInverseInertia) {
  const struct {
    int axis;
    const char *p_dot, *q_dot, *r_dot;
  } cases[] = {
      {0, "4.63", "0.0", "0.339"},
      {1, "0.0", "3.11", "0.0"},
      {2, "0.339", "0.0", "2.19"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.axis);
    m.heli.moment_x = c.axis == 0 ? 1.0 : 0.0;
    m.heli.moment_y = c.axis == 1 ? 1.0 : 0.0;
    m.heli.moment_z = c.axis == 2 ? 1.0 : 0.0;
    rigid_body_derivatives(&m.heli);
    EXPECT_ROUNDS_TO(m.heli.p_dot, c.p_dot);
    EXPECT_ROUNDS_TO(m.heli.q_dot, c.q_dot);
    EXPECT_ROUNDS_TO(m.heli.r_dot, c.r_dot);
  }
  // The last case is the yawing moment; the pitch axis is uncoupled.
  EXPECT_EQ(m.heli.q_dot, 0.0);
  m.heli.moment_z = 0.0;
  m.heli.moment_y = 1.0;
  rigid_body_derivatives(&m.heli);
  EXPECT_DOUBLE_EQ(m.heli.q_dot, 1.0 / 0.3214);
  EXPECT_EQ(m.heli.p_dot, 0.0);
  EXPECT_EQ(m.heli.r_dot, 0.0);
}

// The derivatives against the written-out equations, for states away from
// rest. Tolerance 1e-12: the written-out forms add in another order, which
// costs a few ulps of values of order 10 to 100.
TEST_F(RigidBody, MatchesTheWrittenOutEquations) {
  const struct {
    double u, v, w, p, q, r, phi, theta, psi, fx, fy, fz, mx, my, mz;
  } cases[] = {
      {20, -3, 1.5, 0.4, -0.2, 0.7, 0.3, -0.2, 1.1, -2, 1, -19, 0.5, -1.2, 0.8},
      {-5, 8, -2, -1.1, 0.6, -0.3, -0.9, 0.6, -4.0, 3, -2, -25, -0.7, 0.3, -1.5},
      {0.5, 0, 0, 2.0, 1.5, -2.5, 2.5, 1.2, 7.5, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.psi);
    HeliState& h = m.heli;
    h.u = c.u, h.v = c.v, h.w = c.w, h.p = c.p, h.q = c.q, h.r = c.r;
    h.phi = c.phi, h.theta = c.theta, h.psi = c.psi;
    h.force_x = c.fx, h.force_y = c.fy, h.force_z = c.fz;
    h.moment_x = c.mx, h.moment_y = c.my, h.moment_z = c.mz;
    rigid_body_derivatives(&h);

    const double g = 32.17, mass = h.mass;
    const double sf = std::sin(c.phi), cf = std::cos(c.phi);
    const double st = std::sin(c.theta), ct = std::cos(c.theta);
    const double sp = std::sin(c.psi), cp = std::cos(c.psi);
    EXPECT_NEAR(h.u_dot, -g * st - (c.q * c.w - c.r * c.v) + c.fx / mass, 1e-12);
    EXPECT_NEAR(h.v_dot, g * sf * ct - (c.r * c.u - c.p * c.w) + c.fy / mass, 1e-12);
    EXPECT_NEAR(h.w_dot, g * cf * ct - (c.p * c.v - c.q * c.u) + c.fz / mass, 1e-12);

    // Euler's equations with the x-z product of inertia.
    const double ixx = h.ixx, iyy = h.iyy, izz = h.izz, ixz = h.ixz;
    const double lx = c.mx + ixz * c.p * c.q - (izz - iyy) * c.q * c.r;
    const double ly = c.my - (ixx - izz) * c.p * c.r - ixz * (c.p * c.p - c.r * c.r);
    const double lz = c.mz - (iyy - ixx) * c.p * c.q - ixz * c.q * c.r;
    const double det = ixx * izz - ixz * ixz;
    EXPECT_NEAR(h.p_dot, (izz * lx + ixz * lz) / det, 1e-12);
    EXPECT_NEAR(h.q_dot, ly / iyy, 1e-12);
    EXPECT_NEAR(h.r_dot, (ixz * lx + ixx * lz) / det, 1e-12);

    EXPECT_NEAR(h.phi_dot, c.p + std::tan(c.theta) * (c.q * sf + c.r * cf), 1e-12);
    EXPECT_NEAR(h.theta_dot, c.q * cf - c.r * sf, 1e-12);
    EXPECT_NEAR(h.psi_dot, (c.q * sf + c.r * cf) / ct, 1e-12);

    // Body to earth: the transposed rows of the direction cosines.
    const double c00 = ct * cp, c01 = ct * sp, c02 = -st;
    const double c10 = sf * st * cp - cf * sp, c11 = sf * st * sp + cf * cp, c12 = sf * ct;
    const double c20 = cf * st * cp + sf * sp, c21 = cf * st * sp - sf * cp, c22 = cf * ct;
    EXPECT_NEAR(h.x_dot, c00 * c.u + c10 * c.v + c20 * c.w, 1e-12);
    EXPECT_NEAR(h.y_dot, c01 * c.u + c11 * c.v + c21 * c.w, 1e-12);
    EXPECT_NEAR(h.z_dot, c02 * c.u + c12 * c.v + c22 * c.w, 1e-12);
  }
}

using ModelStep = ModelTest;

// One step in flight, all holds cleared: the totals are the component sums,
// the derivatives come from the state at entry, the integration is one
// Euler step, and the published vectors copy the results.
TEST_F(ModelStep, SumsIntegratesAndPublishes) {
  for (HoldAxis axis : kHoldAxes) set_hold(model_constants, axis, false);
  HeliState& h = m.heli;
  h.u = 15, h.v = -2, h.w = 1, h.p = 0.2, h.q = -0.1, h.r = 0.3;
  h.phi = 0.1, h.theta = -0.05, h.psi = 0.7, h.x = 5, h.y = -3, h.z = -20;
  m.exchange.controls[0] = 0.15;
  const HeliState entry = h;

  m.step();

  EXPECT_EQ(h.force_x, m.main.force_x + m.wing.force_x + m.body.force_x);
  EXPECT_EQ(h.force_y, m.tail_rotor.force_y + m.main.force_y + m.fin.force_y + m.body.force_y);
  EXPECT_EQ(h.force_z, m.main.force_z + m.body.force_z + m.tail.force_z + m.wing.force_z);
  EXPECT_EQ(h.moment_x, m.main.moment_x + m.body.moment_x + m.fin.moment_x + m.tail_rotor.moment_x);
  EXPECT_EQ(h.moment_y, m.main.moment_y + m.body.moment_y + m.tail.moment_y);
  EXPECT_EQ(h.moment_z, m.main.moment_z + m.fin.moment_z + m.tail_rotor.moment_z);
  EXPECT_EQ(h.total_power, m.wing.power + m.main.power + m.tail_rotor.power + 55.0);

  // The derivatives are those of the entry state with the step's totals.
  HeliState check = entry;
  check.force_x = h.force_x, check.force_y = h.force_y, check.force_z = h.force_z;
  check.moment_x = h.moment_x, check.moment_y = h.moment_y, check.moment_z = h.moment_z;
  rigid_body_derivatives(&check);
  const double dt = 0.055;
  const struct {
    double before, after, rate, rate_check, published, published_rate;
  } rows[] = {
      {entry.u, h.u, h.u_dot, check.u_dot, m.exchange.state[0], m.exchange.state_rates[0]},
      {entry.v, h.v, h.v_dot, check.v_dot, m.exchange.state[1], m.exchange.state_rates[1]},
      {entry.w, h.w, h.w_dot, check.w_dot, m.exchange.state[2], m.exchange.state_rates[2]},
      {entry.p, h.p, h.p_dot, check.p_dot, m.exchange.state[3], m.exchange.state_rates[3]},
      {entry.q, h.q, h.q_dot, check.q_dot, m.exchange.state[4], m.exchange.state_rates[4]},
      {entry.r, h.r, h.r_dot, check.r_dot, m.exchange.state[5], m.exchange.state_rates[5]},
      {entry.x, h.x, h.x_dot, check.x_dot, m.exchange.state[6], m.exchange.state_rates[6]},
      {entry.y, h.y, h.y_dot, check.y_dot, m.exchange.state[7], m.exchange.state_rates[7]},
      {entry.z, h.z, h.z_dot, check.z_dot, m.exchange.state[8], m.exchange.state_rates[8]},
      {entry.phi, h.phi, h.phi_dot, check.phi_dot, m.exchange.state[9], m.exchange.state_rates[9]},
      {entry.theta, h.theta, h.theta_dot, check.theta_dot, m.exchange.state[10],
       m.exchange.state_rates[10]},
      {entry.psi, h.psi, h.psi_dot, check.psi_dot, m.exchange.state[11],
       m.exchange.state_rates[11]},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const auto& row = rows[i];
    EXPECT_EQ(row.rate, row.rate_check);
    EXPECT_EQ(row.after, row.before + row.rate * dt);
    EXPECT_EQ(row.published, row.after);
    EXPECT_EQ(row.published_rate, row.rate);
  }
  EXPECT_EQ(m.exchange.state[12], m.main.a1);
  EXPECT_EQ(m.exchange.state[13], m.main.b1);
  EXPECT_EQ(m.exchange.state_rates[12], m.main.a1_rate);
  EXPECT_EQ(m.exchange.state_rates[13], m.main.b1_rate);

  const double* o = m.exchange.outputs;
  EXPECT_EQ(o[0], h.x);
  EXPECT_EQ(o[2], h.z);
  EXPECT_EQ(o[5], h.psi * 180.0 / 3.141593);
  EXPECT_EQ(o[8], h.z_dot);
  EXPECT_EQ(o[9], h.phi_dot * 180.0 / 3.141593);
  EXPECT_EQ(m.exchange.step_time, 0.055);
}

// Rate damping: p damps the longitudinal cyclic, q the lateral one (each
// by 0.005 per rad/s) and r the tail pitch (0.08); the collective is copied.
TEST_F(ModelStep, RatesDampTheControls) {
  const struct {
    double p, q, r;
    double longitudinal, lateral, tail;
  } cases[] = {
      {2.0, 0.0, 0.0, -0.01, 0.0, 0.0},
      {0.0, 2.0, 0.0, 0.0, -0.01, 0.0},
      {0.0, 0.0, 2.0, 0.0, 0.0, -0.16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p << c.q << c.r);
    m.set_up();
    for (double& control : m.exchange.controls) control = 0.0;
    m.exchange.controls[0] = 0.1;
    m.heli.p = c.p, m.heli.q = c.q, m.heli.r = c.r;
    m.step();
    EXPECT_EQ(m.controls.collective, 0.1);
    EXPECT_DOUBLE_EQ(m.controls.longitudinal_cyclic, c.longitudinal);
    EXPECT_DOUBLE_EQ(m.controls.lateral_cyclic, c.lateral);
    EXPECT_DOUBLE_EQ(m.controls.tail_pitch, c.tail);
  }
}

// The climb power uses the previous step's z_dot: zero right after a reset.
TEST_F(ModelStep, ClimbPowerUsesThePreviousVerticalSpeed) {
  model_constants.hold_w_dot = 0;
  m.heli.w = -4.0;
  m.heli.z = -10.0;
  m.step();
  EXPECT_EQ(m.heli.climb_power, 0.0);
  const double z_dot = m.heli.z_dot;
  ASSERT_NE(z_dot, 0.0);
  m.step();
  EXPECT_EQ(m.heli.climb_power, 19.5 * z_dot);
}

// With the stored holds w and r never change, whatever else happens.
TEST_F(ModelStep, StoredHoldsKeepVerticalSpeedAndYawRate) {
  m.heli.w = -1.5;
  m.heli.r = 0.4;
  m.heli.z = -50.0;
  for (int i = 0; i < 500; ++i) {
    m.exchange.controls[1] = 0.02 * std::sin(i * 0.1);
    m.step();
    ASSERT_EQ(m.heli.w, -1.5) << i;
    ASSERT_EQ(m.heli.r, 0.4) << i;
    ASSERT_EQ(m.heli.w_dot, 0.0);
    ASSERT_EQ(m.heli.r_dot, 0.0);
  }
  EXPECT_NE(m.heli.u, 0.0);  // the free accelerations did act
}

// From the set-up rest state, with the stored holds and the tick's ground
// rule, the helicopter stays at the origin whatever the sticks do.
TEST_F(ModelStep, RestingHelicopterStaysAtTheOrigin) {
  const double controls[][4] = {
      {0.0742, -0.00314, 0.0101, 0.0785},  // initial
      {0.35, 0.0, 0.0, 0.3},               // full collective
      {-0.1, 0.2, -0.2, -0.3},             // stick in the corners
      {0.2, -0.2, 0.2, 0.0},
  };
  for (const auto& set : controls) {
    SCOPED_TRACE(set[0]);
    m.set_up();
    for (int i = 0; i < 200; ++i) {
      std::memcpy(m.exchange.controls, set, sizeof set);
      m.step();
      m.apply_exact_ground_rule();
      ASSERT_EQ(m.heli.x, 0.0) << i;
      ASSERT_EQ(m.heli.y, 0.0) << i;
      ASSERT_EQ(m.heli.z, 0.0) << i;
      ASSERT_EQ(m.heli.w, 0.0) << i;
      ASSERT_EQ(m.heli.psi, 0.0) << i;
    }
  }
}

// Without the vertical hold, more thrust than weight lifts it off: w_dot
// goes negative, the ground rule leaves w alone, and z goes negative.
TEST_F(ModelStep, ClimbsAwayWithoutTheVerticalHold) {
  model_constants.hold_w_dot = 0;
  m.exchange.controls[0] = 0.25;  // well above the ~0.167 rad of hover
  m.step();
  m.apply_exact_ground_rule();
  EXPECT_LT(m.heli.force_z, -19.5);
  EXPECT_LT(m.heli.w_dot, 0.0);
  EXPECT_LT(m.heli.w, 0.0);
  double previous_z = m.heli.z;
  for (int i = 0; i < 40; ++i) {
    m.exchange.controls[0] = 0.25;
    m.step();
    m.apply_exact_ground_rule();
    EXPECT_LT(m.heli.z, previous_z) << i;
    previous_z = m.heli.z;
  }
  EXPECT_LT(m.heli.z, -5.0);
}

// A steady yaw rate winds psi up without bound; nothing wraps it, and the
// published heading grows with it in degrees.
TEST_F(ModelStep, HeadingIsNeverWrapped) {
  model_constants.hold_p_dot = 1;  // keep the body level: psi_dot = r
  model_constants.hold_q_dot = 1;
  model_constants.hold_u_dot = 1;
  model_constants.hold_v_dot = 1;
  m.heli.r = 2.0;
  for (int i = 0; i < 300; ++i) m.step();
  const double expected = 2.0 * 0.055 * 300;  // 33 rad, more than five turns
  EXPECT_NEAR(m.heli.psi, expected, 1e-9);
  EXPECT_EQ(m.exchange.outputs[5], m.heli.psi * 180.0 / 3.141593);
  EXPECT_GT(m.exchange.outputs[5], 1800.0);
}

// Zero induced velocity, no collective and the body held still in
// translation: every step has v_i = w (fuselage and horizontal tail divide
// by zero) and zero airspeed at the wing, while the body rolls, pitches and
// yaws freely. The state must stay finite step after step.
TEST_F(ModelStep, ZeroDivisorStatesStayFinite) {
  model_constants.hold_u_dot = 1;
  model_constants.hold_v_dot = 1;
  model_constants.hold_r_dot = 0;
  m.main.induced_velocity = 0.0;
  m.exchange.controls[0] = 0.0;
  m.wing.z_uu = 0.5;
  m.wing.z_uw = -1.0;
  m.wing.z_stalled = -0.5;
  m.tail.station = -12.0;
  m.tail.waterline = 10.0;
  m.tail.z_uw = -0.5;
  m.tail.z_stalled = -0.3;
  horizontal_tail_derive_constants(&m.heli, &m.tail);
  for (int i = 0; i < 400; ++i) {
    m.step();
    ASSERT_EQ(m.main.induced_velocity, m.heli.w) << i;
    ASSERT_EQ(m.wing.airspeed, 0.0) << i;
    ASSERT_TRUE(all_finite(m)) << "step " << i;
  }
  EXPECT_NE(m.heli.psi, 0.0);  // the rotation was free
  EXPECT_NE(m.heli.q, 0.0);
}

}  // namespace
}  // namespace rcheli::test
