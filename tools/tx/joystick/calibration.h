// Calibration in the terminal: the pilot moves every stick to both ends,
// centres them, then holds each stick function at one end in turn (which
// finds the axis of each channel and its sense) and flips the reset switch.
// The result is a complete JoystickConfig for the device.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "joystick_config.h"
#include "result.h"
#include "sdl_joystick.h"
#include "stick_mapping.h"

namespace rcheli::tx {

// Least travel, raw units, that makes an axis a stick; a quarter of the full
// range, far above noise and far below any real stick's travel.
inline constexpr int kMinStickTravel = 16384;
// Least change, raw units, of a non-stick axis taken as the reset switch.
inline constexpr int kMinSwitchChange = 16384;
// Share of its half travel a stick must be held at to count as "at the end".
inline constexpr double kMinHeldDeflection = 0.5;

// The calibration as a state machine, fed device readings and Enter presses;
// free of SDL and of the terminal so a script can drive it.
class Calibrator {
 public:
  enum class Step {
    kRange,
    kCentre,
    kRollRight,
    kPitchForward,
    kCollectiveUp,
    kYawRight,
    kReset,
    kDone
  };

  Calibrator(std::string device_guid, std::string device_name);

  Step step() const { return step_; }
  bool done() const { return step_ == Step::kDone; }
  std::string prompt() const;  // what the pilot is to do now
  // A reading of the device; call it as often as readings come.
  void observe(const DeviceReading& reading);
  // Enter pressed: takes the last reading for this step. Returns a line for
  // the pilot: what was found, or why the step must be done again.
  std::string advance();
  // The mapping found; complete once done().
  const JoystickConfig& result() const { return config_; }

 private:
  std::string take_range();
  std::string take_centre();
  std::string take_direction(Channel channel);
  std::string take_reset();

  Step step_ = Step::kRange;
  JoystickConfig config_;
  std::vector<int> now_, lo_, hi_, centre_;
  std::vector<std::uint8_t> buttons_, centre_buttons_;
  std::vector<bool> assigned_;
};

// Runs the calibration on `device`: prompts on `out`, counts Enter presses
// on `in_fd`, reads the device between them. With `live`, keeps a line of
// raw axis values and buttons under the prompt. Fails when the input ends or
// the device goes away first.
Result<JoystickConfig> run_calibration(const DeviceInfo& device, int in_fd, std::ostream& out,
                                       bool live);

}  // namespace rcheli::tx
