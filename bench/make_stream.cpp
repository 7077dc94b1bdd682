// Writes a long transmitter byte stream, as rcheli-tx --record saves it, for
// the headless-runner benchmark: FRAMES frames of sticks sweeping slowly
// about neutral, each channel at its own period, with a few counts of
// jitter as a real transmitter's pots give, never the reset switch.
//   rcheli_bench_stream FRAMES > stream.bin
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "link/stick_frame.h"
#include "tools/tx/neutral_sticks.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: rcheli_bench_stream FRAMES > FILE\n", stderr);
    return 2;
  }
  const long long frames = std::atoll(argv[1]);
  // Neutral sticks swept by +-60 counts; periods in frames at 96 frames a
  // second: 7 s, 11 s, 5 s and 13 s.
  const double period[4] = {7 * 96, 11 * 96, 5 * 96, 13 * 96};
  std::uint32_t noise = 12345;  // linear congruential, for the jitter
  static unsigned char buffer[10 * 4096];
  std::size_t used = 0;
  for (long long f = 0; f < frames; ++f) {
    rcheli::TxSticks sticks;
    for (int k = 0; k < 4; ++k) {
      const double phase = 2.0 * 3.141592653589793 * static_cast<double>(f) / period[k];
      noise = noise * 1664525u + 1013904223u;
      const int jitter = static_cast<int>(noise >> 29) - 4;  // -4 .. 3 counts
      const double neutral = rcheli::tx::kNeutralSticks.channel[k];
      const int value = static_cast<int>(std::lround(neutral + 60.0 * std::sin(phase))) + jitter;
      sticks.channel[k] = static_cast<std::uint16_t>(value);
    }
    const rcheli::FrameBytes frame = rcheli::encode_frame(sticks);
    std::copy(frame.begin(), frame.end(), buffer + used);
    used += rcheli::kFrameLength;
    if (used == sizeof buffer) {
      std::fwrite(buffer, 1, used, stdout);
      used = 0;
    }
  }
  std::fwrite(buffer, 1, used, stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
