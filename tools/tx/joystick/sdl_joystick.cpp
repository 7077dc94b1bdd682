/*
 * Wraps SDL's joystick calls, from starting the subsystem to reading raw inputs. start() has to
 * succeed before devices are listed or opened. select_device() picks from the list that
 * list_devices() made, and config_for_device() pairs the pick with a mapping. check_fits() then
 * holds that mapping against the device's real input counts, so that read_state() delivers the
 * axes and buttons the mapping names.
 */
#include "sdl_joystick.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

namespace rcheli::tx {
namespace {

// The cast to unsigned char matters: std::tolower is undefined for a negative char, which a
// non-ASCII device name can contain.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

Result<SdlJoysticks> SdlJoysticks::start() {
  // Keep SIGINT and SIGTERM ours: SDL would turn them into quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // There is no window to have focus; never drop joystick events for it.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    return Failure{std::string("cannot start SDL's joystick support: ") + SDL_GetError()};
  }
  // Devices are read directly after SDL_JoystickUpdate(); no event queue to
  // fill up, hot-plug still updates the device list.
  SDL_JoystickEventState(SDL_IGNORE);
  SdlJoysticks sdl;
  // Set only once the subsystem is up. A move clears the flag in the object moved from, so each
  // successful start is matched by one quit.
  sdl.live_ = true;
  return sdl;
}

SdlJoysticks::~SdlJoysticks() {
  if (live_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

std::string guid_of_device(int device_index) {
  // A GUID is 16 bytes, so its text is 32 hex digits and a terminating null.
  char text[33] = {};
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device_index), text, sizeof text);
  return text;
}

std::vector<DeviceInfo> list_devices() {
  SDL_JoystickUpdate();
  std::vector<DeviceInfo> devices;
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i) {
    DeviceInfo d;
    d.index = i;
    const char* name = SDL_JoystickNameForIndex(i);
    d.name = name ? name : "(no name)";
    d.guid = guid_of_device(i);
    // A device that cannot be opened stays in the list with its counts at 0, so the pilot still
    // sees its name and GUID.
    if (SDL_Joystick* j = SDL_JoystickOpen(i)) {
      d.axes = SDL_JoystickNumAxes(j);
      d.buttons = SDL_JoystickNumButtons(j);
      d.hats = SDL_JoystickNumHats(j);
      SDL_JoystickClose(j);
    }
    devices.push_back(std::move(d));
  }
  return devices;
}

std::string format_device_list(const std::vector<DeviceInfo>& devices) {
  std::ostringstream out;
  if (devices.empty()) {
    out << "No joysticks found. Is the transmitter connected and in USB joystick mode, and may\n"
           "this user read /dev/input/event*? (See \"Real transmitters\" in README.)\n";
    return out.str();
  }
  for (const DeviceInfo& d : devices) {
    out << d.index << ": \"" << d.name << "\"  " << d.guid << "  " << d.axes << " axes, "
        << d.buttons << " buttons";
    if (d.hats > 0) out << ", " << d.hats << " hats";
    out << "\n";
  }
  return out.str();
}

Result<DeviceInfo> select_device(const std::vector<DeviceInfo>& devices, std::string_view selector,
                                 const JoystickConfig* saved) {
  if (devices.empty()) return Failure{std::string(kNoJoysticksConnected)};
  if (selector.empty()) {
    if (saved && !saved->device.empty())
      for (const DeviceInfo& d : devices)
        if (lower(d.guid) == lower(saved->device)) return d;
    return devices.front();
  }
  int index = -1;
  auto [ptr, ec] = std::from_chars(selector.data(), selector.data() + selector.size(), index);
  // The number must take up the whole selector. "2" is an index, but "2.4G" stops at the point and
  // goes on to the GUID and name search, as do digits too large for an int.
  if (ec == std::errc{} && ptr == selector.data() + selector.size()) {
    for (const DeviceInfo& d : devices)
      if (d.index == index) return d;
    return Failure{"no joystick with index " + std::string(selector) + " (there are " +
                   std::to_string(devices.size()) + ")"};
  }
  std::string want = lower(selector);
  // The whole list is searched for the GUID before any name is tried, so an exact identity wins
  // over a partial name on an earlier device.
  for (const DeviceInfo& d : devices)
    if (lower(d.guid) == want) return d;
  for (const DeviceInfo& d : devices)
    if (lower(d.name).find(want) != std::string::npos) return d;
  return Failure{"no joystick named like \"" + std::string(selector) + "\""};
}

JoystickConfig config_for_device(const std::optional<JoystickConfig>& saved,
                                 const DeviceInfo& device, std::string& note) {
  if (saved && (saved->device.empty() || lower(saved->device) == lower(device.guid))) {
    note = "saved calibration";
    return *saved;
  }
  note = saved ? "defaults (the saved calibration is for \"" + saved->name +
                     "\"; run rcheli-tx --calibrate)"
               : "defaults (not calibrated; run rcheli-tx --calibrate)";
  JoystickConfig c = default_config();
  c.device = device.guid;
  c.name = device.name;
  // The default reset is a button, which check_fits() would refuse on a device without buttons.
  if (device.buttons == 0) c.reset = ResetSwitch{};  // nothing to reset with
  return c;
}

// Indexes start at 0, so one equal to the count is already out: with 4 axes, axis 3 fits and axis
// 4 is refused. The first misfit found is the one reported.
Result<void> check_fits(const JoystickConfig& config, int axes, int buttons) {
  for (std::size_t c = 0; c < kChannelKeys.size(); ++c)
    if (config.channel[c].axis >= axes)
      return Failure{std::string(kChannelKeys[c]) + " is on axis " +
                     std::to_string(config.channel[c].axis) + ", but the device has " +
                     std::to_string(axes) + " axes"};
  const ResetSwitch& r = config.reset;
  if (r.kind == ResetSwitch::Kind::kButton && r.index >= buttons)
    return Failure{"the reset switch is button " + std::to_string(r.index) +
                   ", but the device has " + std::to_string(buttons) + " buttons"};
  if ((r.kind == ResetSwitch::Kind::kAxisAbove || r.kind == ResetSwitch::Kind::kAxisBelow) &&
      r.index >= axes)
    return Failure{"the reset switch is axis " + std::to_string(r.index) + ", but the device has " +
                   std::to_string(axes) + " axes"};
  return {};
}

void read_state(SDL_Joystick* joystick, JoystickState& state) {
  // SDL reports failure as a negative count. Without the floor at 0, resize() would take it as an
  // enormous unsigned size.
  int axes = std::max(0, SDL_JoystickNumAxes(joystick));
  int buttons = std::max(0, SDL_JoystickNumButtons(joystick));
  state.axes.resize(axes);
  state.buttons.resize(buttons);
  for (int i = 0; i < axes; ++i) state.axes[i] = SDL_JoystickGetAxis(joystick, i);
  for (int i = 0; i < buttons; ++i) state.buttons[i] = SDL_JoystickGetButton(joystick, i) ? 1 : 0;
}

}  // namespace rcheli::tx
