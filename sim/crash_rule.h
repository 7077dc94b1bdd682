// The crash rule of free flight: what a real model of this size survives
// when it meets the ground, and the words for what broke.
#pragma once

#include <cstdint>
#include <string>

#include "model/records.h"

namespace rcheli {

// What a real model of this size survives at touchdown. Beyond them the
// skids or the rotor strike and the flight ends.
struct CrashLimits {
  double sink_rate = 8.0;      // ft/s downward: a drop of about a foot (2.4 m/s)
  double tilt = 0.436332313;   // rad (25 degrees) of bank or pitch: the blades reach the ground
  double ground_speed = 10.0;  // ft/s sideways or along: a skid digs in and it rolls over
};

// Where a free flight is: on its skids, in the air, or a wreck.
enum class FlightPhase : std::uint8_t { on_ground, airborne, crashed };

enum class CrashCause : std::uint8_t { none, sink_rate, tilt, ground_speed, non_finite };

struct Crash {
  CrashCause cause = CrashCause::none;
  double value = 0.0;  // what broke the limit: ft/s or rad
  double limit = 0.0;  // the limit it broke, same unit
};

// The touchdown of an airborne helicopter that has just reached the ground
// in state `s`, against the limits: the first limit broken, in the order
// sink rate, tilt, ground speed; CrashCause::none when it survives.
Crash touchdown_crash(const CrashLimits& limits, const HeliState& s);

// One line on a crash, e.g. "touched down at 12.3 ft/s (limit 8.0)"; empty
// without one.
std::string crash_reason(const Crash& crash);

}  // namespace rcheli
