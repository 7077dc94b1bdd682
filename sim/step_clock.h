// The flight windows' fixed-step clock: real time in, whole model steps
// out. Real time owed to the model is kept from one wake to the next,
// scaled by the speed (slow motion, fast forward); the fraction of a step
// owed is how far the picture stands between this step's pose and the
// next's. A stalled loop does not race to catch up: past a few steps in
// one wake, the whole steps still owed are dropped.
#pragma once

namespace rcheli {

// How fast model time runs against real time.
struct StepSpeed {
  int slow_motion = 1;   // 1, 2 or 4: model time runs 1/slow_motion of real time
  int fast_forward = 1;  // 1, 2, 4 or 8: and this many times as fast (the replay)

  // Model seconds per real second; values below 1 count as 1.
  double rate() const;
  bool operator==(const StepSpeed&) const = default;
};

// Steps one wake may fly at normal speed (fast forward multiplies it): a
// loop stalled for longer loses the time rather than racing.
inline constexpr int kMaxStepsPerWake = 4;

class StepClock {
 public:
  explicit StepClock(double step) : step_(step) {}  // the model's dt, s

  // `seconds` of real time passed with the model running at `speed`: the
  // number of steps now due, at most kMaxStepsPerWake times the fast
  // forward. Beyond that only the fraction of a step stays owed.
  int advance(double seconds, StepSpeed speed);
  // The fraction of the next step owed so far, 0 <= f < 1.
  double fraction() const { return owed_ / step_; }
  // Nothing owed: after a reset, a jump or a restart.
  void clear() { owed_ = 0.0; }

 private:
  double step_;        // model s
  double owed_ = 0.0;  // model s, 0 <= owed_ < step_ between calls
};

}  // namespace rcheli
