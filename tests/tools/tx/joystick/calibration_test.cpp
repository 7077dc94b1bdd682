#include "calibration.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "virtual_joystick.h"

namespace rcheli::tx {
namespace {

// A mode-2 gamepad-style layout, nothing like the defaults: axis 0 yaw,
// 1 collective (up is negative), 2 roll, 3 pitch (forward is negative),
// 4 a two-position switch, 5 unused; centres off zero, ends short of full.
class CalibrationTest : public testing::JoystickTest {
 protected:
  void set(std::array<Sint16, 6> axes) {
    for (int a = 0; a < 6; ++a) tx_.axis(a, axes[a]);
    SDL_JoystickUpdate();
    read_state(tx_.handle(), state_);
    cal_.observe(DeviceReading{state_.axes, state_.buttons});
  }
  void press(int b, bool down) {
    tx_.button(b, down);
    set(last_);
  }
  void set_all(std::array<Sint16, 6> axes) {
    last_ = axes;
    set(axes);
  }
  // Every stick to both ends, then centred.
  void range_and_centre() {
    set_all({-30000, -29000, -31000, -28000, kOff, 0});
    set_all({31000, 30000, 32000, 29000, kOff, 0});
    EXPECT_EQ(cal_.advance(), "4 axes moved.");
    set_all(kCentre);
    EXPECT_EQ(cal_.advance(), "Centre taken.");
  }
  static constexpr Sint16 kOff = -32768;
  static constexpr std::array<Sint16, 6> kCentre{500, -200, 0, 300, kOff, 0};

  testing::VirtualJoystick tx_{"Test Pad", 6, 4};
  Calibrator cal_{"03000000c82d00000631000011010000", "Test Pad"};
  JoystickState state_;
  std::array<Sint16, 6> last_{};
};

TEST_F(CalibrationTest, ScriptedSequenceFindsAxesSensesRangesAndResetSwitch) {
  EXPECT_EQ(cal_.step(), Calibrator::Step::kRange);
  range_and_centre();
  auto hold = [&](int axis, Sint16 value) {
    std::array<Sint16, 6> a = kCentre;
    a[axis] = value;
    set_all(a);
    return cal_.advance();
  };
  EXPECT_EQ(cal_.step(), Calibrator::Step::kRollRight);
  EXPECT_EQ(hold(2, 32000), "lateral: axis 2");
  EXPECT_EQ(hold(3, -28000), "longitudinal: axis 3, reversed");
  EXPECT_EQ(hold(1, -29000), "collective: axis 1, reversed");
  EXPECT_EQ(hold(0, 25000), "tail: axis 0");  // most of the way is enough
  std::array<Sint16, 6> on = kCentre;
  on[4] = 32767;
  set_all(on);
  EXPECT_EQ(cal_.advance(), "reset: axis 4 above -1");
  ASSERT_TRUE(cal_.done());

  const JoystickConfig& c = cal_.result();
  EXPECT_EQ(c.device, "03000000c82d00000631000011010000");
  EXPECT_EQ(c.channel[0], (ChannelAxis{2, false}));
  EXPECT_EQ(c.channel[1], (ChannelAxis{3, true}));
  EXPECT_EQ(c.channel[2], (ChannelAxis{1, true}));
  EXPECT_EQ(c.channel[3], (ChannelAxis{0, false}));
  EXPECT_EQ(axis_calibration(c, 1), (AxisCalibration{-29000, -200, 30000}));
  EXPECT_EQ(axis_calibration(c, 0), (AxisCalibration{-30000, 500, 31000}));
  EXPECT_EQ(c.calibration.size(), 4u);  // sticks only; the switch needs none
  EXPECT_TRUE(check_config(c)) << check_config(c).error();

  // Flown with the result: centred is neutral, the held ends are full
  // right roll, forward pitch, collective up, right yaw, and the switch resets.
  auto fly = [&](std::array<std::int16_t, 6> a) {
    return map_sticks(c, DeviceReading{a, std::span<const std::uint8_t>{}});
  };
  EXPECT_EQ(fly({500, -200, 0, 300, kOff, 0}).channel, kNeutralSticks.channel);
  TxSticks full = fly({31000, -29000, 32000, -28000, 32767, 0});
  EXPECT_EQ(full.channel, (std::array<std::uint16_t, 4>{350, 700, 650, 300}));
  EXPECT_EQ(full.switches, 1);
}

TEST_F(CalibrationTest, StepsAreRepeatedUntilTheSticksDoWhatIsAsked) {
  set_all(kCentre);
  EXPECT_NE(cal_.advance().find("Only 0 axes moved"), std::string::npos);
  set_all({-30000, -29000, -31000, 300, kOff, 0});
  set_all({31000, 30000, 32000, 300, kOff, 0});  // pitch left out
  EXPECT_NE(cal_.advance().find("Only 3 axes moved"), std::string::npos);
  EXPECT_EQ(cal_.step(), Calibrator::Step::kRange);
  set_all({500, -200, 0, -28000, kOff, 0});
  set_all({500, -200, 0, 29000, kOff, 0});
  EXPECT_EQ(cal_.advance(), "4 axes moved.");
  set_all(kCentre);
  cal_.advance();

  std::array<Sint16, 6> small = kCentre;
  small[2] = 10000;  // about a third of the way: not at the end
  set_all(small);
  EXPECT_NE(cal_.advance().find("hold it there"), std::string::npos);
  EXPECT_EQ(cal_.step(), Calibrator::Step::kRollRight);
  small[2] = -31000;  // full left instead of right: found, and reversed
  set_all(small);
  EXPECT_EQ(cal_.advance(), "lateral: axis 2, reversed");
  // An axis taken once is not offered again.
  set_all(small);
  EXPECT_NE(cal_.advance().find("hold it there"), std::string::npos);
}

TEST_F(CalibrationTest, ResetByButtonOrNone) {
  for (bool with_button : {true, false}) {
    cal_ = Calibrator{"", "Test Pad"};
    tx_.button(1, true);  // a button already down when centring is not the switch
    range_and_centre();
    for (int a : {2, 3, 1, 0}) {
      std::array<Sint16, 6> held = kCentre;
      held[a] = 29000;
      set_all(held);
      cal_.advance();
    }
    set_all(kCentre);
    if (with_button) press(3, true);
    EXPECT_EQ(cal_.advance(), with_button ? "reset: button 3" : "reset: none");
    EXPECT_TRUE(cal_.done());
    EXPECT_EQ(cal_.result().reset.kind,
              with_button ? ResetSwitch::Kind::kButton : ResetSwitch::Kind::kNone);
    press(3, false);
  }
}

TEST_F(CalibrationTest, TerminalRunEndsWithoutResultWhenInputEnds) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "\n\n", 2), 2);
  close(fds[1]);
  std::ostringstream out;
  Result<JoystickConfig> c = run_calibration(tx_.info(), fds[0], out, false);
  close(fds[0]);
  EXPECT_FALSE(c);
  EXPECT_NE(c.error().find("nothing saved"), std::string::npos) << c.error();
  std::string text = out.str();
  EXPECT_NE(text.find("Calibrating \"Test Pad\""), std::string::npos) << text;
  // Both Enter presses were taken, and the sticks had not moved.
  std::size_t first = text.find("Only 0 axes moved");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find("Only 0 axes moved", first + 1), std::string::npos) << text;
}

}  // namespace
}  // namespace rcheli::tx
