/*
 * Checks the transmitter settings from text to record and back, then the file on disk. Parsing
 * yields a record or an error with its line number; formatting must produce text that parses to an
 * equal record; loading and saving add the path, the missing-file case and the refusal of invalid
 * records. One hand-written sample feeds the parsing, round-trip and file tests. The path test
 * changes the process environment and puts it back at the end.
 */
#include "joystick_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "link/user_dirs.h"
#include "virtual_joystick.h"

namespace rcheli::tx {
namespace {

// Loose on purpose: a comment line, a blank line, uneven spaces and a carriage return must all be
// accepted. The '#' and the second '=' in the name belong to the value, so neither may cut it
// short. Only axis 1 has a calibration line.
const char* const kSample =
    "# a hand-written file\n"
    "format = 1\n"
    "device = 03000000c82d00000631000011010000\n"
    "name = Radio # 7 = mine\n"
    "\n"
    "lateral = 3\n"
    "  longitudinal   =  2   reversed  \r\n"
    "collective = 1 reversed\n"
    "tail = 0\n"
    "reset = axis 5 below -100\n"
    "axis 1 = -30000 -1000 31000\n";

TEST(JoystickConfig, ParsesTheDocumentedFormat) {
  Result<JoystickConfig, ConfigError> p = parse_config(kSample);
  ASSERT_TRUE(p) << p.error().to_string();
  const JoystickConfig& c = *p;
  EXPECT_EQ(c.device, "03000000c82d00000631000011010000");
  EXPECT_EQ(c.name, "Radio # 7 = mine");
  EXPECT_EQ(c.channel[0], (ChannelAxis{3, false}));
  EXPECT_EQ(c.channel[1], (ChannelAxis{2, true}));
  EXPECT_EQ(c.channel[2], (ChannelAxis{1, true}));
  EXPECT_EQ(c.channel[3], (ChannelAxis{0, false}));
  EXPECT_EQ(c.reset, (ResetSwitch{ResetSwitch::Kind::kAxisBelow, 5, -100}));
  // Only axes with a line of their own get an entry; axis_calibration supplies the full range for
  // the others, as for axis 0 below.
  ASSERT_EQ(c.calibration.size(), 1u);
  EXPECT_EQ(axis_calibration(c, 1), (AxisCalibration{-30000, -1000, 31000}));
  EXPECT_EQ(axis_calibration(c, 0), (AxisCalibration{-32768, 0, 32767}));  // full range
}

TEST(JoystickConfig, FormatReadsBackToTheSameRecord) {
  JoystickConfig c = *parse_config(kSample);
  // A second entry beside axis 1 makes the formatter write more than one axis line, with limits at
  // the ends of the 16-bit range.
  c.calibration[3] = AxisCalibration{-32768, 12, 32767};
  // Each reset kind has its own text form, so each needs its own round trip. Comparing whole
  // records also catches a field the formatter forgets.
  for (ResetSwitch r : {ResetSwitch{}, ResetSwitch{ResetSwitch::Kind::kButton, 7, 0},
                        ResetSwitch{ResetSwitch::Kind::kAxisAbove, 4, 30000}}) {
    c.reset = r;
    Result<JoystickConfig, ConfigError> back = parse_config(format_config(c));
    ASSERT_TRUE(back) << back.error().to_string() << "\n" << format_config(c);
    EXPECT_EQ(*back, c);
  }
  EXPECT_TRUE(check_config(default_config())) << check_config(default_config()).error();
}

TEST(JoystickConfig, DamagedFilesAreRejectedWithTheirLine) {
  const std::string head = "format = 1\nlateral = 0\nlongitudinal = 1\ncollective = 2\n";
  // The first index that is out of range, since valid ones run from 0 to kMaxDeviceInputs - 1.
  const std::string past = std::to_string(kMaxDeviceInputs);
  struct Case {
    std::string text;
    int line;
    const char* says;
  };
  const Case cases[] = {
      {head + "tail = 3\nreset = none\nthis is no setting\n", 7, "KEY = VALUE"},
      {head + "tail = 3\nreset = none\nrudder = 3\n", 7, "unknown key 'rudder'"},
      {head + "tail = 3\nreset = none\ncollective = 2\n", 7, "given twice"},
      {head + "tail = x\nreset = none\n", 5, "tail = AXIS"},
      {head + "tail = 3 backwards\nreset = none\n", 5, "tail = AXIS"},
      {head + "tail = 300\nreset = none\n", 5, "AXIS 0 to 255"},
      // One past the bound, where a later check would hide the line.
      {head + "tail = " + past + "\nreset = none\n", 5, "AXIS 0 to 255"},
      {head + "tail = 3\nreset = button " + past + "\n", 6, "reset = button N"},
      {head + "tail = 3\nreset = axis " + past + " above 0\n", 6, "reset = axis N above"},
      {head + "tail = 3\nreset = none\naxis " + past + " = -1000 0 1000\n", 7, "axis index"},
      {head + "tail = 3\nreset = button\n", 6, "reset = button N"},
      {head + "tail = 3\nreset = axis 4 above 40000\n", 6, "reset = axis N above"},
      {head + "tail = 3\nreset = none\naxis 2 = -100 0\n", 7, "MINIMUM CENTRE MAXIMUM"},
      {head + "tail = 3\nreset = none\naxis 2 = 100 0 -100\n", 7, "centre must lie"},
      {head + "tail = 3\nreset = none\naxis 2 = -32768 32700 32767\n", 7, "centre must lie"},
      {head + "tail = 3\nreset = none\naxis x = -1000 0 1000\n", 7, "axis index"},
      {head + "tail = 1\nreset = none\n", 5, "longitudinal and tail both on axis 1"},
      {head + "tail = 3\nreset = axis 2 above 0\n", 6, "drives collective"},
      {head + "tail = 3\nreset = none\ndevice = joystick\n", 7, "GUID"},
      {"format = 2\n", 1, "unsupported format"},
      {head + "reset = none\n", 0, "missing 'tail'"},
      {"", 0, "missing 'format'"},
  };
  for (const Case& k : cases) {
    Result<JoystickConfig, ConfigError> p = parse_config(k.text);
    EXPECT_FALSE(p) << k.text;
    // The line is checked apart from the message, because a right message with the wrong line
    // would send the user to the wrong place.
    EXPECT_EQ(p.error().line, k.line) << k.text;
    EXPECT_NE(p.error().message.find(k.says), std::string::npos)
        << "got \"" << p.error().message << "\" for\n"
        << k.text;
  }
  EXPECT_EQ((ConfigError{7, "unknown key"}).to_string(), "line 7: unknown key");
}

TEST(JoystickConfig, PathFollowsXdgConfigHome) {
  const char* old_xdg = getenv("XDG_CONFIG_HOME");
  const char* old_home = getenv("HOME");
  // Copied before the first setenv, which may invalidate the pointers from getenv. Afterwards the
  // old pointers only tell whether a variable was set.
  std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";

  setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
  setenv("HOME", "/home/pilot", 1);
  EXPECT_EQ(config_path(), "/tmp/xdg/rcheli/transmitter.conf");
  // An empty variable counts as unset, so the path falls back to .config under HOME.
  setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(config_path(), "/home/pilot/.config/rcheli/transmitter.conf");
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // ignored, as the XDG rules say
  EXPECT_EQ(config_path(), "/home/pilot/.config/rcheli/transmitter.conf");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");  // the home from the password database, as for every per-user folder
  ASSERT_TRUE(config_dir());
  EXPECT_EQ(config_path(), *config_dir() / "transmitter.conf");

  // Unset and empty are different states, so a variable that was unset is removed again, not set
  // to "". Later tests in the same process see this environment.
  old_xdg ? setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  old_home ? setenv("HOME", saved_home.c_str(), 1) : unsetenv("HOME");
}

using JoystickConfigFile = testing::JoystickTest;

TEST_F(JoystickConfigFile, SavedFileReadsBack) {
  // Two levels of result: the outer one fails on an error, while the inner optional is empty when
  // there is simply no file. A missing file is therefore a success.
  Result<std::optional<JoystickConfig>> none = load_config(conf());
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);  // no file
  JoystickConfig c = *parse_config(kSample);
  Result<void> saved = save_config(conf(), c);  // creates the rcheli folder
  ASSERT_TRUE(saved) << saved.error();
  Result<std::optional<JoystickConfig>> back = load_config(conf());
  ASSERT_TRUE(back) << back.error();
  ASSERT_TRUE(*back);
  EXPECT_EQ(**back, c);
  // A finished save must leave no temporary file beside the real one.
  EXPECT_FALSE(std::filesystem::exists(conf().string() + ".tmp"));
}

TEST_F(JoystickConfigFile, DamagedFileIsReportedWithPathAndLineAndNotUsed) {
  std::filesystem::create_directories(conf().parent_path());
  // The seventh line has two numbers where minimum, centre and maximum are needed.
  std::ofstream(conf()) << "format = 1\nlateral = 0\nlongitudinal = 1\ncollective = 2\n"
                           "tail = 3\nreset = none\naxis 0 = -32768 0\n";
  Result<std::optional<JoystickConfig>> back = load_config(conf());
  EXPECT_FALSE(back);  // damaged: no record at all
  // Position 0 means the message begins with the path and line, not merely contains them.
  EXPECT_EQ(back.error().find(conf().string() + ": line 7: "), 0u) << back.error();
}

TEST_F(JoystickConfigFile, UnsavableRecordLeavesTheOldFile) {
  JoystickConfig good = default_config();
  ASSERT_TRUE(save_config(conf(), good));
  JoystickConfig bad = good;
  // Lateral and tail now share an axis, which the check on saving must refuse before the existing
  // file is touched.
  bad.channel[3].axis = bad.channel[0].axis;
  Result<void> refused = save_config(conf(), bad);
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.error(), "");
  Result<std::optional<JoystickConfig>> kept = load_config(conf());
  // Both levels must hold before the double dereference below.
  ASSERT_TRUE(kept && *kept) << kept.error();
  EXPECT_EQ(**kept, good);
}

}  // namespace
}  // namespace rcheli::tx
