// The transmitter interface's frames, written and read here: 10 bytes, sync 0x0D, four
// big-endian unsigned 16-bit channels and a switch byte (bit 0 = reset).
// No checksum, no escaping: the nine bytes after a sync byte are taken
// whatever they are, 0x0D included.
#pragma once

#include <array>
#include <cstdint>

#include "link/serial_port.h"

namespace rcheli {

// The layout, byte offsets from the sync byte.
inline constexpr unsigned char kFrameSync = 0x0D;  // first byte of every frame
inline constexpr int kFrameLength = 10;            // bytes per frame, sync included
inline constexpr int kFrameChannels = 4;           // stick channels per frame
inline constexpr int kFrameChannelByte = 1;        // channel k: high byte here + 2k, low byte next
inline constexpr int kFrameSwitchByte = 9;         // the switch byte
static_assert(kFrameChannelByte + 2 * kFrameChannels == kFrameSwitchByte &&
              kFrameSwitchByte + 1 == kFrameLength);
// Frames a second on the line: 9600 bit/s, ten bits a byte (8N1).
inline constexpr int kLineFrameRate = static_cast<int>(kStickBaud) / (10 * kFrameLength);

// One decoded frame.
struct StickFrame {
  std::int32_t channel[kFrameChannels];  // channels 0..3, counts 0..65535
  std::int32_t switches;                 // switch byte 0..255; bit 0 = model-reset request
};

// What a transmitter puts in one frame, at the widths of the line.
struct TxSticks {
  std::array<std::uint16_t, kFrameChannels> channel{};  // counts
  std::uint8_t switches = 0;                            // bit 0 = model-reset request
};

using FrameBytes = std::array<std::uint8_t, kFrameLength>;

// The frame that decodes to `sticks`: sync byte, four big-endian channels,
// switch byte.
FrameBytes encode_frame(const TxSticks& sticks);

// The last frame read for the simulation (zero until the first frame).
extern StickFrame stick_frame;

// The decoding logic on its own, for byte streams that do not come from a
// port (recordings, the headless runner). Hunts the sync byte, takes the
// nine bytes after it, and hunts afresh after each frame, exactly as
// read_stick_frame does: both give identical frames from identical streams.
class StickFrameDecoder {
 public:
  // Takes the next byte of the stream. When it completes a frame, writes the
  // frame to *frame and returns true; *frame is never touched otherwise.
  bool feed(unsigned char byte, StickFrame* frame);

  // True while looking for a sync byte (between frames).
  bool hunting() const { return filled_ == 0; }
  // Bytes the frame begun still lacks (a whole frame while hunting).
  int missing() const { return kFrameLength - filled_; }

 private:
  unsigned char bytes_[kFrameLength] = {};
  int filled_ = 0;  // bytes of the current frame held, sync included
};

// Waits until a complete frame has arrived on the port and stores it in
// *frame, consuming the port's bytes in order from a fresh sync hunt. There
// is no time-out; while waiting it sleeps in wait_port, which also rides out
// a device that hangs up and comes back (a frame cut short by the hang-up
// is dropped, and the hunt starts again on the new device). For handles 0 and -1 (no port) it
// returns at once and leaves *frame as it was, since no frame can come.
void read_stick_frame(PortHandle handle, StickFrame* frame);

}  // namespace rcheli
