// Writes a small recording with known sticks, for the plot command's test:
//   make_sample_recording FILE TICKS
#include <cstdio>
#include <cstdlib>
#include <string>

#include "record/recording_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_sample_recording FILE TICKS\n");
    return 2;
  }
  rcheli::RecordingHeader header;
  header.set_dt(0.055);
  header.options = "mode=free-flight holds=none";
  std::string error;
  auto writer =
      rcheli::RecordingWriter::create(argv[1], header, rcheli::RecordingWriter::Create::kReplace,
                                      &error, {}, rcheli::RecordingWriter::Overflow::kWait);
  if (!writer) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const long ticks = std::strtol(argv[2], nullptr, 10);
  for (long i = 0; i < ticks; ++i) {
    rcheli::RecordedTick t;
    // Near the hover trim: climbing in the first half, sinking after, a
    // little lateral stick throughout.
    t.frame.channel[0] = static_cast<int>(549 + i % 7 - 3);
    t.frame.channel[1] = 500;
    t.frame.channel[2] = i < ticks / 2 ? 554 : 534;
    t.frame.channel[3] = 514;
    t.flags = i == 0 ? rcheli::kTickReset : 0;
    if (!writer->append(t)) return 1;
  }
  return writer->close() ? 0 : 1;
}
