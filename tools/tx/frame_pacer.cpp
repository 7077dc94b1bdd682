#include "tools/tx/frame_pacer.h"

namespace rcheli::tx {

using Clock = FramePacer::Clock;

FramePacer::FramePacer(double frames_per_second, Clock::time_point start)
    : period_(1.0 / frames_per_second), start_(start) {}

Clock::time_point FramePacer::next(Clock::time_point now) {
  auto due = start_ + std::chrono::duration_cast<Clock::duration>(period_ * index_);
  if (now - due > period_) {  // fell behind: start the schedule again from now
    start_ = now;
    index_ = 0;
    due = now;
  }
  ++index_;
  return due;
}

}  // namespace rcheli::tx
