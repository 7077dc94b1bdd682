// SDL2's plain joystick API (raw axes, buttons, hot-plug): the only part of
// SDL the transmitter uses. Call everything from the thread that created
// SdlJoysticks.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "joystick_config.h"
#include "result.h"

namespace rcheli::tx {

// SDL's joystick subsystem, up for the object's lifetime (nested objects
// share it). SDL installs no signal handlers, so Ctrl-C still ends the
// program, and posts no joystick events: devices are read directly.
class SdlJoysticks {
 public:
  static Result<SdlJoysticks> start();
  ~SdlJoysticks();
  SdlJoysticks(SdlJoysticks&& other) noexcept : live_(std::exchange(other.live_, false)) {}
  SdlJoysticks(const SdlJoysticks&) = delete;
  SdlJoysticks& operator=(const SdlJoysticks&) = delete;
  SdlJoysticks& operator=(SdlJoysticks&&) = delete;

 private:
  SdlJoysticks() = default;
  bool live_ = false;  // this object holds the subsystem up
};

struct DeviceInfo {
  int index = 0;     // SDL device index, valid until the next hot-plug
  std::string name;  // as the device reports it
  std::string guid;  // SDL GUID string: the identity a saved mapping is tied to
  int axes = 0;
  int buttons = 0;
  int hats = 0;
};

std::string guid_of_device(int device_index);
// The connected devices, with their axis and button counts (each is opened
// for a moment to count them).
std::vector<DeviceInfo> list_devices();
// The --list output: one line per device, or a hint when there is none.
std::string format_device_list(const std::vector<DeviceInfo>& devices);

// How select_device's failure begins when no joystick is connected at all.
inline constexpr std::string_view kNoJoysticksConnected = "no joysticks connected";

// Picks the device for --joystick [NAME|INDEX]. An empty selector takes the
// device of the saved mapping when it is connected, else the first one; a
// number is a device index; anything else matches a GUID exactly or a part
// of a name, ignoring case. Fails when nothing fits.
Result<DeviceInfo> select_device(const std::vector<DeviceInfo>& devices, std::string_view selector,
                                 const JoystickConfig* saved);

// The mapping to fly `device` with: the saved one when it was made for this
// device (or for any device), else the defaults. `note` says which.
JoystickConfig config_for_device(const std::optional<JoystickConfig>& saved,
                                 const DeviceInfo& device, std::string& note);
// Fails when `config` cannot drive a device with these inputs, saying why
// (a channel or the reset switch on an axis or button the device lacks).
Result<void> check_fits(const JoystickConfig& config, int axes, int buttons);

// The state of an open joystick after SDL's last update.
struct JoystickState {
  std::vector<std::int16_t> axes;
  std::vector<std::uint8_t> buttons;
};
void read_state(SDL_Joystick* joystick, JoystickState& state);

}  // namespace rcheli::tx
