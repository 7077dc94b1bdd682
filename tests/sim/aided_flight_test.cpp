// The training aids on the free-flight tick: the feedback pilot slowed to a
// beginner, with and without the aids, and the heading-hold gyro in a hover
// and in forward flight, all in fast time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/fuselage_wing.h"
#include "model/main_rotor.h"
#include "model/model.h"
#include "model/record_set.h"
#include "model/tail_rotor.h"
#include "model/tails.h"
#include "sim/exact_tick.h"
#include "sim/free_flight.h"
#include "tests/sim/pilot.h"

namespace rcheli {
namespace {

constexpr double kDegree = 3.141592653589793 / 180.0;
constexpr double kTick = 0.055;  // s
constexpr int kHoverTicks = static_cast<int>(120.0 / kTick);

testing::PilotView view_of(const HeliState& s) {
  return {s.u, s.v, s.w, s.p, s.q, s.r, s.x, s.y, s.z, s.phi, s.theta, s.psi};
}

// A beginner: sees the helicopter 0.66 s (12 ticks) late, hands shaking by
// up to 3 counts (the same shake every run), and flies the cyclic by where
// the helicopter goes, not by its attitude.
testing::PilotHands beginner_hands(bool aided) {
  testing::PilotHands hands;
  hands.delay_ticks = 12;
  hands.noise = 3;
  hands.seed = 12;
  hands.watches_attitude = false;
  if (aided) hands.trim = {550, 500, 450, 500};  // with the aids, centred sticks hover
  return hands;
}

struct Flight {
  double worst_distance = 0.0;           // ft from the start, horizontal or vertical
  double worst_tilt = 0.0;               // deg of bank or pitch
  double worst_heading = 0.0;            // deg from the start heading
  double slowest = 1e9, fastest = -1e9;  // ft/s along x from kAtSpeed on
  bool crashed = false;
  double seconds = 0.0;  // flown before a crash or the end
};

// Starts 20 ft up, at rest, and lets the pilot hold that spot for `ticks`;
// `tail` (if not negative) overrides the pilot's tail stick, and `speed`
// (ft/s, along x, reached in kSpeedUp) moves the spot it holds.
constexpr double kSpeedUp = 15.0;  // s
constexpr double kAtSpeed = 40.0;  // s: from here on the speed is steady
Flight fly(const FreeFlightOptions& options, const testing::PilotHands& hands, int ticks,
           int tail = -1, double speed = 0.0) {
  FreeFlightState state;
  free_flight_begin(options, &state);
  heli_state.z = -20.0;
  state.phase = FlightPhase::airborne;
  testing::Pilot pilot(hands);
  testing::PilotGoal goal;
  goal.height = 20.0;
  // The pilot has watched it hang there for as long as it takes to react.
  StickFrame frame{};
  for (int i = 0; i <= hands.delay_ticks; ++i) frame = pilot.step(view_of(heli_state), goal);
  Flight f;
  for (int tick = 0; tick < ticks; ++tick) {
    if (tail >= 0) frame.channel[3] = tail;
    free_flight_tick(options, frame, false, &state);
    f.seconds = (tick + 1) * kTick;
    if (state.phase != FlightPhase::airborne) {
      f.crashed = true;  // on the ground or wrecked: either ends the hover
      break;
    }
    const HeliState& s = heli_state;
    f.worst_distance =
        std::max({f.worst_distance, std::hypot(s.x - goal.x, s.y), std::fabs(s.z + 20)});
    f.worst_tilt =
        std::max({f.worst_tilt, std::fabs(s.phi) / kDegree, std::fabs(s.theta) / kDegree});
    f.worst_heading = std::max(f.worst_heading, std::fabs(s.psi) / kDegree);
    if (f.seconds >= kAtSpeed) {
      f.slowest = std::min(f.slowest, s.x_dot);
      f.fastest = std::max(f.fastest, s.x_dot);
    }
    if (f.worst_distance > 1000.0) break;  // gone
    goal.x_dot = speed * std::min(1.0, f.seconds / kSpeedUp);
    goal.x += goal.x_dot * kTick;

    frame = pilot.step(view_of(s), goal);
  }
  apply_holds(built_in_holds());
  return f;
}

TEST(AidedFlight, ABeginnerHoversWithThePresetAndNotWithoutAids) {
  FreeFlightOptions bare;
  bare.aids.gyro = GyroMode::off;
  const Flight alone = fly(bare, beginner_hands(false), kHoverTicks);
  std::printf("beginner without aids: %.1f ft, %.1f deg%s after %.1f s\n", alone.worst_distance,
              alone.worst_tilt, alone.crashed ? ", down" : "", alone.seconds);
  EXPECT_TRUE(alone.crashed || alone.worst_distance > 30.0);

  FreeFlightOptions preset;
  preset.aids = beginner();
  const Flight aided = fly(preset, beginner_hands(true), kHoverTicks);
  std::printf("beginner with the preset: %.2f ft, %.2f deg over %.1f s\n", aided.worst_distance,
              aided.worst_tilt, aided.seconds);
  EXPECT_FALSE(aided.crashed);
  EXPECT_LT(aided.worst_distance, 5.0);
  EXPECT_LT(aided.worst_tilt, 5.0);
}

// A centred tail stick: the gyro alone keeps the nose where it was, while the
// pilot flies the rest.
TEST(AidedFlight, HeadingHoldKeepsTheHeadingWithTheTailCentred) {
  FreeFlightOptions options;
  options.aids.gyro = GyroMode::heading;
  testing::PilotHands hands;  // the ordinary pilot, 4 ticks late
  const Flight hover = fly(options, hands, kHoverTicks, 500);
  std::printf("heading hold, 120 s hover: heading within %.2f deg\n", hover.worst_heading);
  EXPECT_FALSE(hover.crashed);
  EXPECT_LT(hover.worst_heading, 3.0);

  // Forward at 30 ft/s, with self-level for the pilot's ease: up to speed,
  // then 60 s at it.
  options.aids.self_level = true;
  hands.watches_attitude = false;
  hands.trim[0] = 550;
  hands.trim[1] = 500;
  const int ticks = static_cast<int>((kAtSpeed + 60.0) / kTick);
  const Flight forward = fly(options, hands, ticks, 500, 30.0);
  std::printf("heading hold, forward at %.1f..%.1f ft/s: heading within %.2f deg\n",
              forward.slowest, forward.fastest, forward.worst_heading);
  EXPECT_FALSE(forward.crashed);
  EXPECT_GT(forward.slowest, 29.0);
  EXPECT_LT(forward.fastest, 31.0);
  EXPECT_LT(forward.worst_heading, 3.0);
  // The same flight with the gyro off loses the heading.
  options.aids.gyro = GyroMode::off;
  const Flight free_tail = fly(options, hands, ticks, 500, 30.0);
  std::printf("gyro off, forward: heading off by %.1f deg%s\n", free_tail.worst_heading,
              free_tail.crashed ? ", down" : "");
  EXPECT_TRUE(free_tail.crashed || free_tail.worst_heading > 30.0);
}

// In the air, the free-flight tick with every aid on is the model's own
// step on the control angles the aids give for the mapped sticks: nothing
// else of the state is touched.
TEST(AidedFlight, TheTickIsTheModelsStepOnTheAidedControls) {
  FreeFlightOptions options;
  options.aids = beginner();
  FreeFlightState state;
  free_flight_begin(options, &state);
  heli_state.z = -20.0;
  state.phase = FlightPhase::airborne;
  int differing = 0;
  for (int tick = 0; tick < 400; ++tick) {
    StickFrame frame{};
    // Sticks that wander over most of the throw.
    frame.channel[0] = 550 + static_cast<int>(120 * std::sin(tick * 0.05));
    frame.channel[1] = 500 + static_cast<int>(100 * std::sin(tick * 0.031));
    frame.channel[2] = 450 + static_cast<int>(60 * std::sin(tick * 0.02));
    frame.channel[3] = 500 + static_cast<int>(150 * std::sin(tick * 0.07));
    const RecordSet before = RecordSet::of_globals();
    AidState aid = state.aids;
    map_sticks(frame);
    double controls[kControlCount];
    std::memcpy(controls, sim_exchange.controls, sizeof controls);
    const bool mapped_equal = [&] {
      double aided[kControlCount];
      std::memcpy(aided, controls, sizeof aided);
      apply_aids(options.aids, frame.channel, heli_state, model_constants, aid, aided);
      const bool same = std::memcmp(aided, controls, sizeof aided) == 0;
      std::memcpy(controls, aided, sizeof aided);
      return same;
    }();
    differing += mapped_equal ? 0 : 1;
    std::memcpy(sim_exchange.controls, controls, sizeof controls);
    model_step(&heli_state, &main_rotor, &fuselage, &wing, &horizontal_tail, &vertical_fin,
               &tail_rotor, &control_inputs, &sim_exchange);
    const HeliState expected = heli_state;
    before.to_globals();
    free_flight_tick(options, frame, false, &state);
    ASSERT_EQ(state.phase, FlightPhase::airborne) << tick;
    ASSERT_EQ(std::memcmp(sim_exchange.controls, controls, sizeof controls), 0) << tick;
    ASSERT_EQ(std::memcmp(&heli_state, &expected, sizeof expected), 0) << tick;
  }
  EXPECT_GT(differing, 300);  // the aids did change the controls
  apply_holds(built_in_holds());
}

}  // namespace
}  // namespace rcheli
