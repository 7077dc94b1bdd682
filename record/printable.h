// Bytes taken from a file, a port or a file name, made safe to print on a
// terminal: nothing read from outside can move the cursor, change the
// window's title or clear the screen.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rcheli {

// `bytes` with every byte outside printable ASCII (controls, DEL, bytes of
// 0x80 and up) written as \xHH and the backslash as \\; cut after
// `max_bytes` bytes of input with "..." to show it. Printable text passes
// unchanged.
std::string printable(std::string_view bytes, std::size_t max_bytes = 256);

}  // namespace rcheli
