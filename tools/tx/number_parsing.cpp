/*
 * Turns typed option text into bounded whole numbers. parse_channels cuts its text at the commas
 * and hands each piece to parse_number, which accepts it only when every character is used and the
 * value is in range.
 */
#include "tools/tx/number_parsing.h"

#include <charconv>
#include <stdexcept>

#include "cli/plain_errors.h"

namespace rcheli::tx {

using rcheli::not_a_whole_number;

std::uint64_t parse_number(const std::string& text, std::uint64_t min, std::uint64_t max,
                           const std::string& what) {
  const auto refuse = [&] {
    return std::invalid_argument(
        not_a_whole_number(what, text, static_cast<std::int64_t>(min), max));
  };
  int base = 10;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // The size test asks for something after the prefix: a bare 0x stays decimal and is refused at
  // the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    first += 2;
  }
  if (first == last || *first == '+' || *first == '-') throw refuse();
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value, base);
  if (error != std::errc() || end != last || value < min || value > max) throw refuse();
  return value;
}

std::array<std::uint16_t, 4> parse_channels(const std::string& text) {
  std::array<std::uint16_t, 4> channels{};
  std::size_t start = 0;
  for (int k = 0; k < 4; ++k) {
    const std::size_t comma = text.find(',', start);
    // The first three items must end at a comma and the fourth must not: 1,2,3 fails at k = 2 and
    // 1,2,3,4,5 at k = 3.
    if ((k < 3) != (comma != std::string::npos)) {
      throw std::invalid_argument("--sticks: '" + text + "' is not four counts C0,C1,C2,C3");
    }
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    channels[k] = static_cast<std::uint16_t>(
        parse_number(item, 65535, "--sticks channel " + std::to_string(k)));
    start = comma + 1;
  }
  return channels;
}

}  // namespace rcheli::tx
