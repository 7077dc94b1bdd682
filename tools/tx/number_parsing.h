// Numbers as typed in rcheli-tx's options and scripts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace rcheli::tx {

// A whole number from `min` (0 unless given) to `max`, decimal or
// 0x-hexadecimal (no octal: a leading zero is decimal). Throws
// std::invalid_argument naming `what`, worded as every program words a
// number out of its range (cli/plain_errors.h).
std::uint64_t parse_number(const std::string& text, std::uint64_t min, std::uint64_t max,
                           const std::string& what);
inline std::uint64_t parse_number(const std::string& text, std::uint64_t max,
                                  const std::string& what) {
  return parse_number(text, 0, max, what);
}

// "C0,C1,C2,C3": four channel counts 0..65535, for --sticks.
std::array<std::uint16_t, 4> parse_channels(const std::string& text);

}  // namespace rcheli::tx
