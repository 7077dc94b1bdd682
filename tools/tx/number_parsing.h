// Numbers as typed in rcheli-tx's options and scripts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace rcheli::tx {

// A whole number from 0 to `max`, decimal or 0x-hexadecimal (no octal: a
// leading zero is decimal). Throws std::invalid_argument naming `what`.
std::uint64_t parse_number(const std::string& text, std::uint64_t max, const std::string& what);

// "C0,C1,C2,C3": four channel counts 0..65535, for --sticks.
std::array<std::uint16_t, 4> parse_channels(const std::string& text);

}  // namespace rcheli::tx
