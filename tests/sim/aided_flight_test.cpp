// The training aids on the free-flight tick, in fast time: the feedback
// pilot slowed to a beginner, with and without the aids; the heading-hold
// gyro in a hover and in forward flight; the beginner preset in wind and
// gusts; and the tick with the aids on is the model's own step on the
// control angles they give.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/model.h"
#include "model/record_set.h"
#include "sim/exact_tick.h"
#include "sim/free_flight.h"
#include "sim/wind.h"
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
  double worst_distance = 0.0;                // ft from the spot, horizontal or vertical
  double worst_across = 0.0;                  // ft from the spot, horizontal
  double settled_across = 0.0;                // the same from kSettled on
  double worst_height = 0.0;                  // ft from the height
  double worst_tilt = 0.0;                    // deg of bank or pitch
  double worst_heading = 0.0;                 // deg from the start heading
  double across_sum = 0.0, height_sum = 0.0;  // of every tick flown, for the means
  double slowest = 1e9, fastest = -1e9;       // ft/s along x from kAtSpeed on
  double x = 0.0, y = 0.0;                    // where it was last, ft
  bool crashed = false;
  double seconds = 0.0;  // flown before a crash or the end
  int flown = 0;         // ticks

  double mean_across() const { return flown > 0 ? across_sum / flown : 0.0; }
  double mean_height() const { return flown > 0 ? height_sum / flown : 0.0; }
};

// The sticks for the next tick from the state after the last and the spot
// to hold.
using Sticks = std::function<StickFrame(const HeliState&, const testing::PilotGoal&)>;

// Starts `height` ft up (20 unless given), at rest over the spot, and holds
// that spot for `ticks` on the sticks `next` gives; `speed` (ft/s, along x,
// reached in kSpeedUp) moves the spot.
constexpr double kSpeedUp = 15.0;  // s
constexpr double kAtSpeed = 40.0;  // s: from here on the speed is steady
constexpr double kSettled = 20.0;  // s: the start's upset is over by then
Flight fly(const FreeFlightOptions& options, int ticks, double speed, const Sticks& next,
           double height = 20.0) {
  FreeFlightState state;
  free_flight_begin(options, &state);
  heli_state.z = -height;
  state.phase = FlightPhase::airborne;
  testing::PilotGoal goal;
  goal.height = height;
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
    const double across = std::hypot(s.x - goal.x, s.y - goal.y);
    const double off_height = std::fabs(s.z + height);
    ++f.flown;
    f.across_sum += across;
    f.height_sum += off_height;
    f.x = s.x;
    f.y = s.y;
    f.worst_across = std::max(f.worst_across, across);
    if (f.seconds >= kSettled) f.settled_across = std::max(f.settled_across, across);
    f.worst_height = std::max(f.worst_height, off_height);
    f.worst_distance = std::max(f.worst_across, f.worst_height);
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

// Channels the pilot's hands leave at a count; a negative one is flown.
using Held = std::array<int, 4>;
constexpr Held kNoneHeld{-1, -1, -1, -1};
constexpr Held kTailCentred{-1, -1, -1, 500};

// The feedback pilot at the sticks but those `held`. It has watched the
// helicopter hang there for as long as it takes to react.
Flight fly_pilot(const FreeFlightOptions& options, const testing::PilotHands& hands, int ticks,
                 const Held& held = kNoneHeld, double speed = 0.0, double height = 20.0) {
  testing::Pilot pilot(hands);
  bool watched = false;
  const Sticks next = [&](const HeliState& s, const testing::PilotGoal& goal) {
    if (!watched) {
      for (int i = 0; i < hands.delay_ticks; ++i) pilot.step(view_of(s), goal);
      watched = true;
    }
    StickFrame frame = pilot.step(view_of(s), goal);
    for (int c = 0; c < 4; ++c) {
      if (held[c] >= 0) frame.channel[c] = held[c];
    }
    return frame;
  };
  return fly(options, ticks, speed, next, height);
}

// Nobody at the sticks: they stay where they are.
Flight fly_hands_off(const FreeFlightOptions& options, const StickFrame& sticks, int ticks,
                     double height = 20.0) {
  return fly(
      options, ticks, 0.0, [&](const HeliState&, const testing::PilotGoal&) { return sticks; },
      height);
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
  const Flight hover = fly_pilot(options, hands, kHoverTicks, kTailCentred);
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
    const Flight forward = fly_pilot(forward_options, forward_hands, ticks, kTailCentred, 30.0);
    std::printf("heading hold, %s, forward at %.1f..%.1f ft/s: heading within %.2f deg\n",
                altitude_hold ? "every aid" : "self-level", forward.slowest, forward.fastest,
                forward.worst_heading);
    EXPECT_FALSE(forward.crashed);
    EXPECT_GT(forward.slowest, 29.0);
    EXPECT_LT(forward.fastest, 31.0);
    EXPECT_LT(forward.worst_heading, 3.0);
    forward_options.aids.gyro = GyroMode::off;
    const Flight free_tail = fly_pilot(forward_options, forward_hands, ticks, kTailCentred, 30.0);
    std::printf("gyro off, forward: heading off by %.1f deg%s\n", free_tail.worst_heading,
                free_tail.crashed ? ", down" : "");
    EXPECT_TRUE(free_tail.crashed || free_tail.worst_heading > 30.0);
  }
}

// In wind: a hover 10 ft over the pad, and the air to fly it in.
constexpr double kMph = 5280.0 / 3600.0;  // ft/s
constexpr double kPadHeight = 10.0;       // ft
constexpr int kWindHoverTicks = static_cast<int>(90.0 / kTick);

struct Air {
  const char* name;
  double mph;  // at 20 ft
  double from_deg;
  GustLevel gusts;
};

FreeFlightOptions in_air(const AidOptions& aids, const Air& air) {
  FreeFlightOptions options;
  options.aids = aids;
  options.air.wind = {air.mph * kMph, air.from_deg};
  options.air.gusts = air.gusts;
  return options;
}

// The feedback pilot 4 ticks late; with self-level it puts the cyclic
// where the angle it wants is, and every stick's trim is the centre.
testing::PilotHands trained_hands(bool aided) {
  testing::PilotHands hands;
  if (aided) {
    hands.watches_attitude = false;
    hands.trim = {550, 500, 450, 500};
  }
  return hands;
}

std::string cells(const Flight& f) {
  char text[128];
  if (f.crashed) {
    std::snprintf(text, sizeof text, "down at %.1f s | | | |", f.seconds);
  } else {
    std::snprintf(text, sizeof text, "%.2f (%.2f) / %.2f | %.2f / %.2f | %.1f | %.1f |",
                  f.worst_across, f.settled_across, f.mean_across(), f.worst_height,
                  f.mean_height(), f.worst_tilt, f.worst_heading);
  }
  return text;
}

// The beginner preset in wind: the trained pilot (who flies the cyclic as
// the angle self-level gives) and the beginner hold a hover 10 ft over the
// pad for 90 s, started at rest with the wind already blowing (the step of
// wind is the worst upset of the flight), in steady wind from ahead, the
// right and behind (at 15 mph the left too) and in gusts; the same pilots
// without any aid (the gyro off too) for comparison. Prints the tables of
// docs/aids.md.
TEST(AidedFlightInWind, ThePresetHoldsAHoverTheBeginnerLosesWithoutIt) {
  // Position limits about twice the worst either pilot flew with the preset
  // (0.58, 0.73, 1.76 and 3.29 ft in calm, 5, 10 and 15 mph; 1.74 and
  // 2.19 ft in light and moderate gusts), well under the 14 to 19 ft the
  // trained pilot drifts without the aids in 10 mph. Self-level without
  // its integrator flies 2.4 to 2.8 ft off in 5 mph, 4.4 to 6.0 in 10 mph.
  struct Row {
    Air air;
    double limit;  // ft
  };
  const Row rows[] = {
      {{"calm", 0, 0, GustLevel::off}, 1.2},
      {{"5 mph from ahead", 5, 0, GustLevel::off}, 1.5},
      {{"5 mph from the right", 5, 90, GustLevel::off}, 1.5},
      {{"5 mph from behind", 5, 180, GustLevel::off}, 1.5},
      {{"10 mph from ahead", 10, 0, GustLevel::off}, 3.5},
      {{"10 mph from the right", 10, 90, GustLevel::off}, 3.5},
      {{"10 mph from behind", 10, 180, GustLevel::off}, 3.5},
      {{"15 mph from ahead", 15, 0, GustLevel::off}, 6.5},
      {{"15 mph from the right", 15, 90, GustLevel::off}, 6.5},
      {{"15 mph from behind", 15, 180, GustLevel::off}, 6.5},
      {{"15 mph from the left", 15, 270, GustLevel::off}, 6.5},
      {{"10 mph ahead, light gusts", 10, 0, GustLevel::light}, 3.5},
      {{"10 mph ahead, moderate gusts", 10, 0, GustLevel::moderate}, 4.5},
  };
  for (const bool aided : {true, false}) {
    std::printf(
        "\n%s. Position: worst (worst from %.0f s on) / mean; height: worst / mean; tilt "
        "and heading: worst.\n| air | trained: position, ft | height, ft | tilt, deg | "
        "heading, deg | beginner: position, ft | height, ft | tilt, deg | heading, deg |\n"
        "|---|---|---|---|---|---|---|---|---|\n",
        aided ? "Beginner preset" : "No aids", kSettled);
    const AidOptions aids = aided ? beginner() : only(GyroMode::off);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.air.name);
      const FreeFlightOptions options = in_air(aids, row.air);
      const Flight trained =
          fly_pilot(options, trained_hands(aided), kWindHoverTicks, kNoneHeld, 0.0, kPadHeight);
      const Flight beginner =
          fly_pilot(options, beginner_hands(aided), kWindHoverTicks, kNoneHeld, 0.0, kPadHeight);
      std::printf("| %s | %s %s\n", row.air.name, cells(trained).c_str(), cells(beginner).c_str());
      if (aided) {
        for (const Flight* f : {&trained, &beginner}) {
          EXPECT_FALSE(f->crashed);
          EXPECT_LT(f->worst_across, row.limit);
          // Height: worst 1.19 ft at the wind's onset in 15 mph or moderate
          // gusts, 0.35 ft on average; the altitude help's integrator
          // takes up the collective the wind saves.
          EXPECT_LT(f->worst_height, 2.5);
          EXPECT_LT(f->mean_height(), 0.7);
          // Tilt: 2.8 deg at most (the trim bank is 1.9).
          EXPECT_LT(f->worst_tilt, 5.0);
        }
      } else {
        // The beginner was down within 11 s in every air.
        EXPECT_TRUE(beginner.crashed);
      }
    }
  }
}

// Let go with the preset on, the helicopter goes downwind, much slower
// than the air: self-level holds the attitude, so the rotor's blow-back no
// longer tilts it with the wind as it does alone (tests/model), and the
// drift builds slowly. 20 s, 10 ft up, the sticks centred. A wind from the
// right is flown and printed but its drift not checked: there the fin's
// side force, which points into a sideslip, and the torque the wind saves
// (less tail thrust against the level bank) carry it into the wind
// (docs/aids.md).
TEST(AidedFlightInWind, LetGoItDriftsDownwindSlowerThanTheAir) {
  constexpr double kSeconds = 20.0;
  for (const double mph : {5.0, 10.0, 15.0}) {
    for (const double from : {0.0, 90.0, 180.0, 270.0}) {
      SCOPED_TRACE(::testing::Message() << mph << " mph from " << from << " deg");
      const Air air{"", mph, from, GustLevel::off};
      const FreeFlightOptions options = in_air(beginner(), air);
      const Flight f =
          fly_hands_off(options, kCentred, static_cast<int>(kSeconds / kTick), kPadHeight);
      const Downwind toward = downwind(options.air.wind);
      const double along = f.x * toward.x + f.y * toward.y;
      const double travel = options.air.wind.speed_20ft * wind_profile(kPadHeight) * kSeconds;
      std::printf(
          "let go, %.0f mph from %.0f deg: %.1f ft downwind in %.0f s (%.3f of the air's %.0f "
          "ft; at x %.1f, y %.1f ft), height within %.2f ft\n",
          mph, from, along, kSeconds, along / travel, travel, f.x, f.y, f.worst_height);
      EXPECT_FALSE(f.crashed);
      EXPECT_LT(f.worst_height, 2.5);  // 1.80 ft at most, in 15 mph
      if (from == 90.0) continue;
      // Measured 0.075 to 0.17 of the air's travel: more than the 1.4 ft it
      // wanders in calm air, under the 0.40 to 0.45 it goes when the
      // attitude is not held (self-level without its integrator).
      EXPECT_GT(along, 0.03 * travel);
      EXPECT_LT(along, 0.3 * travel);
    }
  }
}

// Altitude help alone on the height: the trained pilot flies the cyclic
// and the tail, the collective stays centred, in gusts for 90 s.
TEST(AidedFlightInWind, AltitudeHelpHoldsTheHeightInGusts) {
  const Air airs[] = {{"10 mph, moderate gusts", 10, 0, GustLevel::moderate},
                      {"15 mph, moderate gusts", 15, 90, GustLevel::moderate},
                      {"15 mph, strong gusts", 15, 180, GustLevel::strong}};
  for (const Air& air : airs) {
    SCOPED_TRACE(air.name);
    const Flight f = fly_pilot(in_air(beginner(), air), trained_hands(true), kWindHoverTicks,
                               {-1, -1, 450, -1}, 0.0, kPadHeight);
    std::printf(
        "altitude help, collective centred, %s: height within %.2f ft, %.2f ft on "
        "average\n",
        air.name, f.worst_height, f.mean_height());
    // Measured 1.02, 1.56 and 2.18 ft at worst, 0.37 to 0.76 ft on average.
    // Chasing the climb through the air instead of over the ground (the
    // gusts' vertical part) flies 4.8 to 9.7 ft off, 1.2 to 3.1 ft on average.
    EXPECT_FALSE(f.crashed);
    EXPECT_LT(f.worst_height, 3.0);
    EXPECT_LT(f.mean_height(), 1.0);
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
