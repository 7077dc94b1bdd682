#include "sim/step_clock.h"

#include <algorithm>
#include <cmath>

namespace rcheli {

double StepSpeed::rate() const {
  return static_cast<double>(std::max(fast_forward, 1)) / std::max(slow_motion, 1);
}

int StepClock::advance(double seconds, StepSpeed speed) {
  if (!(seconds > 0.0)) return 0;  // NaN too: no time passed
  owed_ += seconds * speed.rate();
  const int cap = kMaxStepsPerWake * std::max(speed.fast_forward, 1);
  int steps = 0;
  while (owed_ >= step_ && steps < cap) {
    owed_ -= step_;
    ++steps;
  }
  if (owed_ >= step_) owed_ = std::fmod(owed_, step_);  // stalled: the rest is dropped
  return steps;
}

}  // namespace rcheli
