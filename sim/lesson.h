// Hover lessons as data: which sticks the pilot flies and which the
// instructor flies, where the pilot stands, the target to stay inside and
// for how long, and the aids and speed each lesson allows. The first set
// teaches one control at a time before all four together, then the harder
// views of side-on and nose-in.
#pragma once

#include <cstdint>
#include <span>

#include "sim/field_marks.h"
#include "sim/pilot_spot.h"
#include "sim/wind.h"

namespace rcheli {

// A set of the frame's four channels, one bit each in wire order.
using Channels = std::uint8_t;
inline constexpr Channels kLateralCyclic = 1u << 0;       // channel 0
inline constexpr Channels kLongitudinalCyclic = 1u << 1;  // channel 1
inline constexpr Channels kCollective = 1u << 2;          // channel 2
inline constexpr Channels kTail = 1u << 3;                // channel 3
inline constexpr Channels kAllChannels = 0x0F;

constexpr bool has_channel(Channels set, int channel) {
  return (set >> channel & 1u) != 0;
}

// Where the pilot stands, seen from the model at its starting heading.
enum class PilotStand : std::uint8_t {
  tail_in,        // behind it: the tail points at the pilot
  side_on_left,   // off its left side: the nose points to the pilot's right
  side_on_right,  // off its right side: the nose points to the pilot's left
  nose_in,        // in front of it: the nose points at the pilot
};

// The default spot (25 ft behind the pad, sim/pilot_spot.h) turned about the
// take-off spot to the stand, in whole quarter turns, so the distance and
// the eye height stay exactly the default's.
PilotSpot pilot_spot_for(PilotStand stand);

enum class TargetShape : std::uint8_t {
  height,  // a height band only: anywhere over the field
  ring,    // a ring on the ground: over it, within the height band
  box,     // a box in the air
};

// Where the helicopter must be. Earth axes of the take-off spot: x along
// the starting heading, y to its right, heights up from the ground.
struct LessonTarget {
  TargetShape shape = TargetShape::height;
  double x = 0.0, y = 0.0;          // centre over the ground, ft
  double height = 5.0;              // centre above the ground, ft (skids' datum: the model's z)
  double half_height = 1.0;         // ft above and below the centre that count as inside
  double radius = 0.0;              // ring: ft from the centre over the ground
  double half_x = 0.0;              // box: ft either side of the centre along x
  double half_y = 0.0;              // box: ft either side of the centre along y
  double heading_deg = 0.0;         // the heading aimed at, deg (0: the starting heading)
  double heading_window_deg = 0.0;  // either side of it that counts as inside; 0: any heading
};

// What a lesson lets the pilot switch on: an aid it does not allow stays
// off whatever the pilot chose. Otherwise the aids are the pilot's own
// setting.
struct LessonAllows {
  bool self_level = true;
  bool altitude_hold = true;
  bool heading_hold = true;  // the gyro's heading mode; without it at most its rate mode
  bool slow_motion = true;   // the live window's half speed
};

struct Lesson {
  int number;           // as given to --lesson, from 1
  const char* title;    // a few words
  const char* task;     // what the HUD tells the pilot
  Channels pilot;       // the sticks the pilot flies
  Channels instructor;  // the sticks the instructor flies
  PilotStand stand;
  LessonTarget target;
  double hold_seconds;  // unbroken time inside the target that passes
  LessonAllows allows;
  SteadyWind wind;
};

// Every lesson, in order: lesson N is lessons()[N - 1].
std::span<const Lesson> lessons();

// Lesson `number`, or nullptr when there is none.
const Lesson* find_lesson(int number);

// Where the helicopter is against a target: offsets from the centre, ft,
// and the heading's offset, rad, the shorter way round (-pi .. pi).
struct TargetError {
  double dx = 0.0, dy = 0.0;  // earth x and y from the centre
  double dh = 0.0;            // height above the centre
  double heading = 0.0;       // heading right of the aimed heading
};

// From the model's earth position (ft, z down) and unwrapped heading (rad).
TargetError target_error(const LessonTarget& target, double x, double y, double z, double psi);

// Inside the shape and, with a window, inside the heading window.
bool inside_target(const LessonTarget& target, const TargetError& error);

// Distance from the centre in what the shape measures, ft: height alone for
// a height band, straight-line for a ring or a box.
double target_distance(const LessonTarget& target, const TargetError& error);

// The target as the field draws it; `inside` as given.
TargetView target_view(const LessonTarget& target, bool inside);

}  // namespace rcheli
