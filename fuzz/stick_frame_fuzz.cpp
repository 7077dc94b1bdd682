// Fuzzes the stick frame decoder over arbitrary byte streams. Besides the
// sanitizers' checks, every stream is decoded three ways that must agree:
// the decoder byte by byte, a plain reference scan written here, and (for
// short streams) read_stick_frame reading the stream from a pipe.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/stick_frame.h"

namespace {

using rcheli::StickFrame;

bool same(const StickFrame& a, const StickFrame& b) {
  for (int k = 0; k < 4; ++k) {
    if (a.channel[k] != b.channel[k]) return false;
  }
  return a.switches == b.switches;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

// A frame is a sync byte and the nine bytes after it, whatever they are;
// the next hunt starts after them.
std::vector<StickFrame> reference_decode(const std::uint8_t* data, std::size_t size) {
  std::vector<StickFrame> frames;
  std::size_t i = 0;
  while (i < size) {
    if (data[i] != rcheli::kFrameSync) {
      ++i;
      continue;
    }
    if (size - i < 10) break;
    StickFrame f{};
    for (int k = 0; k < 4; ++k) f.channel[k] = (data[i + 1 + 2 * k] << 8) | data[i + 2 + 2 * k];
    f.switches = data[i + 9];
    frames.push_back(f);
    i += 10;
  }
  return frames;
}

// Streams up to this long also go through read_stick_frame (a pipe holds
// them whole, so the writes never block).
constexpr std::size_t kPipeCheckMax = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  rcheli::StickFrameDecoder decoder;
  std::vector<StickFrame> frames;
  StickFrame frame{{-1, -1, -1, -1}, -1};
  for (std::size_t i = 0; i < size; ++i) {
    const StickFrame before = frame;
    if (decoder.feed(data[i], &frame)) {
      frames.push_back(frame);
    } else {
      check(same(frame, before));  // untouched until a frame is whole
    }
  }
  for (const StickFrame& f : frames) {
    for (int k = 0; k < 4; ++k) check(f.channel[k] >= 0 && f.channel[k] <= 65535);
    check(f.switches >= 0 && f.switches <= 255);
  }
  const std::vector<StickFrame> expected = reference_decode(data, size);
  check(frames.size() == expected.size());
  for (std::size_t k = 0; k < frames.size(); ++k) check(same(frames[k], expected[k]));

  if (size <= kPipeCheckMax && !frames.empty()) {
    int pipe_fds[2];
    check(::pipe(pipe_fds) == 0);
    check(::write(pipe_fds[1], data, size) == static_cast<ssize_t>(size));
    for (const StickFrame& f : frames) {
      StickFrame got{};
      rcheli::read_stick_frame(pipe_fds[0], &got);
      check(same(got, f));
    }
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
  }
  return 0;
}
