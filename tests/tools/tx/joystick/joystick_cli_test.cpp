/*
 * Drives the command-line entry points for listing, opening and calibrating against virtual
 * devices. The saved file at conf() links the steps: a test writes it first, then opening by a
 * part of the name picks the device up and applies the record. The failing cases check that the
 * error text is useful and that nothing gets written.
 */
#include "joystick_cli.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "joystick_config.h"
#include "virtual_joystick.h"

namespace rcheli::tx {
namespace {

using JoystickCli = testing::JoystickTest;

TEST_F(JoystickCli, ListNamesTheConnectedDevices) {
  testing::VirtualJoystick tx("Test Radio", 8, 16);
  std::ostringstream out, err;
  EXPECT_EQ(list_joysticks(out, err), 0);
  EXPECT_NE(out.str().find("\"Test Radio\"  " + tx.info().guid + "  8 axes, 16 buttons"),
            std::string::npos)
      << out.str();
}

TEST_F(JoystickCli, FliesTheSavedCalibrationOfThisDevice) {
  testing::VirtualJoystick tx("Test Radio");
  JoystickConfig saved = default_config();
  saved.device = tx.info().guid;
  saved.name = "Test Radio";
  saved.channel[2].reversed = true;
  // Uneven ends and an off-zero centre make the result depend on this record being loaded.
  saved.calibration[2] = AxisCalibration{-20000, 1000, 20000};
  ASSERT_TRUE(save_config(conf(), saved));

  Result<OpenedJoystick> opened = open_joystick("radio");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_NE(opened->note.find("saved calibration"), std::string::npos) << opened->note;
  tx.axis(2, -20000);  // reversed: full up
  TxSticks s;
  ASSERT_TRUE(opened->source->sample(0.0, s));
  // -20000 is the calibrated minimum, so d = -1, and the reversal makes it +1: 450 + 200 = 650.
  // Scaled over the full range it would reach only about 572.
  EXPECT_EQ(s.channel, (std::array<std::uint16_t, 4>{550, 500, 650, 500}));
}

TEST_F(JoystickCli, DamagedSavedFileStopsTheStartWithItsLine) {
  testing::VirtualJoystick tx("Test Radio");
  std::filesystem::create_directories(conf().parent_path());
  std::ofstream(conf()) << "format = 1\nlateral = 0\nlongitudinal = 1\ncollective = 1\n"
                           "tail = 3\nreset = none\n";
  Result<OpenedJoystick> opened = open_joystick("");
  EXPECT_FALSE(opened);
  const std::string& error = opened.error();
  EXPECT_NE(error.find("transmitter.conf: line 4: longitudinal and collective both on axis 1"),
            std::string::npos)
      << error;
}

TEST_F(JoystickCli, UnknownDeviceIsReportedWithTheList) {
  testing::VirtualJoystick tx("Test Radio");
  Result<OpenedJoystick> opened = open_joystick("Spektrum");
  EXPECT_FALSE(opened);
  const std::string& error = opened.error();
  EXPECT_NE(error.find("no joystick named like \"Spektrum\""), std::string::npos) << error;
  EXPECT_NE(error.find("\"Test Radio\""), std::string::npos) << error;
}

TEST_F(JoystickCli, CalibrationCutShortSavesNothing) {
  testing::VirtualJoystick tx("Test Radio");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With the write end closed, reading gives end of input at once instead of waiting for a key.
  close(fds[1]);  // no Enter at all
  std::ostringstream out, err;
  EXPECT_EQ(calibrate_joystick("Test Radio", fds[0], out, err, false), 1);
  close(fds[0]);
  EXPECT_NE(err.str().find("nothing saved"), std::string::npos) << err.str();
  EXPECT_FALSE(std::filesystem::exists(conf()));
}

}  // namespace
}  // namespace rcheli::tx
