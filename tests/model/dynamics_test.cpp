// The step: matrix utilities, the rigid-body equations, holds, integration
// and publication, and the model's behaviour over many steps.
#include <cstddef>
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

// --- in moving air ---------------------------------------------------------

using MovingAir = ModelTest;

// Hover trim of the sticks 549, 500, 544, 514 as the tick maps them, rad.
constexpr double kHoverControls[kControlCount] = {0.1681765911458078, 0.0, 0.0012500011954084259,
                                                  0.085981428629795173};

// Wing and horizontal tail with areas, the tail in the main rotor's wake,
// so that every component has a force to compare.
void give_surfaces(Model& m) {
  m.wing.z_uw = -0.1;
  m.wing.z_stalled = -0.05;
  m.tail.station = -30.0;
  m.tail.waterline = 10.0;
  m.tail.z_uw = -0.1;
  m.tail.z_uu = -0.02;
  m.tail.z_stalled = -0.05;
  horizontal_tail_derive_constants(&m.heli, &m.tail);
}

template <class Record>
bool same_bytes(const Record& a, const Record& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Galilean invariance: hovering in a wind of 22 ft/s (15 mph) is, to the
// air, flying at 22 ft/s through still air, so the first step's
// aerodynamics are the same to the bit. The air-relative velocities are
// bitwise equal at the level attitude, so any difference is a component
// that still reads the inertial velocity.
TEST_F(MovingAir, HoverInWindIsFlightThroughStillAir) {
  constexpr double kW = 22.0;
  const struct {
    const char* from;
    double air[3];          // the wind, earth axes, ft/s
    double u, v, w;         // the still-air flight, ft/s
    double previous_z_dot;  // of the still-air flight, ft/s
  } cases[] = {
      {"ahead", {-kW, 0.0, 0.0}, kW, 0.0, 0.0, 0.0},
      {"the right", {0.0, -kW, 0.0}, 0.0, kW, 0.0, 0.0},
      {"behind", {kW, 0.0, 0.0}, -kW, 0.0, 0.0, 0.0},
      {"below", {0.0, 0.0, -5.0}, 0.0, 0.0, 5.0, 5.0},  // an updraft: a descent through the air
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    Model windy;
    Model still;
    for (Model* model : {&windy, &still}) {
      model->set_up();
      give_surfaces(*model);
      std::memcpy(model->exchange.controls, kHoverControls, sizeof kHoverControls);
      model->heli.z = -20.0;
    }
    std::memcpy(windy.exchange.air_velocity, c.air, sizeof c.air);
    still.heli.u = c.u, still.heli.v = c.v, still.heli.w = c.w;
    still.heli.z_dot = c.previous_z_dot;
    windy.step();
    still.step();

    EXPECT_TRUE(same_bytes(windy.heli.air, still.heli.air));
    EXPECT_TRUE(same_bytes(windy.controls, still.controls));
    EXPECT_TRUE(same_bytes(windy.main, still.main));
    EXPECT_TRUE(same_bytes(windy.body, still.body));
    EXPECT_TRUE(same_bytes(windy.wing, still.wing));
    EXPECT_TRUE(same_bytes(windy.tail, still.tail));
    EXPECT_TRUE(same_bytes(windy.fin, still.fin));
    EXPECT_TRUE(same_bytes(windy.tail_rotor, still.tail_rotor));
    const double totals[][2] = {
        {windy.heli.force_x, still.heli.force_x},
        {windy.heli.force_y, still.heli.force_y},
        {windy.heli.force_z, still.heli.force_z},
        {windy.heli.moment_x, still.heli.moment_x},
        {windy.heli.moment_y, still.heli.moment_y},
        {windy.heli.moment_z, still.heli.moment_z},
        {windy.heli.total_power, still.heli.total_power},
        {windy.heli.climb_power, still.heli.climb_power},
    };
    for (const auto& t : totals) EXPECT_TRUE(same_bytes(t[0], t[1])) << t[0] << " " << t[1];
    // The rigid body moves the inertial velocity: the windy one is still at rest.
    EXPECT_EQ(windy.heli.x_dot, 0.0);
    EXPECT_EQ(still.heli.x_dot, c.u);
  }
}

// Away from the level attitude the air's earth velocity is turned into body
// axes by the earth-to-body dcm: turned back, the air-relative velocity is
// the inertial earth velocity less the wind. 1e-12: a few ulps of 20 ft/s
// after two turns; a transposed or mis-signed turn is off by feet a second.
TEST_F(MovingAir, TheWindIsTurnedIntoBodyAxes) {
  HeliState& h = m.heli;
  h.u = 5.0, h.v = -2.0, h.w = 1.0;
  h.phi = 0.3, h.theta = -0.2, h.psi = 1.1;
  h.z = -20.0;
  h.z_dot = 0.7;  // of the step before, ft/s
  const double air[3] = {-12.0, 7.0, -1.5};
  std::memcpy(m.exchange.air_velocity, air, sizeof air);
  HeliState entry = h;
  rigid_body_derivatives(&entry);  // its x_dot, y_dot, z_dot: the entry's earth velocity

  m.step();

  const double relative[3] = {h.air.u, h.air.v, h.air.w};
  double body_to_earth[9];
  mat_transpose(entry.dcm, body_to_earth);
  double earth[3];
  mat_vec(body_to_earth, relative, earth);
  EXPECT_NEAR(earth[0], entry.x_dot - air[0], 1e-12);
  EXPECT_NEAR(earth[1], entry.y_dot - air[1], 1e-12);
  EXPECT_NEAR(earth[2], entry.z_dot - air[2], 1e-12);
  EXPECT_EQ(h.air.z_dot, 0.7 - -1.5);  // the climb power's: last step's z_dot through the air
  EXPECT_EQ(h.climb_power, 19.5 * (0.7 - -1.5));
}

// Still air given with either sign of zero: the step copies the body's own
// motion, so a -0.0 velocity stays -0.0 and both steps give the same bytes.
TEST_F(MovingAir, StillAirOfEitherZeroKeepsTheBits) {
  Model positive;
  Model negative;
  for (Model* model : {&positive, &negative}) {
    model->set_up();
    model->heli.z = -20.0;
    model->heli.u = -0.0;
    model->heli.z_dot = -0.0;
  }
  for (double& e : negative.exchange.air_velocity) e = -0.0;
  const AirRelative entry = still_air(negative.heli);
  positive.step();
  negative.step();
  EXPECT_TRUE(same_bytes(negative.heli.air, entry));
  EXPECT_TRUE(std::signbit(negative.heli.air.z_dot));
  EXPECT_TRUE(same_bytes(positive.heli, negative.heli));
  EXPECT_TRUE(same_bytes(positive.main, negative.main));
  EXPECT_TRUE(same_bytes(positive.tail_rotor, negative.tail_rotor));
  // Every byte before the input that differs.
  EXPECT_EQ(
      std::memcmp(&positive.exchange, &negative.exchange, offsetof(SimExchange, air_velocity)), 0);
}

// Left alone in a hover at the trim sticks, with the model's own holds (w
// and r, so height and heading keep), the helicopter goes with the air: the
// rotor blows back from the relative wind, the body tilts away and the
// thrust carries it downwind, swinging about the air's speed. Measured
// against the same flight in still air (which wanders a little by itself):
// 8 directions by 5, 10 and 15 mph, 20 s each. Seen: 0.95 to 1.09 W as the
// mean drift speed, cross-wind under 6 % of the drift, downwind at every
// step from 1 s on. In the first second a wind from the right sets the tail
// rotor's side force against the drift (its response to sideslip has the
// wrong sign) by a few hundredths of a foot.
TEST_F(MovingAir, LeftAloneItDriftsDownwindAtTheWindSpeed) {
  constexpr int kSteps = 364;  // 20 s
  constexpr double kDt = 0.055;
  for (double mph : {5.0, 10.0, 15.0}) {
    const double wind = mph * 5280.0 / 3600.0;  // ft/s
    for (int eighth = 0; eighth < 8; ++eighth) {
      const double from = eighth * 0.7853981633974483;  // rad from ahead, clockwise seen from above
      const double downwind[2] = {-std::cos(from), -std::sin(from)};
      SCOPED_TRACE(testing::Message() << mph << " mph from " << eighth * 45 << " deg");
      Model windy;
      Model still;
      for (Model* model : {&windy, &still}) {
        model->set_up();
        model->heli.z = -20.0;
      }
      windy.exchange.air_velocity[0] = wind * downwind[0];
      windy.exchange.air_velocity[1] = wind * downwind[1];
      double along = 0.0, across = 0.0;
      for (int i = 1; i <= kSteps; ++i) {
        for (Model* model : {&windy, &still}) {
          std::memcpy(model->exchange.controls, kHoverControls, sizeof kHoverControls);
          model->step();
        }
        const double dx = windy.heli.x - still.heli.x;
        const double dy = windy.heli.y - still.heli.y;
        along = dx * downwind[0] + dy * downwind[1];
        across = dy * downwind[0] - dx * downwind[1];
        ASSERT_GT(along, -0.1) << "upwind at step " << i;
        if (i * kDt >= 1.0) {
          ASSERT_GT(along, 0.0) << "upwind at step " << i;
        }
      }
      ASSERT_TRUE(all_finite(windy));
      EXPECT_NEAR(along / (kSteps * kDt), wind, 0.15 * wind);
      EXPECT_LT(std::fabs(across), 0.1 * along);
    }
  }
}

}  // namespace
}  // namespace rcheli::test
