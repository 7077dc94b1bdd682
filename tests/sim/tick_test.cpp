// The tick: stick mapping, reset switch, model step, pose and ground rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "model/model.h"
#include "model/record_set.h"
#include "sim/exact_tick.h"
#include "sim/hold_set.h"
#include "sim/pose.h"
#include "tests/sim/stick_frames.h"

namespace rcheli {
namespace {

constexpr double kPi = 3.141593;  // the model's stored pi
constexpr double kDegree = kPi / 180.0;

// The parts of two record sets a step writes, compared bit for bit.
bool same_state(const RecordSet& a, const RecordSet& b) {
  return std::memcmp(&a.heli, &b.heli, sizeof a.heli) == 0 &&
         std::memcmp(&a.main, &b.main, sizeof a.main) == 0 &&
         std::memcmp(&a.tail_rotor, &b.tail_rotor, sizeof a.tail_rotor) == 0 &&
         std::memcmp(&a.exchange, &b.exchange, sizeof a.exchange) == 0;
}

void step_model() {
  model_step(&heli_state, &main_rotor, &fuselage, &wing, &horizontal_tail, &vertical_fin,
             &tail_rotor, &control_inputs, &sim_exchange);
}

class TickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model_setup();
    render_pose = RenderPose{};
  }
};

TEST_F(TickTest, NeutralChannelsCancelTheStickTerms) {
  tick_step(frame_of(550, 500, 450, 500));
  const double* c = sim_exchange.controls;
  // The stored gains and offsets cancel only up to their last digits.
  EXPECT_NEAR(c[1], 0.0, 1e-10);             // longitudinal at 500
  EXPECT_NEAR(c[2], 0.0, 1e-10);             // lateral at 550
  EXPECT_NEAR(c[0], 4.25 * kDegree, 1e-10);  // collective at 450: the fixed 4.25 degrees
  EXPECT_NEAR(c[3], 0.65 * c[0], 1e-10);     // tail at 500: the collective mix alone
  EXPECT_EQ(c[0], ((450.0 * 0.057295827908 + -25.7831225589) + 4.25) * kPi *
                      0.005555555555555556);  // formed in the written order
}

TEST_F(TickTest, ChannelDirections) {
  struct Case {
    int channel;
    int control;  // index in controls
    double sign;  // +1 when a larger count gives a larger angle
  };
  // Channel 3's own term falls with the count: compare tail minus the mix.
  for (const Case& k : {Case{0, 2, -1.0}, Case{1, 1, +1.0}, Case{2, 0, +1.0}, Case{3, 3, -1.0}}) {
    int low[4] = {550, 500, 450, 500};
    int high[4] = {550, 500, 450, 500};
    low[k.channel] -= 100;
    high[k.channel] += 100;
    auto control_after = [&](const int* ch) {
      model_setup();
      tick_step(frame_of(ch[0], ch[1], ch[2], ch[3]));
      const double* c = sim_exchange.controls;
      return k.control == 3 ? c[3] - 0.65 * c[0] : c[k.control];
    };
    const double lo = control_after(low);
    const double hi = control_after(high);
    EXPECT_GT(k.sign * (hi - lo), 0.0) << "channel " << k.channel;
    // 100 counts at the stored gains, in radians.
    const double gains[4] = {-0.071619784886, 0.071619784886, 0.057295827908, -0.0954930465144};
    EXPECT_NEAR(hi - lo, 200.0 * gains[k.channel] * kDegree, 1e-9) << "channel " << k.channel;
  }
}

TEST_F(TickTest, ResetSwitchIsBitZero) {
  // Reference: a reset tick from the rest state, with other sticks. A reset
  // tick flies on the initial controls, whatever the state and sticks.
  model_setup();
  tick_step(frame_of(100, 900, 200, 800, 0x01));
  const RecordSet reset_then_step = RecordSet::of_globals();

  for (int switches : {0x01, 0xFF, 0xFE, 0x00}) {
    model_setup();
    heli_state.z = -20.0;  // in the air, moving, turned: far from the rest state
    heli_state.u = 12.0;
    heli_state.psi = 1.0;
    main_rotor.induced_velocity = 3.0;
    tick_step(frame_of(650, 420, 560, 380, switches));
    const bool reset = switches & 1;
    EXPECT_EQ(same_state(RecordSet::of_globals(), reset_then_step), reset)
        << "switches " << switches;
    if (reset) {
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sim_exchange.controls[i], sim_exchange.initial_controls[i]);
    }
  }
}

TEST_F(TickTest, GroundRuleClearsExactlyTheListedFields) {
  // A body just under the ground, moving and turning in every axis.
  auto set_moving_state = [] {
    model_setup();
    HeliState& s = heli_state;
    s.z = 0.05;
    s.u = 3.0, s.v = -2.0, s.w = 1.5;
    s.p = 0.2, s.q = -0.1, s.r = 0.3;
    s.phi = 0.1, s.theta = -0.05, s.psi = 2.0;
    sim_exchange.controls[0] = 0.1;
  };
  set_moving_state();
  // What the step alone makes of it, with the sticks the tick will set.
  tick_step(frame_of(600, 520, 480, 470));
  const double* tick_controls = sim_exchange.controls;
  double controls[4];
  std::memcpy(controls, tick_controls, sizeof controls);

  set_moving_state();
  std::memcpy(sim_exchange.controls, controls, sizeof controls);
  step_model();
  const HeliState stepped = heli_state;
  const SimExchange stepped_exchange = sim_exchange;
  ASSERT_GT(stepped.z, 0.0);  // the step ends just under the ground

  set_moving_state();
  tick_step(frame_of(600, 520, 480, 470));
  const HeliState& s = heli_state;
  for (double cleared : {s.z, s.u, s.v, s.u_dot, s.v_dot, s.p, s.q, s.r, s.p_dot, s.q_dot, s.r_dot,
                         s.x_dot, s.y_dot, s.phi, s.theta}) {
    EXPECT_EQ(cleared, 0.0);
  }
  // Left as the step made them.
  EXPECT_EQ(s.w, stepped.w);
  EXPECT_EQ(s.w_dot, stepped.w_dot);
  EXPECT_EQ(s.z_dot, stepped.z_dot);
  EXPECT_EQ(s.psi, stepped.psi);
  EXPECT_EQ(s.x, stepped.x);
  EXPECT_EQ(std::memcmp(&sim_exchange, &stepped_exchange, sizeof sim_exchange), 0);
  // The pose keeps this step's attitude; the height is the ground's.
  EXPECT_EQ(render_pose.phi, stepped.phi);
  EXPECT_EQ(render_pose.theta, stepped.theta);
  EXPECT_EQ(render_pose.psi, stepped.psi);
  EXPECT_EQ(render_pose.x, stepped.x);
  EXPECT_EQ(render_pose.y, stepped.y);
  EXPECT_EQ(render_pose.z, 0.0);
}

TEST_F(TickTest, AboveTheGroundNothingIsCleared) {
  heli_state.z = -10.0;
  heli_state.u = 5.0;
  heli_state.p = 0.1;
  tick_step(frame_of(550, 500, 450, 500));
  EXPECT_LT(heli_state.z, 0.0);
  EXPECT_EQ(render_pose.z, heli_state.z);
  EXPECT_NE(heli_state.u, 0.0);
  EXPECT_NE(heli_state.p, 0.0);
}

TEST_F(TickTest, RestingHelicopterStaysAtTheOriginWhateverTheSticks) {
  // The built-in holds keep w and r at zero, so the ground rule holds it.
  for (int i = 0; i < 200; ++i) {
    tick_step(frame_of(i % 2 ? 900 : 100, i % 3 ? 100 : 900, 1000, i % 5 ? 0 : 1000));
  }
  EXPECT_EQ(heli_state.x, 0.0);
  EXPECT_EQ(heli_state.y, 0.0);
  EXPECT_EQ(heli_state.z, 0.0);
  EXPECT_EQ(render_pose.z, 0.0);
}

// The replay of an exact flight draws toward the pose the next tick will
// have: it is the one that tick leaves in render_pose, to the bit, on the
// ground (rolled and pitched, before the ground rule levels them), in a
// climb and when it sinks back (the ground rule's z = 0), with no holds.
TEST_F(TickTest, TheNextPoseIsTheOneTheNextTickLeaves) {
  struct NoHolds {
    NoHolds() { apply_holds(Holds{}); }
    ~NoHolds() { apply_holds(built_in_holds()); }
  } no_holds;
  const StickFrame legs[] = {frame_of(700, 300, 450, 650), frame_of(550, 500, 700, 500),
                             frame_of(550, 500, 300, 500)};
  double highest = 0.0;
  for (const StickFrame& frame : legs) {
    for (int i = 0; i < 60; ++i) {
      const RenderPose next = exact_next_pose();
      tick_step(frame);
      ASSERT_EQ(std::memcmp(&next, &render_pose, sizeof next), 0) << "tick " << i;
      highest = std::fmin(highest, render_pose.z);
    }
  }
  EXPECT_LT(highest, -1.0);       // it climbed
  EXPECT_EQ(render_pose.z, 0.0);  // and came down
}

TEST(TickPeriod, IsTheTimeStepInWholeMilliseconds) {
  EXPECT_EQ(tick_period_ms(), 55);
}

}  // namespace
}  // namespace rcheli
