// The windows' fixed-step clock: steps per second of real time at each
// speed, the fraction the picture is drawn at, and a stalled loop that
// drops the time it owes instead of racing.
#include "sim/step_clock.h"

#include <gtest/gtest.h>

#include <limits>

namespace rcheli {
namespace {

constexpr double kStep = 0.055;       // s, the model's dt
constexpr double kWake = 1.0 / 60.0;  // s, a redraw's worth of real time

// Steps flown over `wakes` wakes of kWake each.
int steps_over(StepClock& clock, int wakes, StepSpeed speed) {
  int steps = 0;
  for (int i = 0; i < wakes; ++i) steps += clock.advance(kWake, speed);
  return steps;
}

// One second of real time is 18.18 steps of 55 ms at normal speed: the
// count is its whole part at every speed (never near a whole number, so
// rounding cannot move it).
TEST(StepClock, OneSecondOfRealTimeFliesTheStepsOfItsSpeed) {
  struct Case {
    StepSpeed speed;
    int steps;
  };
  const Case cases[] = {
      {{1, 1}, 18},   // real time
      {{2, 1}, 9},    // half speed, the beginner preset's: 9.09
      {{4, 1}, 4},    // quarter speed: 4.55
      {{1, 2}, 36},   // the replay's fast forward: 36.4
      {{1, 8}, 145},  // 145.5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "slow " << c.speed.slow_motion << " fast " << c.speed.fast_forward);
    StepClock clock(kStep);
    EXPECT_EQ(steps_over(clock, 60, c.speed), c.steps);
    EXPECT_GE(clock.fraction(), 0.0);
    EXPECT_LT(clock.fraction(), 1.0);
  }
}

TEST(StepClock, TheFractionIsTheShareOfTheNextStepOwed) {
  StepClock clock(kStep);
  EXPECT_EQ(clock.advance(0.0275, {}), 0);
  EXPECT_DOUBLE_EQ(clock.fraction(), 0.5);
  EXPECT_EQ(clock.advance(0.0275 / 2, {2, 1}), 0);  // half speed: a quarter step more
  EXPECT_DOUBLE_EQ(clock.fraction(), 0.625);
  EXPECT_EQ(clock.advance(0.0275, {}), 1);
  EXPECT_NEAR(clock.fraction(), 0.125, 1e-12);
  clock.clear();
  EXPECT_EQ(clock.fraction(), 0.0);
  // Time that does not pass owes nothing.
  EXPECT_EQ(clock.advance(-1.0, {}), 0);
  EXPECT_EQ(clock.advance(std::numeric_limits<double>::quiet_NaN(), {}), 0);
  EXPECT_EQ(clock.fraction(), 0.0);
}

// A loop stalled for a second flies a few steps when it wakes, then carries
// on at the normal rate: the 14 steps it could not fly are not made up.
TEST(StepClock, AStalledLoopDropsTheTimeItOwes) {
  for (const StepSpeed speed : {StepSpeed{1, 1}, StepSpeed{1, 8}}) {
    SCOPED_TRACE(speed.fast_forward);
    StepClock clock(kStep);
    const int cap = kMaxStepsPerWake * speed.fast_forward;
    EXPECT_EQ(clock.advance(1.0, speed), cap);
    EXPECT_LT(clock.fraction(), 1.0);
    // The next 0.2 s fly at most that time's worth, plus the step begun.
    const int after = steps_over(clock, 12, speed);
    EXPECT_LE(after, static_cast<int>(0.2 * speed.rate() / kStep) + 1);
  }
}

}  // namespace
}  // namespace rcheli
