// The pseudo-terminal that plays the transmitter interface's serial device.
#pragma once

#include <string>

namespace rcheli::tx {

// A pseudo-terminal in raw mode. The master is where frames are written; the
// slave device is what the simulator opens. The slave is also held open here,
// so the device lives (and keeps what was sent) while no simulator has it.
class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }  // non-blocking
  const std::string& device() const { return device_; }
  // Bytes sent but not yet taken by the receiver.
  int unread() const;
  // Throws away whatever the receiver wrote back (nothing reads it).
  void discard_input() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string device_;
};

}  // namespace rcheli::tx
