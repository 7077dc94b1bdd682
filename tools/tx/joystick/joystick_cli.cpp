#include "joystick_cli.h"

#include <ostream>

#include "calibration.h"
#include "joystick_config.h"
#include "joystick_source.h"
#include "sdl_joystick.h"

namespace rcheli::tx {
namespace {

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
  SdlJoysticks sdl;
  if (!sdl.ok()) {
    err << "rcheli-tx: " << sdl.error() << "\n";
    return 1;
  }
  out << format_device_list(list_devices());
  return 0;
}

int calibrate_joystick(std::string_view selector, int in_fd, std::ostream& out, std::ostream& err,
                       bool live) {
  SdlJoysticks sdl;
  if (!sdl.ok()) {
    err << "rcheli-tx: " << sdl.error() << "\n";
    return 1;
  }
  std::filesystem::path path = config_path();
  if (path.empty()) {
    err << "rcheli-tx: no home folder: nowhere to save the calibration\n";
    return 1;
  }
  LoadedConfig old = load_config(path);
  std::vector<DeviceInfo> devices = list_devices();
  std::string error;
  std::optional<DeviceInfo> device =
      select_device(devices, selector, old.config ? &*old.config : nullptr, error);
  if (!device) {
    err << "rcheli-tx: " << error << "\n" << format_device_list(devices);
    return 1;
  }
  std::optional<JoystickConfig> result = run_calibration(*device, in_fd, out, live, error);
  if (!result) {
    err << "rcheli-tx: " << error << "\n";
    return 1;
  }
  if (old.status == LoadedConfig::Status::kDamaged)
    out << "Replacing the damaged " << path.string() << "\n";
  if (std::string fault = save_config(path, *result); !fault.empty()) {
    err << "rcheli-tx: " << fault << "\n";
    return 1;
  }
  out << "Saved to " << path.string() << ": " << describe(*result) << "\n";
  return 0;
}

std::unique_ptr<StickSource> open_joystick(std::string_view selector, std::string& note,
                                           std::string& error) {
  SdlJoysticks sdl;
  if (!sdl.ok()) {
    error = sdl.error();
    return nullptr;
  }
  std::filesystem::path path = config_path();
  LoadedConfig saved = path.empty() ? LoadedConfig{} : load_config(path);
  if (saved.status == LoadedConfig::Status::kDamaged) {
    error = saved.message + "\n(fix or remove the file, or run rcheli-tx --calibrate)";
    return nullptr;
  }
  std::vector<DeviceInfo> devices = list_devices();
  std::optional<DeviceInfo> device =
      select_device(devices, selector, saved.config ? &*saved.config : nullptr, error);
  if (!device) {
    std::string list = format_device_list(devices);
    if (list.ends_with('\n')) list.pop_back();
    error += "\n" + list;
    return nullptr;
  }
  std::string which;
  JoystickConfig config = config_for_device(saved.config, *device, which);
  try {
    auto source = std::make_unique<JoystickSource>(*device, config);
    note = "joystick \"" + device->name + "\" with " + which + ": " + describe(config);
    return source;
  } catch (const std::exception& e) {
    error = e.what();
    if (which.starts_with("saved")) error += " (run rcheli-tx --calibrate)";
    return nullptr;
  }
}

}  // namespace rcheli::tx
