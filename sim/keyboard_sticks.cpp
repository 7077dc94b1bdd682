/*
 * Turns key presses into the counts of a stick frame. Pressing and releasing record which keys are
 * down, advancing time moves the sprung sticks and repeats held collective keys, and frame() reads
 * the result out. The sprung sticks are kept as deflections and rounded only on reading, so small
 * movements add up; the collective is kept in whole counts.
 */
#include "sim/keyboard_sticks.h"

#include <algorithm>
#include <cmath>

#include "sim/stick_range.h"

namespace rcheli {
namespace {

constexpr int kCollective = 2;

int index(StickKey key) {
  return static_cast<int>(key);
}

// Relies on the four collective keys standing last in StickKey.
bool is_collective(StickKey key) {
  return key >= StickKey::collective_up;
}

// Whole counts of a spring-centred channel at deflection d.
int counts(int channel, double d) {
  return clamp_to_span(channel, static_cast<int>(std::lround(counts_at_deflection(channel, d))));
}

// Repeats of a key held this long, s.
int repeats(double held) {
  // The step made by the press itself is not counted: held for 0.2 s gives 0, for 0.45 s gives 2.
  return held < kRepeatDelay ? 0 : 1 + static_cast<int>((held - kRepeatDelay) / kRepeatPeriod);
}

}  // namespace

KeyboardSticks::KeyboardSticks() : collective_(kChannelSpans[kCollective].centre) {}

void KeyboardSticks::press(StickKey key) {
  if (down_[index(key)]) return;
  down_[index(key)] = true;
  held_[index(key)] = 0.0;
  if (is_collective(key)) step_collective(key);
}

void KeyboardSticks::release(StickKey key) {
  down_[index(key)] = false;
}

void KeyboardSticks::centre_collective() {
  collective_ = kChannelSpans[kCollective].centre;
}

void KeyboardSticks::step_collective(StickKey key) {
  const ChannelSpan& s = kChannelSpans[kCollective];
  const bool up = key == StickKey::collective_up || key == StickKey::collective_up_fine;
  int next = collective_;
  if (key == StickKey::collective_up_fine || key == StickKey::collective_down_fine) {
    next += up ? kCollectiveFineStep : -kCollectiveFineStep;
  } else {
    // To the next coarse grid line in that direction.
    const int from_mid = collective_ - s.centre;
    // Integer division truncates toward zero, so the negative side is rounded down by hand: 437 is
    // 13 below 450, (13 + 9) / 10 = 2, and the line is 430.
    const int below = from_mid >= 0 ? from_mid / kCollectiveStep
                                    : -((-from_mid + kCollectiveStep - 1) / kCollectiveStep);
    const int line = s.centre + below * kCollectiveStep;  // at or below collective_
    // From 437, up goes to 440 and down to 430; from 430 exactly, down goes on to 420.
    next = up ? line + kCollectiveStep : (line == collective_ ? line - kCollectiveStep : line);
  }
  // The low end lies off the grid; the ends are always reachable.
  collective_ = clamp_to_span(kCollective, next);
}

void KeyboardSticks::advance(double seconds) {
  // Written so that NaN is refused along with zero and negative times.
  if (!(seconds > 0.0)) return;
  seconds = std::min(seconds, 1.0);  // a stalled loop moves the sticks no further
  struct Spring {
    int channel;
    StickKey minus, plus;  // keys toward deflection -1 and +1
  };
  constexpr Spring kSprings[] = {
      {0, StickKey::roll_left, StickKey::roll_right},
      {1, StickKey::pitch_back, StickKey::pitch_forward},
      {3, StickKey::yaw_left, StickKey::yaw_right},
  };
  for (const Spring& sp : kSprings) {
    // Opposite keys held together cancel, and the stick returns to centre.
    const double target = kKeyDeflection * ((down_[index(sp.plus)] ? 1.0 : 0.0) -
                                            (down_[index(sp.minus)] ? 1.0 : 0.0));
    double& d = deflection_[sp.channel];
    const double move = kStickSlew * seconds;
    // The min and max stop the stick at its target, so a long step cannot overshoot.
    d = target > d ? std::min(target, d + move) : std::max(target, d - move);
  }
  for (StickKey key : {StickKey::collective_up, StickKey::collective_down,
                       StickKey::collective_up_fine, StickKey::collective_down_fine}) {
    if (!down_[index(key)]) continue;
    double& held = held_[index(key)];
    // Stepping by the difference makes up repeats that fall within one long call: from 0.25 s to
    // 0.55 s the count goes from 0 to 3, so three steps follow.
    const int before = repeats(held);
    held += seconds;
    for (int n = repeats(held) - before; n > 0; --n) step_collective(key);
  }
}

StickFrame KeyboardSticks::frame() const {
  StickFrame f{};
  f.channel[0] = counts(0, deflection_[0]);
  f.channel[1] = counts(1, deflection_[1]);
  f.channel[2] = collective_;
  f.channel[3] = counts(3, deflection_[3]);
  f.switches = 0;
  return f;
}

}  // namespace rcheli
