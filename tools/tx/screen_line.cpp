/*
 * Formats the sticks and counters as one line of text, padding the channels so that their columns
 * stay put.
 */
#include "tools/tx/screen_line.h"

#include <cstdio>

namespace rcheli::tx {

std::string screen_line(const TxSticks& sticks, std::uint64_t sent, std::uint64_t dropped,
                        const std::string& status) {
  char text[160];
  std::snprintf(text, sizeof text, "CH0 %5u  CH1 %5u  CH2 %5u  CH3 %5u  SW 0x%02X  frames %llu",
                sticks.channel[0], sticks.channel[1], sticks.channel[2], sticks.channel[3],
                sticks.switches, static_cast<unsigned long long>(sent));
  std::string line = text;
  // With 120 sent and 3 dropped the line reads "frames 120 (3 not taken)".
  if (dropped != 0) line += " (" + std::to_string(dropped) + " not taken)";
  if (!status.empty()) line += "  " + status;
  return line;
}

}  // namespace rcheli::tx
