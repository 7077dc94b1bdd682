// Writes a free-flight recording with known sticks and events, for the plot
// command's test:
//   make_sample_recording FILE TICKS [WORD]
// WORD, a key=value word, is added to the header's options (a reader skips
// keys it does not know).
// Of every tenth of the ticks: 0 on the ground (a reset at the first),
// 1 paused, 2 without signal (both at idle collective, not stepped), 3-5 a
// climb at a known collective from the first tick of 3 (4 with forward
// stick), 6-7 a slow descent
// with self-level switched on, 8-9 the collective cut (a hard landing).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "record/mode_codec.h"
#include "record/recording_file.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: make_sample_recording FILE TICKS [WORD]\n");
    return 2;
  }
  const long ticks = std::strtol(argv[2], nullptr, 10);
  if (ticks < 10) {
    std::fprintf(stderr, "make_sample_recording: at least 10 ticks\n");
    return 2;
  }
  rcheli::RecordedMode mode;
  mode.free_flight = true;
  rcheli::RecordingHeader header = rcheli::recording_header(mode);
  if (argc == 4) header.options += std::string(" ") + argv[3];
  std::string error;
  auto writer =
      rcheli::RecordingWriter::create(argv[1], header, rcheli::RecordingWriter::Create::kReplace,
                                      &error, {}, rcheli::RecordingWriter::Overflow::kWait);
  if (!writer) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  rcheli::AidOptions levelled = mode.free.aids;
  levelled.self_level = true;
  for (long i = 0; i < ticks; ++i) {
    const long tenth = i * 10 / ticks;
    rcheli::RecordedTick t;
    t.frame.channel[0] = static_cast<int>(549 + i % 7 - 3);  // a little lateral stick
    t.frame.channel[1] = tenth == 4 ? 515 : 500;             // a little forward stick in the climb
    t.frame.channel[2] = tenth < 3 ? 450 : tenth < 6 ? 600 : tenth < 8 ? 520 : 340;
    t.frame.channel[3] = 514;
    t.flags = i == 0       ? rcheli::kTickReset
              : tenth == 1 ? rcheli::kTickPaused
              : tenth == 2 ? rcheli::kTickNoSignal
                           : 0;
    t.aids = rcheli::recorded_aids(tenth >= 6 ? levelled : mode.free.aids);
    if (!writer->append(t)) return 1;
  }
  return writer->close() ? 0 : 1;
}
