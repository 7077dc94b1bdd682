// Fuzzes the stick frame decoder over arbitrary byte streams. Besides the
// sanitizers' checks, every stream is decoded three ways that must agree:
// the decoder byte by byte, a plain reference scan written here, and (for
// short streams) read_stick_frame reading the stream from a pipe; and each
// frame found encodes back to its own bytes.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/stick_frame.h"

namespace {

using rcheli::StickFrame;

bool same(const StickFrame& a, const StickFrame& b) {
  for (int k = 0; k < rcheli::kFrameChannels; ++k) {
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
    if (size - i < static_cast<std::size_t>(rcheli::kFrameLength)) break;
    const std::uint8_t* b = data + i;
    StickFrame f{};
    for (int k = 0; k < rcheli::kFrameChannels; ++k) {
      f.channel[k] =
          (b[rcheli::kFrameChannelByte + 2 * k] << 8) | b[rcheli::kFrameChannelByte + 2 * k + 1];
    }
    f.switches = b[rcheli::kFrameSwitchByte];
    // The encoder gives back the very bytes the frame came from.
    rcheli::TxSticks sticks;
    for (int k = 0; k < rcheli::kFrameChannels; ++k) {
      sticks.channel[k] = static_cast<std::uint16_t>(f.channel[k]);
    }
    sticks.switches = static_cast<std::uint8_t>(f.switches);
    const rcheli::FrameBytes again = rcheli::encode_frame(sticks);
    check(std::equal(again.begin(), again.end(), b));
    frames.push_back(f);
    i += rcheli::kFrameLength;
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
    for (int k = 0; k < rcheli::kFrameChannels; ++k)
      check(f.channel[k] >= 0 && f.channel[k] <= 65535);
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
