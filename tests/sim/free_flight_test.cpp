// Free flight: ground contact, crashes, the pose between steps, and a
// feedback pilot flying the tick in closed loop.
#include "sim/free_flight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "model/model.h"
#include "tests/sim/pilot.h"
#include "tests/sim/stick_frames.h"

namespace rcheli {
namespace {

constexpr double kDegree = 3.141593 / 180.0;

const StickFrame kIdle = frame_of(549, 500, 450, 514);   // collective down
const StickFrame kHover = frame_of(549, 500, 544, 514);  // about the hover trim

testing::PilotView view_of(const HeliState& s) {
  return {s.u, s.v, s.w, s.p, s.q, s.r, s.x, s.y, s.z, s.phi, s.theta, s.psi};
}

bool pose_finite(const RenderPose& p) {
  return std::isfinite(p.phi) && std::isfinite(p.theta) && std::isfinite(p.psi) &&
         std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

class FreeFlightTest : public ::testing::Test {
 protected:
  void SetUp() override { free_flight_begin(options_, &state_); }
  void TearDown() override { apply_holds(built_in_holds()); }
  void fly(const StickFrame& f, int ticks = 1) {
    for (int i = 0; i < ticks; ++i) free_flight_tick(options_, f, false, &state_);
  }
  // Puts the helicopter in the air just above the ground, moving as given.
  void airborne(double z, double u, double w, double phi = 0.0) {
    heli_state.z = z;
    heli_state.u = u;
    heli_state.w = w;
    heli_state.phi = phi;
    state_.phase = FlightPhase::airborne;
  }
  FreeFlightOptions options_;
  FreeFlightState state_;
};

TEST_F(FreeFlightTest, StartsOnTheGroundWithNoHolds) {
  EXPECT_EQ(state_.phase, FlightPhase::on_ground);
  EXPECT_EQ(model_constants.hold_w_dot, 0);
  EXPECT_EQ(model_constants.hold_r_dot, 0);
  EXPECT_EQ(heli_state.z, 0.0);
}

// Idling builds no hidden sink rate, so the helicopter leaves the ground on
// the step whose thrust first exceeds its weight, or the one after it (the
// step that gains the upward speed moves it only on the next).
TEST_F(FreeFlightTest, IdlesThirtySecondsThenLiftsOffWithinOneTickOfEnoughThrust) {
  const int idle_ticks = static_cast<int>(30.0 / 0.055);
  for (int i = 0; i < idle_ticks; ++i) {
    fly(kIdle);
    ASSERT_EQ(heli_state.z, 0.0) << "tick " << i;
    ASSERT_LE(heli_state.w, 0.0) << "tick " << i;
    ASSERT_EQ(state_.phase, FlightPhase::on_ground);
  }
  int enough_thrust = -1, lift_off = -1;
  for (int tick = 0, collective = 450; tick < 400 && lift_off < 0; ++tick, ++collective) {
    StickFrame f = kIdle;
    f.channel[2] = collective;
    fly(f);
    if (enough_thrust < 0 && heli_state.w_dot < 0.0) enough_thrust = tick;
    if (heli_state.z < 0.0) lift_off = tick;
  }
  ASSERT_GE(enough_thrust, 0);
  ASSERT_GE(lift_off, 0);
  EXPECT_GE(lift_off, enough_thrust);
  EXPECT_LE(lift_off, enough_thrust + 1);
}

TEST_F(FreeFlightTest, OnTheSkidsItNeitherTurnsNorSlidesWhateverTheSticks) {
  fly(frame_of(0, 1000, 470, 1000), 200);  // cyclic and tail stick hard over, collective low
  EXPECT_EQ(state_.phase, FlightPhase::on_ground);
  EXPECT_EQ(heli_state.psi, 0.0);
  EXPECT_EQ(heli_state.r, 0.0);
  EXPECT_EQ(heli_state.x, 0.0);
  EXPECT_EQ(heli_state.y, 0.0);
  EXPECT_EQ(heli_state.phi, 0.0);
  EXPECT_EQ(heli_state.theta, 0.0);
}

struct TouchdownCase {
  const char* name;
  double z, u, w, phi;  // ft, ft/s, ft/s, rad at the start, above the ground
  CrashCause cause;     // none: a landing that settles
  const char* reason;   // start of the crash reason
};

TEST_F(FreeFlightTest, TouchdownsAgainstTheCrashLimits) {
  const TouchdownCase cases[] = {
      {"soft landing", -0.3, 0.0, 2.0, 0.0, CrashCause::none, ""},
      {"slow, slightly banked", -0.3, 2.0, 1.0, 5 * kDegree, CrashCause::none, ""},
      {"hard landing", -0.5, 0.0, 15.0, 0.0, CrashCause::sink_rate, "touched down at"},
      {"tip-over", -0.3, 0.0, 2.0, 40 * kDegree, CrashCause::tilt, "touched down tilted"},
      {"upside down", -0.3, 0.0, -2.0, 180 * kDegree, CrashCause::tilt, "touched down tilted"},
      {"sliding in", -0.3, 20.0, 2.0, 0.0, CrashCause::ground_speed, "touched down moving"},
  };
  for (const TouchdownCase& c : cases) {
    SCOPED_TRACE(c.name);
    free_flight_begin(options_, &state_);
    airborne(c.z, c.u, c.w, c.phi);
    for (int i = 0; i < 40 && state_.phase == FlightPhase::airborne; ++i) fly(kHover);
    EXPECT_EQ(state_.crash.cause, c.cause) << crash_reason(state_.crash);
    EXPECT_EQ(crash_reason(state_.crash).rfind(c.reason, 0), 0u) << crash_reason(state_.crash);
    EXPECT_GE(state_.current.z, 0.0);  // never drawn under the ground
    EXPECT_LE(state_.current.z, 0.0);
    if (c.cause == CrashCause::none) {
      // It settles and stays: no bounce, no sinking, level.
      fly(kIdle, 100);
      EXPECT_EQ(state_.phase, FlightPhase::on_ground);
      EXPECT_EQ(heli_state.z, 0.0);
      EXPECT_EQ(heli_state.phi, 0.0);
    }
  }
}

TEST_F(FreeFlightTest, AWreckStandsStillUntilTheResetSwitchOrKey) {
  airborne(-0.5, 0.0, 15.0);
  fly(kHover, 5);
  ASSERT_EQ(state_.phase, FlightPhase::crashed);
  const RenderPose wreck = state_.current;
  const double x = heli_state.x;
  fly(frame_of(0, 0, 1000, 0), 50);  // sticks do nothing to a wreck
  EXPECT_EQ(heli_state.x, x);
  EXPECT_EQ(state_.current.phi, wreck.phi);
  EXPECT_EQ(state_.ticks, 55u);  // time goes on
  // The switch starts again from the initial conditions.
  fly(frame_of(549, 500, 450, 514, 0x01));
  EXPECT_EQ(state_.phase, FlightPhase::on_ground);
  EXPECT_EQ(state_.crash.cause, CrashCause::none);
  EXPECT_EQ(crash_reason(state_.crash), "");
  // And so does the reset key.
  airborne(-0.5, 0.0, 15.0);
  fly(kHover, 5);
  ASSERT_EQ(state_.phase, FlightPhase::crashed);
  free_flight_tick(options_, kIdle, true, &state_);
  EXPECT_EQ(state_.phase, FlightPhase::on_ground);
  EXPECT_EQ(heli_state.z, 0.0);
}

// A reset, by the switch or the key, starts everything again from the
// start: the aids take their references afresh (an altitude help that
// kept the old held height would climb back to it, a gyro the old
// heading), and the pose jumps there, every coordinate at once, with
// nothing to draw between the old pose and the new.
TEST_F(FreeFlightTest, AResetStartsTheAidsAfreshAndJumpsToTheStartPose) {
  options_.aids = beginner();
  for (const bool by_key : {false, true}) {
    SCOPED_TRACE(by_key ? "the reset key" : "the reset switch");
    free_flight_begin(options_, &state_);
    const RenderPose start = state_.current;
    fly(frame_of(600, 560, 600, 600), 150);  // climbing, rolling away and turning
    fly(frame_of(549, 500, 450, 500), 20);   // mid sticks: the aids hold what there is
    ASSERT_EQ(state_.phase, FlightPhase::airborne);
    const RenderPose away = state_.current;
    ASSERT_GT(std::fabs(away.z), 3.0);
    ASSERT_GT(std::hypot(away.x - start.x, away.y - start.y), 1.0);
    ASSERT_GT(std::fabs(away.psi - start.psi), 5 * kDegree);
    ASSERT_TRUE(state_.aids.altitude_engaged && state_.aids.gyro_engaged);

    free_flight_tick(options_, frame_of(549, 500, 450, 500, by_key ? 0 : 0x01), by_key, &state_);
    const AidState fresh;
    EXPECT_EQ(state_.aids.gyro_engaged, fresh.gyro_engaged);
    EXPECT_EQ(state_.aids.held_heading, fresh.held_heading);
    EXPECT_EQ(state_.aids.heading_integral, fresh.heading_integral);
    EXPECT_EQ(state_.aids.level_engaged, fresh.level_engaged);
    EXPECT_EQ(state_.aids.roll_integral, fresh.roll_integral);
    EXPECT_EQ(state_.aids.pitch_integral, fresh.pitch_integral);
    EXPECT_EQ(state_.aids.altitude_engaged, fresh.altitude_engaged);
    EXPECT_EQ(state_.aids.held_z, fresh.held_z);
    EXPECT_EQ(state_.aids.collective_integral, fresh.collective_integral);
    const RenderPose next = free_flight_next_pose(options_, state_);
    for (const RenderPose& p :
         {state_.current, next, interpolated_pose(state_.current, next, 0.5)}) {
      EXPECT_EQ(p.x, start.x);
      EXPECT_EQ(p.y, start.y);
      EXPECT_EQ(p.z, start.z);
      EXPECT_EQ(p.phi, start.phi);
      EXPECT_EQ(p.theta, start.theta);
      EXPECT_EQ(p.psi, start.psi);
    }
    // Mid sticks hold the height and heading the aids find now: the ground,
    // the start's heading (the old ones would take it back up and round).
    double highest = 0.0;
    for (int i = 0; i < 60; ++i) {
      fly(frame_of(549, 500, 450, 500));
      highest = std::fmax(highest, -heli_state.z);
    }
    EXPECT_LT(highest, 0.5);
    EXPECT_LT(std::fabs(heli_state.psi - start.psi), 1 * kDegree);
    EXPECT_EQ(state_.phase, FlightPhase::on_ground);
    EXPECT_EQ(heli_state.z, 0.0);
  }
}

// On the skids the climb rate is the body's w, as a level attitude makes
// it: on the touchdown tick, every tick at rest, and the lift-off tick.
TEST_F(FreeFlightTest, OnTheGroundTheClimbRateIsTheBodysW) {
  airborne(-0.3, 0.0, 2.0);  // a soft landing
  int touchdown = -1;
  for (int i = 0; i < 40 && touchdown < 0; ++i) {
    fly(kHover);
    if (state_.phase == FlightPhase::on_ground) touchdown = i;
  }
  ASSERT_GE(touchdown, 0) << crash_reason(state_.crash);
  EXPECT_EQ(heli_state.z_dot, heli_state.w) << "on the touchdown tick";
  for (int i = 0; i < 20; ++i) {
    fly(kIdle);
    EXPECT_EQ(heli_state.z_dot, heli_state.w) << "at rest, tick " << i;
  }
  int lift_off = -1;
  for (int tick = 0, collective = 450; tick < 400 && lift_off < 0; ++tick, ++collective) {
    StickFrame f = kIdle;
    f.channel[2] = collective;
    fly(f);
    ASSERT_EQ(heli_state.z_dot, heli_state.w) << "on the ground, tick " << tick;
    if (state_.phase == FlightPhase::airborne) lift_off = tick;
  }
  ASSERT_GE(lift_off, 0);
  EXPECT_LT(heli_state.w, 0.0);  // leaving: upward
}

TEST_F(FreeFlightTest, ANonFiniteStateIsACrashAndThePoseStaysFinite) {
  airborne(-10.0, 5.0, 0.0);
  fly(kHover, 3);
  const RenderPose before = state_.current;
  heli_state.w = std::numeric_limits<double>::quiet_NaN();
  fly(kHover);
  EXPECT_EQ(state_.phase, FlightPhase::crashed);
  EXPECT_EQ(state_.crash.cause, CrashCause::non_finite);
  EXPECT_FALSE(crash_reason(state_.crash).empty());
  EXPECT_TRUE(pose_finite(state_.current));
  EXPECT_EQ(state_.current.x, before.x);
  const RenderPose next = free_flight_next_pose(options_, state_);
  for (double f : {0.0, 0.5, 1.0, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_TRUE(pose_finite(interpolated_pose(state_.current, next, f)));
  }
  fly(kIdle, 1);  // still crashed, nothing stepped on the broken state
  EXPECT_TRUE(pose_finite(state_.current));
}

bool same_bits(const RenderPose& a, const RenderPose& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(InterpolatedPoseTest, BlendsTwoPosesExactlyToTheirEndsAndClampsTheFraction) {
  const RenderPose from{0.0, 0.1, 6.0, 1.0, 2.0, -3.0};
  const RenderPose to{0.2, 0.3, 6.4, 3.0, 2.0, 0.1};
  const RenderPose half = interpolated_pose(from, to, 0.5);
  EXPECT_DOUBLE_EQ(half.phi, 0.1);
  EXPECT_DOUBLE_EQ(half.psi, 6.2);
  EXPECT_DOUBLE_EQ(half.x, 2.0);
  EXPECT_DOUBLE_EQ(half.z, -1.45);
  // The ends to the bit, where -3 + (0.1 - -3) * 1 would miss 0.1 by six ulps.
  EXPECT_TRUE(same_bits(interpolated_pose(from, to, 1.0), to));
  EXPECT_TRUE(same_bits(interpolated_pose(from, to, 0.0), from));
  EXPECT_TRUE(same_bits(interpolated_pose(from, to, -1.0), from));
  EXPECT_TRUE(same_bits(interpolated_pose(from, to, 2.0), to));
  EXPECT_TRUE(
      same_bits(interpolated_pose(from, to, std::numeric_limits<double>::quiet_NaN()), from));
}

// The windows draw from the last step's pose toward the next step's, so
// that the helicopter moves on the first redraw after the step that flew a
// stick. That next pose, worked out from the state a tick leaves, is the
// pose the next tick then has, to the bit: resting and lifting off (the
// ground's contact decides it), banking in the air, landing hard (the
// crash rule decides it: the wreck), after a reset and its first ticks.
// Only the reset tick itself jumps.
TEST_F(FreeFlightTest, TheNextPoseIsThePoseTheNextTickHasToTheBit) {
  struct Leg {
    const char* name;
    StickFrame frame;
    int ticks;
    bool reset_key = false;
  };
  const Leg legs[] = {
      {"resting", kIdle, 10},
      {"lift-off", frame_of(549, 500, 600, 514), 40},
      {"bank", frame_of(650, 500, 560, 514), 20},
      {"reset", kIdle, 1, true},
      {"after the reset", frame_of(549, 500, 600, 514), 10},
  };
  const RenderPose start = state_.current;
  int checked = 0;
  for (const Leg& leg : legs) {
    SCOPED_TRACE(leg.name);
    for (int i = 0; i < leg.ticks; ++i) {
      const RenderPose next = free_flight_next_pose(options_, state_);
      free_flight_tick(options_, leg.frame, leg.reset_key, &state_);
      if (leg.reset_key) {
        EXPECT_TRUE(same_bits(state_.current, start));  // a reset jumps to the start
        continue;
      }
      ASSERT_TRUE(same_bits(state_.current, next)) << "tick " << i;
      ++checked;
    }
    if (std::string(leg.name) == "lift-off") {
      EXPECT_LT(state_.current.z, -1.0);
    } else if (std::string(leg.name) == "bank") {
      EXPECT_GT(std::fabs(state_.current.phi), 5 * kDegree);
    }
  }
  EXPECT_EQ(checked, 80);
  // A hard landing: the next pose is the wreck's, and the wreck stays.
  airborne(-0.5, 0.0, 15.0);
  for (int i = 0; i < 5 && state_.phase != FlightPhase::crashed; ++i) {
    const RenderPose next = free_flight_next_pose(options_, state_);
    fly(kHover);
    ASSERT_TRUE(same_bits(state_.current, next)) << "tick " << i;
  }
  ASSERT_EQ(state_.phase, FlightPhase::crashed);
  EXPECT_EQ(state_.current.z, 0.0);
  EXPECT_TRUE(same_bits(free_flight_next_pose(options_, state_), state_.current));
}

// Lift-off, climb to 20 ft, two minutes of hover, landing: the feedback
// pilot with four ticks of delay, in whole counts, on the free-flight tick.
TEST_F(FreeFlightTest, APilotLiftsOffHoversTwoMinutesAndLands) {
  testing::Pilot pilot(4);
  testing::PilotGoal goal;
  goal.height = 20.0;
  const auto ticks_for = [](double seconds) { return static_cast<int>(seconds / 0.055); };
  StickFrame frame = kIdle;
  double worst_height = 0.0, worst_tilt = 0.0, worst_heading = 0.0, worst_drift = 0.0;
  bool left_ground = false;
  for (int tick = 0; tick < ticks_for(240.0); ++tick) {
    const double t = tick * 0.055;
    goal.land = t >= 180.0;
    free_flight_tick(options_, frame, false, &state_);
    ASSERT_NE(state_.phase, FlightPhase::crashed)
        << "at " << t << " s: " << crash_reason(state_.crash);
    left_ground = left_ground || heli_state.z < -1.0;
    if (t >= 40.0 && t < 160.0) {
      worst_height = std::fmax(worst_height, std::fabs(-heli_state.z - 20.0));
      worst_tilt =
          std::fmax(worst_tilt, std::fmax(std::fabs(heli_state.phi), std::fabs(heli_state.theta)));
      worst_heading = std::fmax(worst_heading, std::fabs(heli_state.psi));
      worst_drift = std::fmax(worst_drift, std::hypot(heli_state.x, heli_state.y));
    }
    frame = pilot.step(view_of(heli_state), goal);
  }
  EXPECT_TRUE(left_ground);
  EXPECT_LE(worst_height, 3.0);
  EXPECT_LE(worst_tilt, 5 * kDegree);
  EXPECT_LE(worst_heading, 5 * kDegree);
  EXPECT_EQ(state_.phase, FlightPhase::on_ground);
  EXPECT_EQ(heli_state.z, 0.0);
  std::printf("hover: worst height error %.2f ft, tilt %.2f deg, heading %.2f deg, drift %.2f ft\n",
              worst_height, worst_tilt / kDegree, worst_heading / kDegree, worst_drift);
}

}  // namespace
}  // namespace rcheli
