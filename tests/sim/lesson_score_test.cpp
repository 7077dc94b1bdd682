// The score tick by tick: into the target and out, a stretch broken and
// begun again, the pass, and a crash that ends the attempt.
#include "sim/lesson_score.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace rcheli {
namespace {

constexpr double kDt = 0.5;  // s a tick: whole seconds in two ticks

// A box 4 ft a side from the ground up to 3.5 ft, held 2 s (4 ticks) to
// pass: sitting on the pad is inside it but for being on the ground.
Lesson box_lesson() {
  Lesson lesson = *find_lesson(6);
  lesson.target = LessonTarget{
      .shape = TargetShape::box, .height = 1.5, .half_height = 2.0, .half_x = 2.0, .half_y = 2.0};
  lesson.hold_seconds = 2.0;
  return lesson;
}

// One tick's state: where, and the free flight's phase.
struct At {
  double x;  // ft along x; 0 is the centre, beyond 2 is outside
  FlightPhase phase = FlightPhase::airborne;
  double z = -1.5;  // ft, down
};
constexpr At kIn{0.0};
constexpr At kOut{3.0};  // 3 ft from the centre
constexpr At kGround{0.0, FlightPhase::on_ground, 0.0};
constexpr At kWreck{0.0, FlightPhase::crashed};

LessonScore score_of(const std::vector<At>& ticks) {
  const Lesson lesson = box_lesson();
  LessonScore score;
  HeliState s{};
  for (const At& at : ticks) {
    s.x = at.x;
    s.z = at.z;
    if (at.phase == FlightPhase::crashed) {
      s.x = std::numeric_limits<double>::quiet_NaN();  // a wreck's state need not be a number
    }
    score_tick(lesson, s, at.phase, kDt, &score);
  }
  return score;
}

// What a sequence of ticks leaves.
struct Expected {
  LessonResult result;
  std::uint64_t scored, inside, stretch, longest;
  double mean_distance;  // ft
};

TEST(LessonScore, TickByTick) {
  using enum LessonResult;
  const struct {
    const char* name;
    std::vector<At> ticks;
    Expected expected;
  } cases[] = {
      {"nothing yet", {}, {flying, 0, 0, 0, 0, 0.0}},
      {"enters", {kOut, kIn, kIn}, {flying, 3, 2, 2, 2, 1.0}},
      {"enters and leaves", {kIn, kIn, kOut}, {flying, 3, 2, 0, 2, 1.0}},
      {"a broken stretch: the longest is kept",
       {kIn, kIn, kIn, kOut, kIn},
       {flying, 5, 4, 1, 3, 0.6}},
      {"the stretch grows past the longest", {kIn, kOut, kIn, kIn}, {flying, 4, 3, 2, 2, 0.75}},
      {"on the ground over the pad is not inside",
       {kGround, kGround, kIn},
       {flying, 3, 1, 1, 1, 1.0}},
      {"passed at the lesson's time, scored no further",
       {kIn, kIn, kIn, kIn, kOut, kOut},
       {passed, 4, 4, 4, 4, 0.0}},
      {"time inside in pieces does not pass",
       {kIn, kIn, kIn, kOut, kIn, kIn, kIn},
       {flying, 7, 6, 3, 3, 3.0 / 7.0}},
      {"a crash ends it; the wreck is not scored",
       {kIn, kIn, kWreck, kIn, kIn, kIn, kIn},
       {crashed, 2, 2, 0, 2, 0.0}},
      {"a crash before the air", {kWreck, kIn}, {crashed, 0, 0, 0, 0, 0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LessonScore s = score_of(c.ticks);
    EXPECT_EQ(s.result, c.expected.result);
    EXPECT_EQ(s.ticks, c.expected.scored);
    EXPECT_EQ(s.inside_ticks, c.expected.inside);
    EXPECT_EQ(s.stretch_ticks, c.expected.stretch);
    EXPECT_EQ(s.longest_ticks, c.expected.longest);
    EXPECT_DOUBLE_EQ(s.mean_distance(), c.expected.mean_distance);
  }
}

// The heading window counts, and its mean error is kept in degrees.
TEST(LessonScore, OutsideTheHeadingWindowIsOutside) {
  Lesson lesson = box_lesson();
  lesson.target.heading_window_deg = 10.0;
  LessonScore score;
  HeliState s{};
  s.z = -1.5;
  for (double psi_deg : {0.0, 9.0, 11.0, -9.0}) {
    s.psi = psi_deg * 3.141593 / 180.0;
    score_tick(lesson, s, FlightPhase::airborne, kDt, &score);
  }
  EXPECT_EQ(score.inside_ticks, 3u);
  EXPECT_EQ(score.longest_ticks, 2u);
  EXPECT_NEAR(score.mean_heading_deg(), (0.0 + 9.0 + 11.0 + 9.0) / 4.0, 1e-9);
  EXPECT_EQ(score.mean_distance(), 0.0);
}

}  // namespace
}  // namespace rcheli
