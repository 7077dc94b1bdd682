// The newest complete frame on a port, read without ever waiting: each
// drain takes every byte queued (the queue is never read as a backlog) and
// keeps the last complete frame and when it came. Under a flood only the
// newest bytes are decoded: a backlog is skipped, never flown.
#pragma once

#include <chrono>
#include <cstdint>

#include "link/serial_port.h"
#include "link/stick_frame.h"

namespace rcheli {

class NewestFrameReader {
 public:
  using Clock = std::chrono::steady_clock;

  explicit NewestFrameReader(PortHandle handle) : handle_(handle) {}

  // Reads what is queued now, at most kMaxReadBytes, decodes the newest
  // kMaxDrainBytes of it and returns the number of complete frames it
  // finished there. Never waits. A device that hangs up is left to
  // wait_port, which opens it again; a frame cut short is dropped.
  int drain(Clock::time_point now);

  bool has_frame() const { return frames_ > 0; }
  const StickFrame& newest() const { return newest_; }
  Clock::time_point newest_arrival() const { return arrival_; }
  std::uint64_t frames() const { return frames_; }

  // Bounds of one drain, so that a flood of bytes cannot hold the caller:
  // the bytes read (a kernel's queue of a terminal or a pipe), and the
  // newest of them decoded (a second and a half of the line).
  static constexpr std::uint32_t kMaxReadBytes = 65536;
  static constexpr std::uint32_t kMaxDrainBytes = 1440;

 private:
  PortHandle handle_;
  StickFrameDecoder decoder_;
  StickFrame newest_{};
  Clock::time_point arrival_{};
  std::uint64_t frames_ = 0;
};

}  // namespace rcheli
