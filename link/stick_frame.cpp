#include "link/stick_frame.h"

namespace rcheli {

StickFrame stick_frame{};

bool StickFrameDecoder::feed(unsigned char byte, StickFrame* frame) {
  if (filled_ == 0) {
    if (byte == kFrameSync) bytes_[filled_++] = byte;  // anything else before a sync is dropped
    return false;
  }
  bytes_[filled_++] = byte;
  if (filled_ < kFrameLength) return false;
  filled_ = 0;
  for (int k = 0; k < 4; ++k) {
    frame->channel[k] = bytes_[1 + 2 * k] * 256 + bytes_[2 + 2 * k];
  }
  frame->switches = bytes_[9];
  return true;
}

void read_stick_frame(PortHandle handle, StickFrame* frame) {
  // Long enough that a quiet line costs nothing; hang-ups end the wait early.
  constexpr int kWaitSliceMs = 1000;
  StickFrameDecoder decoder;
  for (;;) {
    unsigned char byte = 0;
    std::uint32_t count = 0;
    if (read_port(handle, &count, 1, &byte) == 0) return;  // no port: no frame can come
    if (count == 1) {
      if (decoder.feed(byte, frame)) return;
      continue;
    }
    // A frame begun on a device that has gone cannot be finished by another.
    if (wait_port(handle, kWaitSliceMs) < 0) decoder = StickFrameDecoder();
  }
}

}  // namespace rcheli
