/*
 * Samples a connected source while the virtual device's axes and buttons change, and checks the
 * channel counts that come out. Each sample reads the device afresh, so a test sets inputs first
 * and samples after. Sampling also carries the source through unplugging and reconnection, and it
 * keeps succeeding while the device is gone.
 */
#include "joystick_source.h"

#include <gtest/gtest.h>

#include "virtual_joystick.h"

namespace rcheli::tx {
namespace {

using JoystickSourceTest = testing::JoystickTest;

TxSticks sample(JoystickSource& s) {
  // Starts from values no expected result contains, so a field that sample() leaves unwritten
  // shows up in the comparison.
  TxSticks out{{0, 0, 0, 0}, 0xFF};
  EXPECT_TRUE(s.sample(0.0, out));
  return out;
}

TEST_F(JoystickSourceTest, AxisValuesInChannelCountsOut) {
  testing::VirtualJoystick tx("Test Radio");
  JoystickConfig c = default_config();
  c.channel[0] = ChannelAxis{1, false};
  c.channel[1] = ChannelAxis{0, true};
  c.channel[3] = ChannelAxis{5, false};
  c.reset = ResetSwitch{ResetSwitch::Kind::kButton, 2, 0};
  Result<std::unique_ptr<JoystickSource>> connected = JoystickSource::connect(tx.info(), c);
  ASSERT_TRUE(connected) << connected.error();
  JoystickSource& source = **connected;

  EXPECT_EQ(sample(source).channel, kNeutralSticks.channel);  // a new device reads centred
  tx.axis(0, 32767);   // drives longitudinal, reversed: full back
  tx.axis(1, -32768);  // lateral: full left
  tx.axis(2, 32767);   // collective: full up
  tx.axis(3, 32767);   // on no channel
  tx.axis(5, -16384);  // tail: half left
  TxSticks s = sample(source);
  // Axis 0 at +1 is reversed to -1, giving longitudinal 300. Axis 5 at -16384 is d = -0.5, so tail
  // is 500 + 100 = 600. Axis 3 is at its end but changes nothing.
  EXPECT_EQ(s.channel, (std::array<std::uint16_t, 4>{750, 300, 650, 600}));
  EXPECT_EQ(s.switches, 0);
  tx.button(2, true);
  EXPECT_EQ(sample(source).switches, 1);
  tx.button(2, false);
  EXPECT_EQ(sample(source).switches, 0);
  EXPECT_NE(source.status().find("\"Test Radio\" connected"), std::string::npos);
}

TEST_F(JoystickSourceTest, UnplugHoldsASafePositionAndReplugPicksItUp) {
  testing::VirtualJoystick tx("Test Radio");
  testing::VirtualJoystick other("Another Pad", 6, 4, 0x1111);
  Result<std::unique_ptr<JoystickSource>> connected =
      JoystickSource::connect(tx.info(), default_config());
  ASSERT_TRUE(connected) << connected.error();
  JoystickSource& source = **connected;
  tx.axis(0, 32767);
  tx.axis(1, 32767);
  tx.axis(2, 16384);  // collective half up: 450 + 100
  tx.axis(3, -32768);
  tx.button(0, true);
  EXPECT_EQ(sample(source).channel, (std::array<std::uint16_t, 4>{350, 700, 550, 700}));

  tx.detach();
  for (int frame = 0; frame < 3; ++frame) {  // the stream goes on, frame after frame
    TxSticks s = sample(source);
    // Collective keeps its last count, 550, while roll, pitch and tail go to neutral. Button 0 was
    // down at the unplug, yet the reset switch must read off. Repeating the frame shows that the
    // held value does not drift.
    EXPECT_EQ(s.channel, (std::array<std::uint16_t, 4>{550, 500, 550, 500}));
    EXPECT_EQ(s.switches, 0);
  }
  EXPECT_FALSE(source.connected());
  EXPECT_NE(source.status().find("UNPLUGGED"), std::string::npos) << source.status();
  // Another device does not take its place.
  other.axis(0, 32767);
  // Gives the source a chance to take the other pad, which it must not do.
  sample(source);
  EXPECT_FALSE(source.connected());

  tx.attach();
  tx.axis(1, -32768);
  TxSticks s = sample(source);
  EXPECT_TRUE(source.connected());
  EXPECT_EQ(source.reconnections(), 1);
  // Collective drops from the held 550 to 450, because the hold ends on reconnection and the
  // returned device reads centred. Only axis 1 was moved since, giving longitudinal 300.
  EXPECT_EQ(s.channel, (std::array<std::uint16_t, 4>{550, 300, 450, 500}));
  EXPECT_NE(source.status().find("connected again"), std::string::npos) << source.status();
}

TEST_F(JoystickSourceTest, RefusesAMappingTheDeviceCannotDrive) {
  // The default mapping needs four axes, so connecting must fail up front, before any sample is
  // taken.
  testing::VirtualJoystick tx("Two Axes", 2, 0);
  Result<std::unique_ptr<JoystickSource>> refused =
      JoystickSource::connect(tx.info(), default_config());
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.error().find("cannot use joystick \"Two Axes\""), std::string::npos)
      << refused.error();
}

}  // namespace
}  // namespace rcheli::tx
