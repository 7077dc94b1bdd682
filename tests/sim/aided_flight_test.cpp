// The training aids on the free-flight tick, in fast time: the feedback
// pilot slowed to a beginner, with and without the aids; the heading-hold
// gyro in a hover and in forward flight; and the tick with the aids on is
// the model's own step on the control angles they give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "model/model.h"
#include "model/record_set.h"
#include "sim/exact_tick.h"
#include "sim/free_flight.h"
#include "tests/sim/pilot.h"
#include "tests/sim/stick_frames.h"

namespace rcheli {
namespace {

constexpr double kDegree = 3.141592653589793 / 180.0;
constexpr double kTick = 0.055;  // s
constexpr int kHoverTicks = static_cast<int>(120.0 / kTick);

const StickFrame kCentred = frame_of(550, 500, 450, 500);    // with self-level and altitude help
const StickFrame kHoverTrim = frame_of(549, 500, 544, 514);  // the model's, in still air

testing::PilotView view_of(const HeliState& s) {
  return {s.u, s.v, s.w, s.p, s.q, s.r, s.x, s.y, s.z, s.phi, s.theta, s.psi};
}

AidOptions only(GyroMode gyro, bool self_level = false, bool altitude_hold = false) {
  AidOptions aids;
  aids.gyro = gyro;
  aids.self_level = self_level;
  aids.altitude_hold = altitude_hold;
  return aids;
}

// A beginner: sees the helicopter 0.66 s (12 ticks) late, hands shaking by
// up to 3 counts (the same shake every run), flies the cyclic by where the
// helicopter goes, not by its attitude, and chases the climb rate hard.
testing::PilotHands beginner_hands(bool aided) {
  testing::PilotHands hands;
  hands.delay_ticks = 12;
  hands.noise = 3;
  hands.seed = 12;
  hands.watches_attitude = false;
  hands.climb_error = 10.0;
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

// The sticks for the next tick from the state after the last and the spot
// to hold.
using Sticks = std::function<StickFrame(const HeliState&, const testing::PilotGoal&)>;

// Starts 20 ft up, at rest, and holds that spot for `ticks` on the sticks
// `next` gives; `speed` (ft/s, along x, reached in kSpeedUp) moves the spot.
constexpr double kSpeedUp = 15.0;  // s
constexpr double kAtSpeed = 40.0;  // s: from here on the speed is steady
Flight fly(const FreeFlightOptions& options, int ticks, double speed, const Sticks& next) {
  FreeFlightState state;
  free_flight_begin(options, &state);
  heli_state.z = -20.0;
  state.phase = FlightPhase::airborne;
  testing::PilotGoal goal;
  goal.height = 20.0;
  StickFrame frame = next(heli_state, goal);
  Flight f;
  for (int tick = 0; tick < ticks; ++tick) {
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
    frame = next(s, goal);
  }
  apply_holds(built_in_holds());
  return f;
}

// The feedback pilot at the sticks; `tail` (if not negative) overrides its
// tail stick. It has watched the helicopter hang there for as long as it
// takes to react.
Flight fly_pilot(const FreeFlightOptions& options, const testing::PilotHands& hands, int ticks,
                 int tail = -1, double speed = 0.0) {
  testing::Pilot pilot(hands);
  bool watched = false;
  return fly(options, ticks, speed, [&](const HeliState& s, const testing::PilotGoal& goal) {
    if (!watched) {
      for (int i = 0; i < hands.delay_ticks; ++i) pilot.step(view_of(s), goal);
      watched = true;
    }
    StickFrame frame = pilot.step(view_of(s), goal);
    if (tail >= 0) frame.channel[3] = tail;
    return frame;
  });
}

// Nobody at the sticks: they stay where they are.
Flight fly_hands_off(const FreeFlightOptions& options, const StickFrame& sticks, int ticks) {
  return fly(options, ticks, 0.0,
             [&](const HeliState&, const testing::PilotGoal&) { return sticks; });
}

// Without self-level and altitude help the beginner loses the helicopter,
// with the heading gyro or without; with the preset it hovers.
TEST(AidedFlight, ABeginnerHoversWithThePresetAndNotWithoutIt) {
  for (const GyroMode gyro : {GyroMode::off, GyroMode::heading}) {
    FreeFlightOptions options;
    options.aids = only(gyro);
    testing::PilotHands hands = beginner_hands(false);
    if (gyro != GyroMode::off) hands.trim[3] = 500;  // the gyro holds the tail
    const Flight alone = fly_pilot(options, hands, kHoverTicks);
    std::printf("beginner, gyro %s and no other aid: %.1f ft, %.1f deg%s after %.1f s\n",
                gyro_mode_name(gyro), alone.worst_distance, alone.worst_tilt,
                alone.crashed ? ", down" : "", alone.seconds);
    EXPECT_TRUE(alone.crashed || alone.worst_distance > 30.0) << gyro_mode_name(gyro);
  }

  FreeFlightOptions preset;
  preset.aids = beginner();
  const Flight aided = fly_pilot(preset, beginner_hands(true), kHoverTicks);
  std::printf("beginner with the preset: %.2f ft, %.2f deg over %.1f s\n", aided.worst_distance,
              aided.worst_tilt, aided.seconds);
  EXPECT_FALSE(aided.crashed);
  EXPECT_LT(aided.worst_distance, 5.0);
  EXPECT_LT(aided.worst_tilt, 5.0);
}

// A centred tail stick: the gyro alone keeps the nose where it was, while the
// pilot flies the rest, and with every aid on and nobody at the sticks.
TEST(AidedFlight, HeadingHoldKeepsTheHeadingWithTheTailCentred) {
  FreeFlightOptions options;
  options.aids = only(GyroMode::heading);
  testing::PilotHands hands;  // the ordinary pilot, 4 ticks late
  const Flight hover = fly_pilot(options, hands, kHoverTicks, 500);
  std::printf("heading hold, 120 s hover: heading within %.2f deg\n", hover.worst_heading);
  EXPECT_FALSE(hover.crashed);
  EXPECT_LT(hover.worst_heading, 3.0);

  // On top of altitude help's tail mixing, which moves the tail with every
  // change of the collective it flies.
  FreeFlightOptions every;
  every.aids = beginner();
  const Flight hands_off = fly_hands_off(every, kCentred, kHoverTicks);
  std::printf("every aid, sticks centred, 120 s: heading within %.2f deg\n",
              hands_off.worst_heading);
  EXPECT_FALSE(hands_off.crashed);
  EXPECT_LT(hands_off.worst_heading, 3.0);

  // Forward at 30 ft/s, up to speed, then 60 s at it: with self-level for
  // the pilot's ease, and with altitude help too, whose tail mixing follows
  // the collective that forward flight needs. The same flights with the
  // gyro off lose the heading.
  const int ticks = static_cast<int>((kAtSpeed + 60.0) / kTick);
  for (const bool altitude_hold : {false, true}) {
    SCOPED_TRACE(altitude_hold ? "every aid" : "self-level");
    FreeFlightOptions forward_options;
    forward_options.aids = only(GyroMode::heading, true, altitude_hold);
    testing::PilotHands forward_hands;
    forward_hands.watches_attitude = false;
    forward_hands.trim = {550, 500, altitude_hold ? 450.0 : 544.0, 500};
    const Flight forward = fly_pilot(forward_options, forward_hands, ticks, 500, 30.0);
    std::printf("heading hold, %s, forward at %.1f..%.1f ft/s: heading within %.2f deg\n",
                altitude_hold ? "every aid" : "self-level", forward.slowest, forward.fastest,
                forward.worst_heading);
    EXPECT_FALSE(forward.crashed);
    EXPECT_GT(forward.slowest, 29.0);
    EXPECT_LT(forward.fastest, 31.0);
    EXPECT_LT(forward.worst_heading, 3.0);
    forward_options.aids.gyro = GyroMode::off;
    const Flight free_tail = fly_pilot(forward_options, forward_hands, ticks, 500, 30.0);
    std::printf("gyro off, forward: heading off by %.1f deg%s\n", free_tail.worst_heading,
                free_tail.crashed ? ", down" : "");
    EXPECT_TRUE(free_tail.crashed || free_tail.worst_heading > 30.0);
  }
}

// Byte image of every model record, to compare bit for bit.
std::vector<unsigned char> bytes_of(const RecordSet& m) {
  std::vector<unsigned char> out(sizeof(RecordSet));
  std::memcpy(out.data(), &m, sizeof(RecordSet));
  return out;
}

// In the air, with each aid on its own and with all of them, the
// free-flight tick is the model's own step on the control angles the aids
// give for the mapped sticks: the aids leave every record as it was, and
// the tick touches nothing else of the state.
TEST(AidedFlight, TheTickIsTheModelsStepOnTheAidedControls) {
  struct Case {
    const char* name;
    AidOptions aids;
    StickFrame centre;  // the sticks wander about it
    int wander[4];      // counts either way, by channel
    int ticks;
  };
  const Case cases[] = {
      {"rate gyro", only(GyroMode::rate), kHoverTrim, {3, 2, 5, 1}, 91},
      {"heading gyro", only(GyroMode::heading), kHoverTrim, {3, 2, 5, 1}, 91},
      {"self-level", only(GyroMode::off, true), kHoverTrim, {3, 2, 5, 1}, 91},
      {"altitude help", only(GyroMode::off, false, true), kHoverTrim, {3, 2, 5, 1}, 91},
      // Over most of the throw.
      {"every aid", beginner(), kCentred, {120, 100, 60, 150}, 400},
  };
  constexpr double kRate[4] = {0.05, 0.031, 0.02, 0.07};  // rad a tick of each channel's wander
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeFlightOptions options;
    options.aids = c.aids;
    FreeFlightState state;
    free_flight_begin(options, &state);
    heli_state.z = -20.0;
    state.phase = FlightPhase::airborne;
    int differing = 0;
    for (int tick = 0; tick < c.ticks; ++tick) {
      StickFrame frame = c.centre;
      for (int k = 0; k < 4; ++k) {
        frame.channel[k] += static_cast<int>(c.wander[k] * std::sin(tick * kRate[k]));
      }
      const RecordSet before = RecordSet::of_globals();
      map_sticks(frame);
      double mapped[kControlCount];
      std::memcpy(mapped, sim_exchange.controls, sizeof mapped);
      double aided[kControlCount];
      std::memcpy(aided, mapped, sizeof aided);
      AidState aid = state.aids;
      const std::vector<unsigned char> mapped_records = bytes_of(RecordSet::of_globals());
      apply_aids(options.aids, frame.channel, heli_state, model_constants, aid, aided);
      ASSERT_EQ(bytes_of(RecordSet::of_globals()), mapped_records) << tick;
      differing += std::memcmp(aided, mapped, sizeof aided) == 0 ? 0 : 1;
      std::memcpy(sim_exchange.controls, aided, sizeof aided);
      model_step(&heli_state, &main_rotor, &fuselage, &wing, &horizontal_tail, &vertical_fin,
                 &tail_rotor, &control_inputs, &sim_exchange);
      const HeliState expected = heli_state;
      before.to_globals();
      free_flight_tick(options, frame, false, &state);
      ASSERT_EQ(state.phase, FlightPhase::airborne) << tick;
      ASSERT_EQ(std::memcmp(sim_exchange.controls, aided, sizeof aided), 0) << tick;
      ASSERT_EQ(std::memcmp(&heli_state, &expected, sizeof expected), 0) << tick;
    }
    EXPECT_GT(differing, c.ticks * 3 / 4);  // the aids did change the controls
  }
  apply_holds(built_in_holds());
}

}  // namespace
}  // namespace rcheli
