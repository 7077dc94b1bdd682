// Due times of the frames a transmitter sends, at the line's own rate or
// any other.
#pragma once

#include <chrono>
#include <cstdint>

#include "link/serial_port.h"
#include "link/stick_frame.h"

namespace rcheli::tx {

inline constexpr int kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
// Frames per second the line carries: 9600 / (10 bits x 10 bytes) = 96.
inline constexpr double kLineFrameRate =
    static_cast<double>(kStickBaud) / (kBitsPerByte * kFrameLength);

// Due times of successive frames at a fixed rate, from a start time, without
// drift. When the sender falls more than one period behind (suspended,
// overloaded) the schedule starts again from then: a line never bursts.
class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  FramePacer(double frames_per_second, Clock::time_point start);
  // The due time of the next frame, given the time now.
  Clock::time_point next(Clock::time_point now);

 private:
  std::chrono::duration<double> period_;
  Clock::time_point start_;
  std::uint64_t index_ = 0;  // frames scheduled since start_
};

}  // namespace rcheli::tx
