/*
 * Escapes byte by byte into a new string, so the byte 0x1B comes out as the four characters \x1b.
 */
#include "record/printable.h"

namespace rcheli {

std::string printable(std::string_view bytes, std::size_t max_bytes) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  const bool cut = bytes.size() > max_bytes;
  // Cut before escaping, so no escape sequence is split.
  if (cut) bytes = bytes.substr(0, max_bytes);
  out.reserve(bytes.size() + 3);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\\') {
      out += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  if (cut) out += "...";
  return out;
}

}  // namespace rcheli
