/*
 * Carries out the joystick options by joining SDL, the saved mapping and the device choice. Each
 * entry point starts SDL before it lists devices, and the two that pick a device load the saved
 * mapping first, because select_device takes it into account. Calibration then runs the terminal
 * dialogue and saves its result, while opening connects a stick source. The two treat a damaged
 * file differently: calibration replaces it, opening refuses it.
 */
#include "joystick_cli.h"

#include <ostream>

#include "calibration.h"
#include "joystick_config.h"
#include "joystick_source.h"
#include "sdl_joystick.h"

namespace rcheli::tx {
namespace {

// Builds the summary shown to the pilot, with parts such as "lateral axis 0 reversed". The
// threshold and direction of an axis reset are left out.
std::string describe(const JoystickConfig& c) {
  std::string s;
  for (std::size_t i = 0; i < kChannelKeys.size(); ++i)
    s += std::string(i ? ", " : "") + kChannelKeys[i] + " axis " +
         std::to_string(c.channel[i].axis) + (c.channel[i].reversed ? " reversed" : "");
  switch (c.reset.kind) {
    case ResetSwitch::Kind::kNone:
      s += ", no reset switch";
      break;
    case ResetSwitch::Kind::kButton:
      s += ", reset button " + std::to_string(c.reset.index);
      break;
    case ResetSwitch::Kind::kAxisAbove:
    case ResetSwitch::Kind::kAxisBelow:
      s += ", reset on axis " + std::to_string(c.reset.index);
      break;
  }
  return s;
}

}  // namespace

int list_joysticks(std::ostream& out, std::ostream& err) {
  Result<SdlJoysticks> sdl = SdlJoysticks::start();
  if (!sdl) {
    err << "rcheli-tx: " << sdl.error() << "\n";
    return 1;
  }
  out << format_device_list(list_devices());
  return 0;
}

int calibrate_joystick(std::string_view selector, int in_fd, std::ostream& out, std::ostream& err,
                       bool live) {
  Result<SdlJoysticks> sdl = SdlJoysticks::start();
  if (!sdl) {
    err << "rcheli-tx: " << sdl.error() << "\n";
    return 1;
  }
  // Checked before the dialogue starts, so the pilot does not go through all the steps with
  // nowhere to save.
  std::filesystem::path path = config_path();
  if (path.empty()) {
    err << "rcheli-tx: no home folder: nowhere to save the calibration\n";
    return 1;
  }
  Result<std::optional<JoystickConfig>> old = load_config(path);
  // Null both when the file is damaged and when there is none. Otherwise it points into old, which
  // must outlive the call to select_device.
  const JoystickConfig* old_config = old && *old ? &**old : nullptr;
  std::vector<DeviceInfo> devices = list_devices();
  Result<DeviceInfo> device = select_device(devices, selector, old_config);
  if (!device) {
    err << "rcheli-tx: " << device.error() << "\n" << format_device_list(devices);
    return 1;
  }
  // Nothing has been written up to here, so a calibration that is broken off leaves the old file
  // as it was.
  Result<JoystickConfig> result = run_calibration(*device, in_fd, out, live);
  if (!result) {
    err << "rcheli-tx: " << result.error() << "\n";
    return 1;
  }
  if (!old) out << "Replacing the damaged " << path.string() << "\n";
  if (Result<void> saved = save_config(path, *result); !saved) {
    err << "rcheli-tx: " << saved.error() << "\n";
    return 1;
  }
  out << "Saved to " << path.string() << ": " << describe(*result) << "\n";
  return 0;
}

// Compares the start only, because open_joystick puts the device list after the message of
// select_device.
bool no_joystick_connected(std::string_view error) {
  return error.starts_with(kNoJoysticksConnected);
}

Result<OpenedJoystick> open_joystick(std::string_view selector) {
  Result<SdlJoysticks> sdl = SdlJoysticks::start();
  if (!sdl) return Failure{sdl.error()};
  std::filesystem::path path = config_path();
  // Having no home folder counts as having no saved mapping, so a joystick can still be flown.
  Result<std::optional<JoystickConfig>> saved =
      path.empty() ? std::optional<JoystickConfig>() : load_config(path);
  if (!saved) {
    return Failure{saved.error() + "\n(fix or remove the file, or run rcheli-tx --calibrate)"};
  }
  std::vector<DeviceInfo> devices = list_devices();
  Result<DeviceInfo> device = select_device(devices, selector, *saved ? &**saved : nullptr);
  if (!device) {
    std::string list = format_device_list(devices);
    if (list.ends_with('\n')) list.pop_back();
    return Failure{device.error() + "\n" + list};
  }
  std::string which;
  JoystickConfig config = config_for_device(*saved, *device, which);
  Result<std::unique_ptr<JoystickSource>> source = JoystickSource::connect(*device, config);
  if (!source) {
    // config_for_device fills in which, and the hint to recalibrate depends on that text starting
    // with "saved"; rewording it there silently drops the hint.
    return Failure{source.error() +
                   (which.starts_with("saved") ? " (run rcheli-tx --calibrate)" : "")};
  }
  return OpenedJoystick{std::move(*source), "joystick \"" + device->name + "\" with " + which +
                                                ": " + describe(config)};
}

}  // namespace rcheli::tx
