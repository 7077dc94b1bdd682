#include "link/frame_reader.h"

#include <algorithm>
#include <cstring>

namespace rcheli {

int NewestFrameReader::drain(Clock::time_point now) {
  // The newest bytes read, kMaxDrainBytes of them kept: under a flood the
  // older ones are dropped unread by the decoder, so the frame kept is the
  // newest that came, not the oldest of a backlog.
  unsigned char window[2 * kMaxDrainBytes];
  std::size_t filled = 0;
  std::uint32_t taken = 0;
  bool dropped = false;
  while (taken < kMaxReadBytes) {
    if (filled == sizeof window) {
      std::memmove(window, window + filled - kMaxDrainBytes, kMaxDrainBytes);
      filled = kMaxDrainBytes;
      dropped = true;
    }
    const auto room = static_cast<std::uint32_t>(
        std::min<std::size_t>(sizeof window - filled, kMaxReadBytes - taken));
    std::uint32_t count = 0;
    if (read_port(handle_, &count, room, window + filled) == 0) return 0;  // no port
    if (count == 0) break;
    taken += count;
    filled += count;
  }
  std::size_t from = 0;
  if (filled > kMaxDrainBytes) {
    from = filled - kMaxDrainBytes;
    dropped = true;
  }
  // The bytes before the window are gone: the frame they began is too.
  if (dropped) decoder_ = StickFrameDecoder();
  int finished = 0;
  for (std::size_t i = from; i < filled; ++i) {
    if (decoder_.feed(window[i], &newest_)) ++finished;
  }
  // Nothing more queued: let the port notice a hang-up (and reopen) now.
  if (taken < kMaxReadBytes && wait_port(handle_, 0) < 0) decoder_ = StickFrameDecoder();
  if (finished > 0) {
    frames_ += static_cast<std::uint64_t>(finished);
    arrival_ = now;
  }
  return finished;
}

}  // namespace rcheli
