// The start-up dialogue: which serial port the transmitter is on.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

#include "link/serial_port.h"

namespace rcheli {

inline constexpr const char* kPortPrompt =
    "TURN ON STICKS!!  Enter the Comport to use, 1, 2, 3, 4?\n";

// The port number on a line of input: an optional sign and decimal digits,
// blanks around them allowed; nothing else. Out-of-range numbers are kept
// as a number that no port accepts.
std::optional<int> parse_port_number(std::string_view line);

// Prompts on `out` and reads lines from `in` until a port opens; problems
// (not a number, a port that cannot be opened) get one line on `err` and
// the prompt again. Returns the open port, or -1 at end of input.
PortHandle ask_for_stick_port(std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace rcheli
