// Where the virtual transmitter's stick positions come from: fixed sticks,
// a script, the keyboard or a USB joystick. The transmitter samples its
// source once per frame and sends what it gets.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace rcheli::tx {

// One frame's payload as the serial interface sends it: four channels
// (counts, big-endian on the wire) and the switch byte (bit 0 = reset).
struct TxSticks {
  std::array<std::uint16_t, 4> channel{};
  std::uint8_t switches = 0;
};

// Channel counts at which the simulator's stick mapping gives zero cyclic,
// zero tail stick term and a collective of 4.25 degrees (no stick term).
inline constexpr TxSticks kNeutralSticks{{550, 500, 450, 500}, 0};

class StickSource {
 public:
  virtual ~StickSource() = default;
  // Positions for the frame sent `seconds` after the start; false once the
  // source has ended (the transmitter then stops).
  virtual bool sample(double seconds, TxSticks& out) = 0;
  // One line for the transmitter's screen (device state, mode); may be empty.
  virtual std::string status() const { return {}; }
};

}  // namespace rcheli::tx
