/*
 * Holds the fixed table of lessons and the geometry that judges a flight against a lesson's
 * target. A position and heading become a TargetError once, and both the inside test and the
 * distance work from that error, so they agree on signs and units. The table is checked at compile
 * time, and lookup by number depends on that check. Nothing here changes after start-up, so the
 * functions can be called in any order.
 */
#include "sim/lesson.h"

#include <array>
#include <cmath>

#include "model/numerics.h"

namespace rcheli {
namespace {

// Both cyclic sticks as one set, given to the pilot in lesson 5 and to the instructor in lessons 1
// and 2.
constexpr Channels kCyclic = kLateralCyclic | kLongitudinalCyclic;

// All four sticks: a 6 ft box over the pad, the nose within 15 degrees of
// its starting heading; flown on the pilot's skill, not the aids' (the gyro
// as the pilot set it) and at full speed.
constexpr LessonTarget kHoverBox{.shape = TargetShape::box,
                                 .height = 5.0,
                                 .half_height = 1.5,
                                 .half_x = 3.0,
                                 .half_y = 3.0,
                                 .heading_window_deg = 15.0};
constexpr LessonAllows kPilotAlone{
    .self_level = false, .altitude_hold = false, .slow_motion = false};

// The first set. Sizes and times are what the test pilots show apart
// (docs/lessons.md): the trained pilot passes each; the beginner passes the
// collective and the tail alone, the cyclic with the self-level they allow,
// and none with all four. The cyclic's targets lie away from the pad, where
// sticks left alone (self-level holding them level) never take it.
constexpr std::array kLessons{
    Lesson{1, "Collective", "Lift off to 5 ft and hold it there. The instructor flies the rest.",
           kCollective, kCyclic | kTail, PilotStand::tail_in,
           LessonTarget{.shape = TargetShape::height, .height = 5.0, .half_height = 1.0}, 15.0,
           LessonAllows{.altitude_hold = false}, SteadyWind{}},
    Lesson{2, "Tail", "Keep the nose on the starting heading. The instructor flies the rest.",
           kTail, kCyclic | kCollective, PilotStand::tail_in,
           LessonTarget{.shape = TargetShape::height,
                        .height = 5.0,
                        .half_height = 2.0,
                        .heading_window_deg = 10.0},
           15.0, LessonAllows{.heading_hold = false}, SteadyWind{}},
    Lesson{
        3, "Fore and aft",
        "Fly it forward to the box 10 ft ahead and hold it there. The instructor flies the rest.",
        kLongitudinalCyclic, kLateralCyclic | kCollective | kTail, PilotStand::tail_in,
        LessonTarget{.shape = TargetShape::box,
                     .x = 10.0,
                     .height = 5.0,
                     .half_height = 2.0,
                     .half_x = 2.0,
                     .half_y = 2.0},
        15.0, LessonAllows{}, SteadyWind{}},
    Lesson{4, "Left and right",
           "Fly it to the box 10 ft to the left and hold it there. The instructor flies the rest.",
           kLateralCyclic, kLongitudinalCyclic | kCollective | kTail, PilotStand::tail_in,
           LessonTarget{.shape = TargetShape::box,
                        .y = -10.0,
                        .height = 5.0,
                        .half_height = 2.0,
                        .half_x = 2.0,
                        .half_y = 2.0},
           15.0, LessonAllows{}, SteadyWind{}},
    Lesson{5, "Cyclic",
           "Fly it over the ring ahead on the left and hold it there. The instructor flies "
           "collective and tail.",
           kCyclic, kCollective | kTail, PilotStand::tail_in,
           LessonTarget{.shape = TargetShape::ring,
                        .x = 7.0,
                        .y = -7.0,
                        .height = 5.0,
                        .half_height = 2.0,
                        .radius = 3.0},
           15.0, LessonAllows{}, SteadyWind{}},
    Lesson{6, "Hover, tail-in",
           "Lift off and hold it in the box, tail toward you. All four are yours.", kAllChannels, 0,
           PilotStand::tail_in, kHoverBox, 20.0, kPilotAlone, SteadyWind{}},
    Lesson{7, "Hover, side-on from the left",
           "Lift off and hold it in the box, its left side toward you. All four are yours.",
           kAllChannels, 0, PilotStand::side_on_left, kHoverBox, 20.0, kPilotAlone, SteadyWind{}},
    Lesson{8, "Hover, side-on from the right",
           "Lift off and hold it in the box, its right side toward you. All four are yours.",
           kAllChannels, 0, PilotStand::side_on_right, kHoverBox, 20.0, kPilotAlone, SteadyWind{}},
    Lesson{
        9, "Hover, nose-in",
        "Lift off and hold it in the box, nose toward you: all but the collective feel reversed.",
        kAllChannels, 0, PilotStand::nose_in, kHoverBox, 20.0, kPilotAlone, SteadyWind{}},
};

// The table holds together: numbered in order, the two sets of sticks
// share none and miss none, and a time to pass.
static_assert([] {
  for (std::size_t i = 0; i < kLessons.size(); ++i) {
    const Lesson& l = kLessons[i];
    // find_lesson indexes the table with number - 1, so a lesson inserted or moved without
    // renumbering must not compile.
    if (l.number != static_cast<int>(i) + 1) return false;
    if ((l.pilot & l.instructor) != 0 || (l.pilot | l.instructor) != kAllChannels) return false;
    // The negated comparison refuses a NaN time as well as zero and negative ones.
    if (l.pilot == 0 || !(l.hold_seconds > 0.0)) return false;
  }
  return true;
}());

}  // namespace

// Turns the default spot about the origin in quarter turns, which keeps its horizontal distance;
// whatever else the spot carries stays at its default. For example, a default of (-20, 0) would
// give (0, -20) on the left, (0, 20) on the right and (20, 0) for nose-in.
PilotSpot pilot_spot_for(PilotStand stand) {
  const PilotSpot behind;
  PilotSpot spot = behind;
  switch (stand) {
    case PilotStand::tail_in:
      break;
    case PilotStand::side_on_left:  // a quarter turn to the model's left
      // Reads from the untouched copy, because spot.x is already overwritten when spot.y needs the
      // old x.
      spot.x = -behind.y;
      spot.y = behind.x;
      break;
    case PilotStand::side_on_right:
      spot.x = behind.y;
      spot.y = -behind.x;
      break;
    case PilotStand::nose_in:
      spot.x = -behind.x;
      spot.y = -behind.y;
      break;
  }
  return spot;
}

// The span views the static table, so it stays valid for the whole run and the caller owns
// nothing.
std::span<const Lesson> lessons() {
  return kLessons;
}

const Lesson* find_lesson(int number) {
  // Numbers start at 1; zero, negative and too large ones give a null pointer, which the caller
  // has to check for.
  if (number < 1 || number > static_cast<int>(kLessons.size())) return nullptr;
  return &kLessons[static_cast<std::size_t>(number - 1)];
}

// Errors are actual minus wanted, in feet and radians. A caller steering toward the target must
// reverse the sign, as the instructor does with the heading.
TargetError target_error(const LessonTarget& target, double x, double y, double z, double psi) {
  TargetError e;
  e.dx = x - target.x;
  e.dy = y - target.y;
  // z points down, so height is -z: at z = -6 with a target height of 5 ft, dh is +1, too high.
  e.dh = -z - target.height;
  // Wraps the difference into -pi to pi, the shorter way round: a heading of 350 degrees against a
  // target of 0 gives -10 degrees, not 350.
  e.heading = std::remainder(psi - deg_to_rad(target.heading_deg), 2.0 * kPi);
  return e;
}

// Height and heading are tested first for every shape, and the shape then adds its horizontal
// limit. All limits are inclusive.
bool inside_target(const LessonTarget& target, const TargetError& e) {
  // The negated form puts a NaN error outside the target.
  if (!(std::fabs(e.dh) <= target.half_height)) return false;
  // A window of zero means that the heading is not judged at all, not that it must be exact.
  if (target.heading_window_deg > 0.0 &&
      !(std::fabs(e.heading) <= deg_to_rad(target.heading_window_deg))) {
    return false;
  }
  switch (target.shape) {
    case TargetShape::height:
      return true;
    case TargetShape::ring:
      // The height was tested above, so the ring is in effect an upright cylinder around the
      // target's centre.
      return std::hypot(e.dx, e.dy) <= target.radius;
    case TargetShape::box:
      // The sides lie along the earth axes and do not turn with the helicopter: lesson 3's box
      // spans x from 8 to 12 ft and y from -2 to 2 ft.
      return std::fabs(e.dx) <= target.half_x && std::fabs(e.dy) <= target.half_y;
  }
  return false;
}

// Measures to the target's centre, not its edge, so it is usually above zero even inside: errors
// of 2, 2 and 1 ft give 3 ft. Heading plays no part.
double target_distance(const LessonTarget& target, const TargetError& e) {
  // A height target has no horizontal place, so drifting sideways adds nothing.
  if (target.shape == TargetShape::height) return std::fabs(e.dh);
  return std::sqrt(e.dx * e.dx + e.dy * e.dy + e.dh * e.dh);
}

// The caller supplies the inside flag; it is passed through and not worked out here.
TargetView target_view(const LessonTarget& target, bool inside) {
  TargetView v;
  // The shapes are matched by name instead of cast, so the two enumerations need not share an
  // order. A new shape needs its own case here and in inside_target.
  switch (target.shape) {
    case TargetShape::height:
      v.shape = TargetView::Shape::height;
      break;
    case TargetShape::ring:
      v.shape = TargetView::Shape::ring;
      break;
    case TargetShape::box:
      v.shape = TargetView::Shape::box;
      break;
  }
  v.x = target.x;
  v.y = target.y;
  v.height = target.height;
  v.half_height = target.half_height;
  v.radius = target.radius;
  v.half_x = target.half_x;
  v.half_y = target.half_y;
  v.inside = inside;
  return v;
}

}  // namespace rcheli
