#include "link/frame_reader.h"

#include <algorithm>

namespace rcheli {

int NewestFrameReader::drain(Clock::time_point now) {
  int finished = 0;
  std::uint32_t taken = 0;
  unsigned char bytes[256];
  while (taken < kMaxDrainBytes) {
    std::uint32_t count = 0;
    const std::uint32_t wanted = std::min<std::uint32_t>(sizeof bytes, kMaxDrainBytes - taken);
    if (read_port(handle_, &count, wanted, bytes) == 0) return finished;  // no port
    if (count == 0) break;
    taken += count;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (decoder_.feed(bytes[i], &newest_)) ++finished;
    }
  }
  // Nothing more queued: let the port notice a hang-up (and reopen) now.
  if (taken < kMaxDrainBytes && wait_port(handle_, 0) < 0) decoder_ = StickFrameDecoder();
  if (finished > 0) {
    frames_ += static_cast<std::uint64_t>(finished);
    arrival_ = now;
  }
  return finished;
}

}  // namespace rcheli
