// Sticks on the window's keyboard: press and release, spring centring, a
// collective that stays, the radio's bounds, and a first flight on them.
#include "sim/keyboard_sticks.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/model.h"
#include "sim/free_flight.h"

namespace rcheli {
namespace {

// The radio's ends and centres, counts (lateral, longitudinal, collective,
// tail): written out here so that the test does not read them from the
// code it checks.
constexpr int kLow[4] = {350, 300, 340, 300};
constexpr int kCentre[4] = {550, 500, 450, 500};
constexpr int kHigh[4] = {750, 700, 650, 700};

TEST(KeyboardSticks, StartCentredWithTheCollectiveAtMid) {
  const StickFrame f = KeyboardSticks().frame();
  for (int k = 0; k < 4; ++k) EXPECT_EQ(f.channel[k], kCentre[k]) << k;
  EXPECT_EQ(f.switches, 0);
}

// In the pilot's sense: the model rolls left for more lateral counts and
// yaws left for more tail counts, so right roll and right yaw lower theirs.
TEST(KeyboardSticks, SpringCentredSticksDeflectWhileHeldAndReturnWhenReleased) {
  struct Case {
    StickKey key;
    int channel;
    int change;  // counts while held: a quarter of the 200-count throw
  };
  const Case cases[] = {
      {StickKey::roll_right, 0, -50},    {StickKey::roll_left, 0, +50},
      {StickKey::pitch_forward, 1, +50}, {StickKey::pitch_back, 1, -50},
      {StickKey::yaw_right, 3, -50},     {StickKey::yaw_left, 3, +50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    KeyboardSticks k;
    k.press(c.key);
    k.advance(0.02);  // on its way, not there yet
    const int part = k.frame().channel[c.channel] - kCentre[c.channel];
    EXPECT_NE(part, 0);
    EXPECT_LT(std::abs(part), std::abs(c.change));
    k.advance(0.1);
    k.press(c.key);  // a key-repeat that slipped through changes nothing
    for (int i = 0; i < 100; ++i) k.advance(0.05);  // held: it stays deflected
    for (int ch = 0; ch < 4; ++ch) {
      EXPECT_EQ(k.frame().channel[ch] - kCentre[ch], ch == c.channel ? c.change : 0) << ch;
    }
    k.release(c.key);
    k.advance(0.1);
    EXPECT_EQ(k.frame().channel[c.channel], kCentre[c.channel]);  // sprung back
  }
  // Both ways at once: the stick stays centred.
  KeyboardSticks k;
  k.press(StickKey::roll_left);
  k.press(StickKey::roll_right);
  k.advance(0.5);
  EXPECT_EQ(k.frame().channel[0], kCentre[0]);
}

TEST(KeyboardSticks, TheCollectiveStaysWhereItIsPut) {
  KeyboardSticks k;
  k.press(StickKey::collective_up);  // a step at once
  EXPECT_EQ(k.frame().channel[2], 460);
  k.advance(0.2);
  k.release(StickKey::collective_up);
  k.advance(60.0);
  EXPECT_EQ(k.frame().channel[2], 460);  // no spring
  k.press(StickKey::collective_up_fine);
  k.release(StickKey::collective_up_fine);
  EXPECT_EQ(k.frame().channel[2], 461);
  // A coarse step goes to the grid around mid, so mid is always reachable.
  k.press(StickKey::collective_down);
  k.release(StickKey::collective_down);
  EXPECT_EQ(k.frame().channel[2], 460);
  k.press(StickKey::collective_down);
  k.release(StickKey::collective_down);
  EXPECT_EQ(k.frame().channel[2], 450);
  // Held, it repeats: one step at once, one at 0.3 s, then one each 0.1 s.
  k.press(StickKey::collective_up);
  k.advance(0.25);
  EXPECT_EQ(k.frame().channel[2], 460);
  k.advance(0.1);  // 0.35 s
  EXPECT_EQ(k.frame().channel[2], 470);
  for (int i = 0; i < 10; ++i) k.advance(0.025);  // 0.6 s: repeats at 0.4, 0.5, 0.6
  EXPECT_EQ(k.frame().channel[2], 500);
  k.release(StickKey::collective_up);
  k.advance(1.0);
  EXPECT_EQ(k.frame().channel[2], 500);
}

TEST(KeyboardSticks, CountsNeverLeaveTheRadiosRange) {
  const StickKey keys[] = {StickKey::roll_left,          StickKey::roll_right,
                           StickKey::pitch_forward,      StickKey::pitch_back,
                           StickKey::yaw_left,           StickKey::yaw_right,
                           StickKey::collective_up,      StickKey::collective_down,
                           StickKey::collective_up_fine, StickKey::collective_down_fine};
  for (StickKey key : keys) {
    SCOPED_TRACE(static_cast<int>(key));
    KeyboardSticks k;
    k.press(key);
    for (int i = 0; i < 200; ++i) {
      k.advance(0.1);
      for (int ch = 0; ch < 4; ++ch) {
        ASSERT_GE(k.frame().channel[ch], kLow[ch]);
        ASSERT_LE(k.frame().channel[ch], kHigh[ch]);
      }
    }
  }
  KeyboardSticks k;
  k.press(StickKey::collective_up);
  k.advance(1e300);  // a stalled loop
  k.advance(std::nan(""));
  EXPECT_LE(k.frame().channel[2], kHigh[2]);
  for (int i = 0; i < 100; ++i) k.advance(0.1);
  EXPECT_EQ(k.frame().channel[2], kHigh[2]);  // the top is reached
  k.release(StickKey::collective_up);
  k.press(StickKey::collective_down);
  for (int i = 0; i < 100; ++i) k.advance(0.1);
  EXPECT_EQ(k.frame().channel[2], kLow[2]);  // and the bottom, off the grid
}

// A newcomer's first flight on the keyboard with the beginner preset,
// through the free-flight tick: a few taps of w lift off, back to mid
// holds the height, s settles it back on the ground.
TEST(KeyboardSticks, WithTheBeginnerPresetTheyLiftOffHoverAndLand) {
  FreeFlightOptions options;
  options.aids = beginner();
  FreeFlightState state;
  free_flight_begin(options, &state);
  KeyboardSticks keys;
  double t = 0.0;
  // Flies on for `seconds`; false once it has crashed (said once), so that
  // every loop below ends on a crash instead of waiting for a height.
  bool said = false;
  const auto fly = [&](double seconds) {
    for (double end = t + seconds; t < end; t += 0.055) {
      if (state.phase == FlightPhase::crashed) {
        if (!said) ADD_FAILURE() << t << " s: crashed: " << crash_reason(state.crash);
        said = true;
        return false;
      }
      keys.advance(0.055);
      free_flight_tick(options, keys.frame(), false, &state);
    }
    return state.phase != FlightPhase::crashed;
  };
  const auto tap = [&](StickKey key, int times) {
    for (int i = 0; i < times; ++i) {
      keys.press(key);
      fly(0.1);
      keys.release(key);
      fly(0.1);
    }
  };
  fly(3.0);
  EXPECT_EQ(state.phase, FlightPhase::on_ground);  // mid collective rests
  tap(StickKey::collective_up, 6);                 // 510: 0.9 ft/s up
  while (-heli_state.z < 8.0 && t < 60.0 && fly(0.055)) {
  }
  ASSERT_LT(t, 60.0) << "never reached 8 ft";
  tap(StickKey::collective_down, 6);  // back to mid: hold the height
  fly(2.0);
  const double height = -heli_state.z;
  const double x = heli_state.x, y = heli_state.y;
  double worst_height = 0.0, worst_tilt = 0.0, worst_drift = 0.0;
  for (int i = 0; i < static_cast<int>(30.0 / 0.055); ++i) {
    fly(0.055);
    worst_height = std::fmax(worst_height, std::fabs(-heli_state.z - height));
    worst_tilt =
        std::fmax(worst_tilt, std::fmax(std::fabs(heli_state.phi), std::fabs(heli_state.theta)));
    worst_drift = std::fmax(worst_drift, std::hypot(heli_state.x - x, heli_state.y - y));
  }
  EXPECT_GT(height, 7.0);
  EXPECT_LT(worst_height, 0.5);
  EXPECT_LT(worst_tilt, 3.0 * 3.14159265 / 180.0);
  std::printf("keyboard hover at %.1f ft: height within %.2f ft, tilt %.2f deg, drift %.2f ft\n",
              height, worst_height, worst_tilt * 180.0 / 3.14159265, worst_drift);
  // A touch of cyclic moves it, and it levels when let go.
  keys.press(StickKey::roll_right);
  fly(1.0);
  EXPECT_GT(heli_state.phi, 3.0 * 3.14159265 / 180.0);  // banked right
  keys.release(StickKey::roll_right);
  fly(3.0);
  EXPECT_LT(std::fabs(heli_state.phi), 3.0 * 3.14159265 / 180.0);
  tap(StickKey::collective_down, 5);  // 400: about 1.4 ft/s down
  while (state.phase != FlightPhase::on_ground && t < 200.0 && fly(0.055)) {
  }
  EXPECT_EQ(state.phase, FlightPhase::on_ground);
  EXPECT_EQ(heli_state.z, 0.0);
  apply_holds(built_in_holds());
}

}  // namespace
}  // namespace rcheli
