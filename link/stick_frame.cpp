#include "link/stick_frame.h"

namespace rcheli {

StickFrame stick_frame{};

FrameBytes encode_frame(const TxSticks& sticks) {
  FrameBytes frame{};
  frame[0] = kFrameSync;
  for (int k = 0; k < kFrameChannels; ++k) {
    frame[kFrameChannelByte + 2 * k] = static_cast<std::uint8_t>(sticks.channel[k] >> 8);
    frame[kFrameChannelByte + 2 * k + 1] = static_cast<std::uint8_t>(sticks.channel[k] & 0xFF);
  }
  frame[kFrameSwitchByte] = sticks.switches;
  return frame;
}

bool StickFrameDecoder::feed(unsigned char byte, StickFrame* frame) {
  if (filled_ == 0) {
    if (byte == kFrameSync) bytes_[filled_++] = byte;  // anything else before a sync is dropped
    return false;
  }
  bytes_[filled_++] = byte;
  if (filled_ < kFrameLength) return false;
  filled_ = 0;
  for (int k = 0; k < kFrameChannels; ++k) {
    frame->channel[k] =
        bytes_[kFrameChannelByte + 2 * k] * 256 + bytes_[kFrameChannelByte + 2 * k + 1];
  }
  frame->switches = bytes_[kFrameSwitchByte];
  return true;
}

void read_stick_frame(PortHandle handle, StickFrame* frame) {
#ifdef RCHELI_LINK_BUSY_POLL
  // Comparison build for cost measurements only: look at the port again at
  // once, never sleeping, so that waiting is a busy poll.
  constexpr int kWaitSliceMs = 0;
#else
  // Long enough that a quiet line costs nothing; hang-ups end the wait early.
  constexpr int kWaitSliceMs = 1000;
#endif
  StickFrameDecoder decoder;
  for (;;) {
    // One byte at a time while hunting; once a frame has begun, the bytes it
    // still lacks in one read (never more, so nothing after the frame is
    // taken from the port). A frame that is all there costs two reads.
    unsigned char bytes[kFrameLength];
    const auto wanted = static_cast<std::uint32_t>(decoder.hunting() ? 1 : decoder.missing());
    std::uint32_t count = 0;
    if (read_port(handle, &count, wanted, bytes) == 0) return;  // no port: no frame can come
    if (count > 0) {
      for (std::uint32_t i = 0; i < count; ++i) {
        if (decoder.feed(bytes[i], frame)) return;  // only ever on the last byte read
      }
      continue;
    }
    // A frame begun on a device that has gone cannot be finished by another.
    if (wait_port(handle, kWaitSliceMs) < 0) decoder = StickFrameDecoder();
  }
}

}  // namespace rcheli
