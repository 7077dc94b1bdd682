// What rcheli-tx's options --list, --calibrate and --joystick [NAME|INDEX]
// do with USB transmitters. The saved mapping lives in config_path().
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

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

// --joystick [NAME|INDEX]: the stick source for the device `selector` picks,
// flown with the saved mapping when it is this device's, else the defaults;
// `note` names the device and which mapping. A damaged saved file is refused
// (never half-used): nullptr with `error` set, as for any other failure.
std::unique_ptr<StickSource> open_joystick(std::string_view selector, std::string& note,
                                           std::string& error);

}  // namespace rcheli::tx
