// What rcheli-tx's options --list, --calibrate and --joystick [NAME|INDEX]
// do with USB transmitters. The saved mapping lives in config_path().
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "result.h"
#include "tools/tx/stick_source.h"

namespace rcheli::tx {

// --list: the connected joysticks with index, name, identity, axes and
// buttons. Returns the exit status.
int list_joysticks(std::ostream& out, std::ostream& err);

// --calibrate: calibrates the device `selector` picks (as for --joystick),
// reading Enter presses from `in_fd`, and saves the result. `live` shows the
// raw axis values while it runs (for a terminal). Returns the exit status.
int calibrate_joystick(std::string_view selector, int in_fd, std::ostream& out, std::ostream& err,
                       bool live);

struct OpenedJoystick {
  std::unique_ptr<StickSource> source;
  std::string note;  // the device and which mapping it flies with
};

// --joystick [NAME|INDEX]: the stick source for the device `selector` picks,
// flown with the saved mapping when it is this device's, else the defaults.
// A damaged saved file is refused (never half-used), as is any other fault.
Result<OpenedJoystick> open_joystick(std::string_view selector);

// rcheli-tx's exit status when no joystick is connected at all, so that a
// launcher can say so.
inline constexpr int kNoJoystickStatus = 3;
// Whether open_joystick's failure `error` is that no joystick is connected.
bool no_joystick_connected(std::string_view error);

}  // namespace rcheli::tx
