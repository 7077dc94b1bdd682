// The start-up dialogue: which serial port the transmitter is on.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>

#include "link/serial_port.h"

namespace rcheli {

inline constexpr const char* kPortPrompt =
    "TURN ON STICKS!!  Enter the Comport to use, 1, 2, 3, 4?\n";

// Longest line taken at the prompt, in characters; longer lines are
// dropped with a message. Input running on this long without a line end
// ends the dialogue.
inline constexpr std::size_t kMaxPortLine = 256;
inline constexpr std::size_t kMaxDroppedLine = std::size_t{1} << 20;

// The port number on a line of input: an optional sign and decimal digits,
// blanks around them allowed; nothing else. Out-of-range numbers are kept
// as a number that no port accepts.
std::optional<int> parse_port_number(std::string_view line);

// Prompts on `out` and reads lines from `in` until a port opens; problems
// (not a number, a line too long, a port that cannot be opened) get one
// line on `err` and the prompt again. Returns the open port, or -1 at end
// of input (or input that is not lines of text, reported on `err`); the
// number typed goes to *chosen when given.
PortHandle ask_for_stick_port(std::FILE* in, std::FILE* out, std::FILE* err, int* chosen = nullptr);

// Opens COM<port> for the transmitter; on failure says why on `err` (one
// line) and returns -1.
PortHandle open_stick_port_or_report(int port, std::FILE* err);

}  // namespace rcheli
