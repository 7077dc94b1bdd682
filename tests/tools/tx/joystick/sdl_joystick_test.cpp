/*
 * Covers the steps between finding a device and flying it: listing the devices, selecting one,
 * choosing its configuration and checking that the mapping fits. Only the listing test needs a
 * virtual joystick; the others work on plain device records, so their identities and input counts
 * are fixed by hand.
 */
#include "sdl_joystick.h"

#include <gtest/gtest.h>

#include "virtual_joystick.h"

namespace rcheli::tx {
namespace {

using SdlJoystick = testing::JoystickTest;

TEST_F(SdlJoystick, ListShowsIndexNameIdentityAxesAndButtons) {
  testing::VirtualJoystick tx("Test Radio TX16", 8, 24);
  DeviceInfo d = tx.info();
  EXPECT_EQ(d.name, "Test Radio TX16");
  EXPECT_EQ(d.axes, 8);
  EXPECT_EQ(d.buttons, 24);
  EXPECT_EQ(d.guid.size(), 32u);
  std::string listed = format_device_list(list_devices());
  std::string line =
      std::to_string(d.index) + ": \"Test Radio TX16\"  " + d.guid + "  8 axes, 24 buttons\n";
  EXPECT_NE(listed.find(line), std::string::npos) << listed;
  // An empty list still prints something: a hint that names the input device nodes.
  EXPECT_NE(format_device_list({}).find("/dev/input/event"), std::string::npos);
}

TEST(SelectDevice, BySavedIdentityIndexGuidOrName) {
  const std::vector<DeviceInfo> devices{
      {0, "Gamepad F310", "030000006d04000016c2000000000000", 6, 12, 1},
      {1, "FrSky Taranis Joystick", "03000000830400001ed4000000000000", 8, 24, 0},
  };
  JoystickConfig saved = default_config();
  saved.device = "03000000830400001ED4000000000000";  // case does not matter
  struct Case {
    const char* selector;
    const JoystickConfig* saved;
    int expected;  // device index, -1 for none
  };
  // With no selector, the saved identity decides, or the first device if nothing is saved. An
  // explicit selector beats the saved identity, as "0" does here. "1" also occurs in the name
  // "Gamepad F310" but picks device 1, so an index goes before a name match. Names match on a
  // part, in either case, and "2" is past the end of the list.
  const Case cases[] = {
      {"", nullptr, 0},
      {"", &saved, 1},
      {"1", nullptr, 1},
      {"0", &saved, 0},
      {"taranis", nullptr, 1},
      {"F310", &saved, 0},
      {"2", nullptr, -1},
      {"Spektrum", nullptr, -1},
      {"030000006d04000016c2000000000000", nullptr, 0},
  };
  for (const Case& k : cases) {
    Result<DeviceInfo> d = select_device(devices, k.selector, k.saved);
    if (k.expected < 0) {
      EXPECT_FALSE(d) << k.selector;
      EXPECT_FALSE(d.error().empty()) << k.selector;
    } else {
      ASSERT_TRUE(d) << k.selector << ": " << d.error();
      EXPECT_EQ(d->index, k.expected) << k.selector;
    }
  }
  Result<DeviceInfo> none = select_device({}, "", nullptr);
  EXPECT_FALSE(none);
  EXPECT_EQ(none.error(), "no joysticks connected");
}

TEST(ConfigForDevice, SavedOnlyForItsOwnDevice) {
  DeviceInfo dev{0, "Radio", "03000000830400001ed4000000000000", 8, 0, 0};
  JoystickConfig saved = default_config();
  // Differs from the defaults, so the record that comes back shows which one was chosen.
  saved.channel[1].reversed = true;
  std::string note;

  // The same identity in other letter case must still match.
  saved.device = "03000000830400001ED4000000000000";
  EXPECT_EQ(config_for_device(saved, dev, note), saved);
  EXPECT_EQ(note, "saved calibration");

  saved.device = "";  // a hand-written file for any device
  EXPECT_EQ(config_for_device(saved, dev, note), saved);

  // Another device's identity: its reversal must not carry over, and the note has to say that
  // defaults are in use and how to calibrate.
  saved.device = "030000006d04000016c2000000000000";
  JoystickConfig other = config_for_device(saved, dev, note);
  EXPECT_FALSE(other.channel[1].reversed);
  EXPECT_EQ(other.reset.kind, ResetSwitch::Kind::kNone);  // the device has no buttons
  EXPECT_NE(note.find("defaults"), std::string::npos);
  EXPECT_NE(note.find("--calibrate"), std::string::npos);
}

TEST(CheckFits, MappingNeedsTheDevicesAxesAndButtons) {
  JoystickConfig c = default_config();
  // Four axes and one button are the least the defaults need: axes 0 to 3 and button 0. One fewer
  // of either fails and names the input that is lacking.
  EXPECT_TRUE(check_fits(c, 4, 1));
  EXPECT_NE(check_fits(c, 3, 1).error().find("tail is on axis 3"), std::string::npos);
  EXPECT_NE(check_fits(c, 4, 0).error().find("button 0"), std::string::npos);
  // With the reset on axis 4, five axes are needed and no button at all.
  c.reset = ResetSwitch{ResetSwitch::Kind::kAxisBelow, 4, 0};
  EXPECT_NE(check_fits(c, 4, 1).error().find("axis 4"), std::string::npos);
  EXPECT_TRUE(check_fits(c, 5, 0));
}

}  // namespace
}  // namespace rcheli::tx
