// Sticks on the window's keyboard, for a first flight without a transmitter:
// keys are pressed and released as a pilot moves a mode-2 radio's sticks.
// The cyclic and the tail are spring-centred: a held key deflects its stick
// by kKeyDeflection of the throw, and on release it springs back to centre.
// The collective stays where it is put: each press moves it a step, and a
// held key keeps stepping. Counts never leave the radio's spans
// (sim/stick_range.h).
#pragma once

#include <array>
#include <cstdint>

#include "link/stick_frame.h"

namespace rcheli {

enum class StickKey : std::uint8_t {
  roll_left,
  roll_right,
  pitch_forward,  // nose down
  pitch_back,
  yaw_left,
  yaw_right,
  collective_up,
  collective_down,
  collective_up_fine,
  collective_down_fine,
};
inline constexpr int kStickKeyCount = 10;

// A held cyclic or tail key deflects its stick this fraction of the throw:
// with self-level 7.5 degrees of bank or pitch, with the heading gyro
// 22.5 deg/s of yaw.
inline constexpr double kKeyDeflection = 0.25;
// How fast a stick follows its keys, throw per second: pressed or
// released, it gets there in kKeyDeflection / kStickSlew = 0.06 s.
inline constexpr double kStickSlew = 4.0;
// Collective counts a step: coarse on the grid 450 + 10 k (so that mid,
// 450, where altitude help holds the height, is always one of them), fine
// 1. With altitude help a coarse step is 0.15 ft/s of climb above mid.
inline constexpr int kCollectiveStep = 10;
inline constexpr int kCollectiveFineStep = 1;
// A held collective key steps again after kRepeatDelay, then every
// kRepeatPeriod, s.
inline constexpr double kRepeatDelay = 0.3;
inline constexpr double kRepeatPeriod = 0.1;

class KeyboardSticks {
 public:
  KeyboardSticks();  // every stick centred: the collective at mid, 450

  // A key went down or came up. A press of a key that is already down
  // (a key-repeat) does nothing.
  void press(StickKey key);
  void release(StickKey key);

  // The collective back to mid, where it starts and where altitude help
  // holds the height (the window's key for it, and every reset).
  void centre_collective();

  // Moves the sticks on by `seconds` of real time.
  void advance(double seconds);

  // The counts now, with no switch.
  StickFrame frame() const;

 private:
  void step_collective(StickKey key);

  std::array<bool, kStickKeyCount> down_{};
  std::array<double, kStickKeyCount> held_{};  // s each collective key has been down
  double deflection_[4] = {};                  // sticks 0, 1, 3 by channel; -1 .. 1
  int collective_;                             // counts
};

}  // namespace rcheli
