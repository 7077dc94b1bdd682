// The lesson table's contract (numbers, sticks, stands, what each allows),
// where the pilot stands, and the targets' edges.
#include "sim/lesson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model/angles.h"
#include "sim/lesson_flight.h"

namespace rcheli {
namespace {

constexpr Channels kCyclic = kLateralCyclic | kLongitudinalCyclic;

// --lesson N flies lesson N: the order is the one the pilots learn in.
TEST(Lessons, TheFirstSetInItsOrder) {
  const struct {
    Channels pilot;
    PilotStand stand;
    bool self_level;  // allowed
    bool altitude_hold;
  } expected[] = {
      {kCollective, PilotStand::tail_in, true, false},
      {kTail, PilotStand::tail_in, true, true},
      {kLongitudinalCyclic, PilotStand::tail_in, true, true},
      {kLateralCyclic, PilotStand::tail_in, true, true},
      {kCyclic, PilotStand::tail_in, true, true},
      {kAllChannels, PilotStand::tail_in, false, false},
      {kAllChannels, PilotStand::side_on_left, false, false},
      {kAllChannels, PilotStand::side_on_right, false, false},
      {kAllChannels, PilotStand::nose_in, false, false},
  };
  ASSERT_EQ(lessons().size(), std::size(expected));
  for (int n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    const Lesson* lesson = find_lesson(n);
    ASSERT_NE(lesson, nullptr);
    EXPECT_EQ(lesson, &lessons()[n - 1]);
    EXPECT_EQ(lesson->number, n);
    EXPECT_EQ(lesson->pilot, expected[n - 1].pilot);
    EXPECT_EQ(lesson->instructor, kAllChannels & ~expected[n - 1].pilot);
    EXPECT_EQ(lesson->stand, expected[n - 1].stand);
    EXPECT_EQ(lesson->allows.self_level, expected[n - 1].self_level);
    EXPECT_EQ(lesson->allows.altitude_hold, expected[n - 1].altitude_hold);
  }
  for (int n : {0, -1, 10, 1000}) EXPECT_EQ(find_lesson(n), nullptr) << n;
}

TEST(Lessons, TheAidsALessonDoesNotAllowStayOff) {
  FreeFlightOptions every;
  every.aids = beginner();
  every.aids.gyro = GyroMode::heading;
  // Lesson 2 teaches the tail: heading hold would fly it, so the gyro is
  // left its rate mode; a gyro the pilot switched off stays off.
  const AidOptions tail = lesson_free_flight(*find_lesson(2), every).aids;
  EXPECT_EQ(tail.gyro, GyroMode::rate);
  EXPECT_TRUE(tail.self_level);
  EXPECT_TRUE(tail.altitude_hold);
  FreeFlightOptions gyro_off = every;
  gyro_off.aids.gyro = GyroMode::off;
  EXPECT_EQ(lesson_free_flight(*find_lesson(2), gyro_off).aids.gyro, GyroMode::off);
  // Lesson 1 teaches the collective: no altitude help.
  const AidOptions collective = lesson_free_flight(*find_lesson(1), every).aids;
  EXPECT_FALSE(collective.altitude_hold);
  EXPECT_TRUE(collective.self_level);
  EXPECT_EQ(collective.gyro, GyroMode::heading);
  // All four: the pilot, not the aids, bar the gyro as the pilot set it.
  for (int n = 6; n <= 9; ++n) {
    const FreeFlightOptions flown = lesson_free_flight(*find_lesson(n), every);
    EXPECT_FALSE(flown.aids.self_level) << n;
    EXPECT_FALSE(flown.aids.altitude_hold) << n;
    EXPECT_EQ(flown.aids.gyro, GyroMode::heading) << n;
    EXPECT_EQ(flown.aids.max_angle_deg, every.aids.max_angle_deg) << n;
    EXPECT_EQ(flown.crash.sink_rate, every.crash.sink_rate) << n;
  }
}

// The spot turns about the pad: as far away and as high as the default.
TEST(Lessons, ThePilotStandsAroundThePad) {
  const PilotSpot behind;
  const double distance = std::hypot(behind.x, behind.y);
  const struct {
    PilotStand stand;
    double x_sign, y_sign;  // where, from the pad: -1, 0 or +1 along x and y
  } cases[] = {{PilotStand::tail_in, -1, 0},
               {PilotStand::side_on_left, 0, -1},
               {PilotStand::side_on_right, 0, 1},
               {PilotStand::nose_in, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.stand));
    const PilotSpot spot = pilot_spot_for(c.stand);
    EXPECT_EQ(spot.x, c.x_sign * distance);
    EXPECT_EQ(spot.y, c.y_sign * distance);
    EXPECT_EQ(spot.eye_height, behind.eye_height);
  }
  EXPECT_EQ(pilot_spot_for(PilotStand::tail_in), behind);
}

constexpr double kDegree = std::numbers::pi / 180.0;

// Edges of each shape, just inside and just outside, and the heading window
// across the wrap of the unwrapped heading.
TEST(Lessons, InsideATargetAndHowFarFromItsCentre) {
  const LessonTarget band{.shape = TargetShape::height, .height = 5.0, .half_height = 1.0};
  const LessonTarget ring{.shape = TargetShape::ring,
                          .x = 3.0,
                          .y = -4.0,
                          .height = 5.0,
                          .half_height = 2.0,
                          .radius = 3.0};
  const LessonTarget box{.shape = TargetShape::box,
                         .x = 10.0,
                         .height = 5.0,
                         .half_height = 2.0,
                         .half_x = 2.0,
                         .half_y = 1.0,
                         .heading_deg = 170.0,
                         .heading_window_deg = 15.0};
  const struct {
    const char* name;
    const LessonTarget& target;
    double x, y, z, psi;  // ft, z down; rad
    bool inside;
    double distance;  // ft
  } cases[] = {
      {"band: at the height, anywhere", band, 40.0, -30.0, -5.0, 2.0, true, 0.0},
      {"band: top edge", band, 0.0, 0.0, -6.0, 0.0, true, 1.0},
      {"band: above it", band, 0.0, 0.0, -6.01, 0.0, false, 1.01},
      {"band: on the ground", band, 0.0, 0.0, 0.0, 0.0, false, 5.0},
      {"ring: at its edge", ring, 6.0, -4.0, -5.0, 0.0, true, 3.0},
      {"ring: past its edge", ring, 3.0, -7.01, -5.0, 0.0, false, 3.01},
      {"ring: over it, too high", ring, 3.0, -4.0, -7.5, 0.0, false, 2.5},
      {"ring: over it, low", ring, 3.0, -4.0, -3.0, 0.0, true, 2.0},
      {"box: corner, heading in", box, 12.0, 1.0, -7.0, 170 * kDegree, true, 3.0},
      {"box: past its end", box, 12.1, 0.0, -5.0, 170 * kDegree, false, 2.1},
      {"box: past its side", box, 10.0, -1.1, -5.0, 170 * kDegree, false, 1.1},
      {"box: heading just inside the window", box, 10.0, 0.0, -5.0, 184 * kDegree, true, 0.0},
      {"box: heading just past it", box, 10.0, 0.0, -5.0, 186 * kDegree, false, 0.0},
      {"box: heading a turn on", box, 10.0, 0.0, -5.0, (170 - 720) * kDegree, true, 0.0},
      {"box: heading the other way", box, 10.0, 0.0, -5.0, -10 * kDegree, false, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TargetError e = target_error(c.target, c.x, c.y, c.z, c.psi);
    EXPECT_EQ(inside_target(c.target, e), c.inside);
    EXPECT_NEAR(target_distance(c.target, e), c.distance, 1e-9);
    EXPECT_LE(std::fabs(e.heading), kPi);  // wrapped with the system's pi
  }
  // 186 deg is 16 deg right of 170, the shorter way round.
  EXPECT_NEAR(target_error(box, 0, 0, 0, 186 * kDegree).heading, 16 * kDegree, 1e-3);
  EXPECT_NEAR(target_error(box, 0, 0, 0, -170 * kDegree).heading, 20 * kDegree, 1e-3);
}

}  // namespace
}  // namespace rcheli
