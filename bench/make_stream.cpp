// Writes a long transmitter byte stream, as rcheli-tx --record saves it, for
// the headless-runner benchmark: FRAMES frames of sticks sweeping slowly
// about neutral, each channel at its own period, with a few counts of
// jitter as a real transmitter's pots give, never the reset switch.
//   rcheli_bench_stream FRAMES > stream.bin
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "link/stick_frame.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: rcheli_bench_stream FRAMES > FILE\n", stderr);
    return 2;
  }
  const long long frames = std::atoll(argv[1]);
  // Neutral sticks (550, 500, 450, 500), swept by +-60 counts; periods in
  // frames at 96 frames a second: 7 s, 11 s, 5 s and 13 s.
  const double neutral[4] = {550, 500, 450, 500};
  const double period[4] = {7 * 96, 11 * 96, 5 * 96, 13 * 96};
  std::uint32_t noise = 12345;  // linear congruential, for the jitter
  static unsigned char buffer[10 * 4096];
  std::size_t used = 0;
  for (long long f = 0; f < frames; ++f) {
    unsigned char* b = buffer + used;
    b[0] = rcheli::kFrameSync;
    for (int k = 0; k < 4; ++k) {
      const double phase = 2.0 * 3.141592653589793 * static_cast<double>(f) / period[k];
      noise = noise * 1664525u + 1013904223u;
      const int jitter = static_cast<int>(noise >> 29) - 4;  // -4 .. 3 counts
      const int value = static_cast<int>(std::lround(neutral[k] + 60.0 * std::sin(phase))) + jitter;
      b[1 + 2 * k] = static_cast<unsigned char>(value >> 8);
      b[2 + 2 * k] = static_cast<unsigned char>(value & 0xFF);
    }
    b[9] = 0;
    used += rcheli::kFrameLength;
    if (used == sizeof buffer) {
      std::fwrite(buffer, 1, used, stdout);
      used = 0;
    }
  }
  std::fwrite(buffer, 1, used, stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
