// Where the virtual transmitter's stick positions come from: fixed sticks,
// a script, the keyboard or a USB joystick. The transmitter samples its
// source once per frame and sends what it gets.
#pragma once

#include <string>

#include "link/stick_frame.h"
#include "tools/tx/neutral_sticks.h"

namespace rcheli::tx {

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
