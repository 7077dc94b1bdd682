// The hold flags by axis: each axis reads and writes its own flag, and a
// held axis's acceleration is zero after a step.
#include "tests/model/model_fixture.h"

namespace rcheli::test {
namespace {

// The record's flag of each axis, in kHoldAxes' order.
std::int32_t ModelConstants::*const kFlags[] = {
    &ModelConstants::hold_u_dot, &ModelConstants::hold_v_dot, &ModelConstants::hold_w_dot,
    &ModelConstants::hold_p_dot, &ModelConstants::hold_q_dot, &ModelConstants::hold_r_dot,
};

TEST(Holds, EachAxisSetsAndReadsItsOwnFlag) {
  for (std::size_t i = 0; i < kHoldAxes.size(); ++i) {
    SCOPED_TRACE(i);
    ModelConstants k{};
    for (HoldAxis axis : kHoldAxes) set_hold(k, axis, false);
    set_hold(k, kHoldAxes[i], true);
    for (std::size_t j = 0; j < kHoldAxes.size(); ++j) {
      EXPECT_EQ(k.*kFlags[j], i == j ? 1 : 0) << j;
      EXPECT_EQ(hold(k, kHoldAxes[j]), i == j) << j;
    }
    set_hold(k, kHoldAxes[i], false);
    EXPECT_EQ(k.*kFlags[i], 0);
  }
}

TEST(Holds, AnyNonZeroFlagHolds) {
  ModelConstants k{};
  k.hold_q_dot = -7;
  EXPECT_TRUE(hold(k, HoldAxis::q));
}

TEST(Holds, BuiltInHoldsAreTheStoredFlags) {
  constexpr ModelConstants k{};
  static_assert(hold(k, HoldAxis::w) && hold(k, HoldAxis::r));
  for (std::size_t j = 0; j < kHoldAxes.size(); ++j) {
    EXPECT_EQ(hold(k, kHoldAxes[j]), k.*kFlags[j] != 0) << j;
  }
}

using HoldStep = ModelTest;

// In flight, moving and turning in every axis: the one held axis's
// acceleration is zero after the step, the other five are not.
TEST_F(HoldStep, HeldAxisHasNoAcceleration) {
  for (std::size_t i = 0; i < kHoldAxes.size(); ++i) {
    SCOPED_TRACE(i);
    m.set_up();
    for (HoldAxis axis : kHoldAxes) set_hold(model_constants, axis, false);
    set_hold(model_constants, kHoldAxes[i], true);
    HeliState& h = m.heli;
    h.u = 15, h.v = -2, h.w = 1, h.p = 0.2, h.q = -0.1, h.r = 0.3;
    h.phi = 0.1, h.theta = -0.05, h.z = -20;
    m.step();
    const double rates[] = {h.u_dot, h.v_dot, h.w_dot, h.p_dot, h.q_dot, h.r_dot};
    for (std::size_t j = 0; j < kHoldAxes.size(); ++j) {
      if (i == j) {
        EXPECT_EQ(rates[j], 0.0) << j;
      } else {
        EXPECT_NE(rates[j], 0.0) << j;
      }
    }
  }
}

}  // namespace
}  // namespace rcheli::test
