// Bit-exact reproducibility of free flight: one scripted flight through the
// whole free-flight tick, hashed tick by tick. The live window and the
// replay both fly this tick, so a change that alters them alike (and so
// passes every replay-equals-live check) still changes the hash.
//
// The script plays the window's keys: the keyboard's sticks, the aids
// switched on and off between ticks (as the l, v and g keys do, and as a
// recording's aids byte carries them), slow motion, pause, the reset key
// and the transmitter's reset switch. Slow motion never reaches the tick:
// the window gives each tick dt * slow of real time, and the keyboard's
// sticks move in real time, so the slower the flight the further they move
// between two ticks. The script gives them that time; the window's clock,
// which turns real time into ticks, is not flown here.
//
// When free flight is changed on purpose, regenerate the value: run
//   free_flight_golden_test --gtest_filter='GoldenFreeFlight.*'
// and copy the printed hash into kGolden below, saying why in the commit.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "model/model.h"
#include "sim/free_flight.h"
#include "sim/keyboard_sticks.h"
#include "tests/support/fnv1a.h"

namespace rcheli::test {
namespace {

// What the pilot does before a tick flies.
enum class Act : std::uint8_t {
  press,          // a stick key goes down
  release,        // and comes up
  self_level,     // the self-level key: on or off
  altitude_hold,  // the altitude-help key: on or off
  gyro,           // the gyro key, to the mode given
  slow,           // slow motion 1, 2 or 4
  pause,          // the pause key: paused or running
  reset_key,      // the reset key, once
  reset_switch,   // the transmitter's reset switch held or let go
};

struct Event {
  int tick;
  Act act;
  int arg = 0;  // the key, the mode, the factor, or 1 for on
};

constexpr Event press(int tick, StickKey key) {
  return {tick, Act::press, static_cast<int>(key)};
}
constexpr Event release(int tick, StickKey key) {
  return {tick, Act::release, static_cast<int>(key)};
}

using K = StickKey;

// At 0.055 s a tick: 18 ticks a second.
constexpr Event kScript[] = {
    // On the ground with the beginner's aids, then lift-off on altitude help.
    {10, Act::self_level, 1},
    {10, Act::altitude_hold, 1},
    press(20, K::collective_up),
    release(40, K::collective_up),
    press(150, K::collective_down),
    release(170, K::collective_down),
    // Hover at slow motion 2 and 4: a tail and a cyclic key, slewed further
    // each tick the slower it runs.
    {200, Act::slow, 2},
    press(210, K::yaw_left),
    release(240, K::yaw_left),
    {260, Act::slow, 4},
    press(270, K::roll_right),
    release(280, K::roll_right),
    press(290, K::pitch_forward),
    release(300, K::pitch_forward),
    press(300, K::collective_up_fine),
    release(310, K::collective_up_fine),
    {330, Act::slow, 1},
    // The gyro through rate and off, and back to heading.
    {350, Act::gyro, static_cast<int>(GyroMode::rate)},
    press(360, K::yaw_right),
    release(380, K::yaw_right),
    {400, Act::gyro, static_cast<int>(GyroMode::off)},
    press(410, K::yaw_left),
    release(415, K::yaw_left),
    {440, Act::gyro, static_cast<int>(GyroMode::heading)},
    // Altitude help off for a moment and on again.
    {470, Act::altitude_hold, 0},
    {480, Act::altitude_hold, 1},
    // Paused in the air, the reset key starts again at once.
    {520, Act::pause, 1},
    {540, Act::reset_key},
    {560, Act::pause, 0},
    // A second lift-off, then self-level off and a held roll: a tip-over.
    press(580, K::collective_up),
    release(590, K::collective_up),
    {600, Act::self_level, 0},
    press(605, K::roll_left),
    // The wreck stands still whatever the sticks; the switch resets it.
    release(780, K::roll_left),
    press(790, K::pitch_back),
    release(800, K::pitch_back),
    {830, Act::reset_switch, 1},
    {832, Act::reset_switch, 0},
    // Self-level on, a third lift-off and the reset key in the air.
    {840, Act::self_level, 1},
    press(850, K::collective_down),
    release(851, K::collective_down),
    press(860, K::collective_up),
    release(861, K::collective_up),
    {950, Act::reset_key},
    // Forward and down: a skid digs in.
    press(980, K::collective_up),
    release(981, K::collective_up),
    press(1050, K::pitch_forward),
    press(1100, K::collective_down),
    release(1130, K::collective_down),
    release(1220, K::pitch_forward),
    // The reset key on the wreck; up to 12 ft, down to below the hover's
    // collective and altitude help off: a hard landing.
    {1230, Act::reset_key},
    press(1235, K::collective_up),
    release(1271, K::collective_up),
    press(1420, K::collective_down),
    release(1440, K::collective_down),
    {1450, Act::altitude_hold, 0},
    // The switch once more, and the last lift-off: a landing on altitude
    // help's fastest sink.
    {1490, Act::reset_switch, 1},
    {1491, Act::reset_switch, 0},
    {1495, Act::altitude_hold, 1},
    press(1500, K::collective_up),
    release(1520, K::collective_up),
    press(1600, K::collective_down),
    release(1640, K::collective_down),
};
constexpr int kTicks = 1750;

// Every event in tick order and before the end, or some would never happen.
constexpr bool in_order() {
  int tick = 0;
  for (const Event& e : kScript) {
    if (e.tick < tick) return false;
    tick = e.tick;
  }
  return tick < kTicks;
}
static_assert(in_order());

// Everything a tick leaves: what it flew, the model's state and exchange,
// the free flight's own state, the next step's pose and the pose drawn
// half-way toward it.
void add_tick(Fnv1a& hash, const FreeFlightOptions& options, const FlownTick& flown,
              const FreeFlightState& s) {
  hash.add(flown.frame.channel, sizeof flown.frame.channel);
  hash.add(&flown.frame.switches, sizeof flown.frame.switches);
  hash.add(&flown.reset, sizeof flown.reset);
  hash.add(&heli_state, sizeof heli_state);
  hash.add(&sim_exchange, sizeof sim_exchange);
  hash.add(&s.phase, sizeof s.phase);
  hash.add(&s.crash.cause, sizeof s.crash.cause);
  hash.add(&s.crash.value, sizeof s.crash.value);
  hash.add(&s.crash.limit, sizeof s.crash.limit);
  hash.add(&s.ticks, sizeof s.ticks);
  const AidState& a = s.aids;
  for (bool engaged : {a.gyro_engaged, a.level_engaged, a.altitude_engaged}) {
    hash.add(&engaged, sizeof engaged);
  }
  for (double value : {a.held_heading, a.heading_integral, a.roll_integral, a.pitch_integral,
                       a.held_z, a.collective_integral}) {
    hash.add(&value, sizeof value);
  }
  const RenderPose next = free_flight_next_pose(options, s);
  const RenderPose drawn = interpolated_pose(s.current, next, 0.5);
  for (const RenderPose* p : {&s.current, &next, &drawn}) hash.add(p, sizeof *p);
}

// What the flight went through, so that the hash keeps guarding all of it.
struct Milestones {
  int lift_offs = 0;               // on the ground, then above 3 ft
  int resets_flown = 0;            // ticks that flew a reset
  int restarts = 0;                // resets while paused
  int landings = 0;                // above 3 ft, then on the ground without a crash or a reset
  double highest = 0.0;            // ft above the ground
  std::array<int, 5> crashes{};    // by CrashCause
  bool every_aid_engaged = false;  // all three at once on some tick
  bool a_wreck_stood_still = true;
};

struct Flown {
  std::uint64_t hash;
  Milestones seen;
};

Flown fly_script() {
  FreeFlightOptions options;
  FreeFlightState state;
  free_flight_begin(options, &state);
  KeyboardSticks keys;
  int slow = 1;
  bool paused = false, reset_key = false, reset_switch = false;
  Fnv1a hash;
  Milestones seen;
  bool high = false;
  std::size_t next = 0;
  for (int tick = 0; tick < kTicks; ++tick) {
    for (; next < std::size(kScript) && kScript[next].tick == tick; ++next) {
      const Event& e = kScript[next];
      switch (e.act) {
        case Act::press:
          keys.press(static_cast<StickKey>(e.arg));
          break;
        case Act::release:
          keys.release(static_cast<StickKey>(e.arg));
          break;
        case Act::self_level:
          options.aids.self_level = e.arg != 0;
          break;
        case Act::altitude_hold:
          options.aids.altitude_hold = e.arg != 0;
          break;
        case Act::gyro:
          options.aids.gyro = static_cast<GyroMode>(e.arg);
          break;
        case Act::slow:
          slow = e.arg;
          break;
        case Act::pause:
          paused = e.arg != 0;
          break;
        case Act::reset_key:
          reset_key = true;
          break;
        case Act::reset_switch:
          reset_switch = e.arg != 0;
          break;
      }
    }
    keys.advance(model_constants.dt * slow);
    StickFrame frame = keys.frame();
    frame.switches = reset_switch ? 1 : 0;
    FlownTick flown{frame, false};
    const bool wrecked = state.phase == FlightPhase::crashed;
    if (paused) {
      // The window's loop: nothing flies to carry the key, so it starts
      // again at once.
      if (reset_key) {
        free_flight_restart(options, &state);
        ++seen.restarts;
      }
    } else {
      const RenderPose before = state.current;
      flown = free_flight_tick(options, frame, reset_key, &state);
      if (flown.reset) ++seen.resets_flown;
      if (wrecked && !flown.reset) {
        seen.a_wreck_stood_still = seen.a_wreck_stood_still && before.x == state.current.x &&
                                   before.phi == state.current.phi;
      }
    }
    reset_key = false;
    add_tick(hash, options, flown, state);

    const double height = -heli_state.z;
    if (state.phase != FlightPhase::airborne) {
      if (high && state.phase == FlightPhase::on_ground && !paused && !flown.reset) ++seen.landings;
      high = false;
    } else if (!high && height > 3.0) {
      high = true;
      ++seen.lift_offs;
    }
    seen.highest = std::fmax(seen.highest, height);
    if (state.phase == FlightPhase::crashed && !wrecked) {
      ++seen.crashes[static_cast<std::size_t>(state.crash.cause)];
    }
    const AidState& a = state.aids;
    seen.every_aid_engaged =
        seen.every_aid_engaged || (a.gyro_engaged && a.level_engaged && a.altitude_engaged);
  }
  return {hash.value(), seen};
}

constexpr std::uint64_t kGolden = 0xdc0f14219959f065ULL;

TEST(GoldenFreeFlight, ScriptedFlightIsBitExact) {
  const Flown flown = fly_script();
  apply_holds(built_in_holds());
  std::printf("free flight: 0x%016llxULL\n", static_cast<unsigned long long>(flown.hash));
  // A script that no longer flies what it says would guard little.
  const Milestones& m = flown.seen;
  EXPECT_EQ(m.lift_offs, 5);
  EXPECT_GT(m.highest, 10.0);
  EXPECT_TRUE(m.every_aid_engaged);
  // One of each: dropped, tipped over, slid in.
  EXPECT_EQ(m.crashes, (std::array<int, 5>{0, 1, 1, 1, 0}));
  EXPECT_TRUE(m.a_wreck_stood_still);
  EXPECT_EQ(m.resets_flown,
            5);  // the switch (once for two ticks), the key in the air and on a wreck
  EXPECT_EQ(m.restarts, 1);
  EXPECT_EQ(m.landings, 1);
  EXPECT_EQ(flown.hash, kGolden);
}

}  // namespace
}  // namespace rcheli::test
