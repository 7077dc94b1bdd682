// Lessons flown through the full free-flight tick: the instructor alone on
// every lesson and toward targets away from the pad, the test pilots on the
// lesson's own sticks with the instructor on the rest, sticks left alone,
// resets and crashes, and the same frames flying the same bits.
#include "sim/lesson_flight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "model/model.h"
#include "sim/stick_range.h"
#include "tests/sim/pilot.h"

namespace rcheli {
namespace {

constexpr double kTick = 0.055;                                 // s
constexpr int kAttemptTicks = static_cast<int>(120.0 / kTick);  // the longest attempt flown

testing::PilotView view_of(const HeliState& s) {
  return {s.u, s.v, s.w, s.p, s.q, s.r, s.x, s.y, s.z, s.phi, s.theta, s.psi};
}

// The sticks at rest: idle collective, the rest at the hover's counts.
constexpr StickFrame kIdle{{549, 500, 450, 514}, 0};

bool within_spans(const StickFrame& f) {
  for (int c = 0; c < kFrameChannels; ++c) {
    if (clamp_to_span(c, f.channel[c]) != f.channel[c]) return false;
  }
  return true;
}

// Every combination of the aids, each lesson allowing them all.
std::vector<AidOptions> every_aid_combination() {
  std::vector<AidOptions> all;
  for (GyroMode gyro : {GyroMode::off, GyroMode::rate, GyroMode::heading}) {
    for (bool level : {false, true}) {
      for (bool altitude : {false, true}) {
        AidOptions aids;
        aids.gyro = gyro;
        aids.self_level = level;
        aids.altitude_hold = altitude;
        all.push_back(aids);
      }
    }
  }
  return all;
}

std::string aids_name(const AidOptions& a) {
  return std::string("gyro ") + gyro_mode_name(a.gyro) + (a.self_level ? ", self-level" : "") +
         (a.altitude_hold ? ", altitude help" : "");
}

class LessonFlightTest : public ::testing::Test {
 protected:
  void TearDown() override { apply_holds(built_in_holds()); }

  // One attempt from the ground, up to kAttemptTicks; `pilot` null leaves
  // the pilot's sticks at `sticks` throughout.
  LessonScore fly(const Lesson& lesson, FreeFlightOptions options, testing::Pilot* pilot,
                  StickFrame sticks = kIdle) {
    options.lesson = lesson;
    FreeFlightState state;
    free_flight_begin(options, &state);
    testing::PilotGoal goal;
    goal.height = lesson.target.height;
    goal.x = lesson.target.x;
    goal.y = lesson.target.y;
    goal.psi = lesson.target.heading_deg * std::numbers::pi / 180.0;
    StickFrame frame = sticks;
    spans_kept_ = true;
    for (int tick = 0; tick < kAttemptTicks && state.lesson.score.result == LessonResult::flying;
         ++tick) {
      const FlownTick flown = free_flight_tick(options, frame, false, &state);
      if (lesson.pilot == 0) spans_kept_ = spans_kept_ && within_spans(flown.frame);
      if (pilot) frame = pilot->step(view_of(heli_state), goal);
    }
    return state.lesson.score;
  }
  bool spans_kept_ = true;  // the instructor's counts, when it flew all four
};

// Two scores alike to the bit.
bool same_score(const LessonScore& a, const LessonScore& b) {
  return a.result == b.result && a.ticks == b.ticks && a.inside_ticks == b.inside_ticks &&
         a.stretch_ticks == b.stretch_ticks && a.longest_ticks == b.longest_ticks &&
         std::memcmp(&a.distance_sum, &b.distance_sum, sizeof a.distance_sum) == 0 &&
         std::memcmp(&a.heading_sum, &b.heading_sum, sizeof a.heading_sum) == 0;
}

Lesson instructor_only(Lesson lesson) {
  lesson.pilot = 0;
  lesson.instructor = kAllChannels;
  lesson.allows = LessonAllows{};
  return lesson;
}

TEST_F(LessonFlightTest, TheInstructorAlonePassesEveryLessonWithAnyAids) {
  for (const Lesson& given : lessons()) {
    const Lesson lesson = instructor_only(given);
    for (const AidOptions& aids : every_aid_combination()) {
      SCOPED_TRACE("lesson " + std::to_string(lesson.number) + ", " + aids_name(aids));
      FreeFlightOptions options;
      options.aids = aids;
      const LessonScore score = fly(lesson, options, nullptr);
      EXPECT_EQ(score.result, LessonResult::passed);
      EXPECT_TRUE(spans_kept_);
      // Up, across to the target and the stretch within 40 s.
      EXPECT_LT(static_cast<double>(score.ticks) * kTick, given.hold_seconds + 40.0);
    }
  }
}

// Targets the first set does not have: far across the field, higher, and a
// heading the instructor must turn to the shorter way round.
TEST_F(LessonFlightTest, TheInstructorFliesToATargetAwayFromThePad) {
  const struct {
    double x, y, height, heading_deg;
    double ends_deg;  // the unwrapped heading it turns to
  } targets[] = {{-25.0, 20.0, 12.0, 90.0, 90.0},
                 {15.0, -10.0, 3.0, 190.0, -170.0},
                 {0.0, 0.0, 8.0, -185.0, 175.0}};
  for (const auto& t : targets) {
    for (GyroMode gyro : {GyroMode::off, GyroMode::rate, GyroMode::heading}) {
      SCOPED_TRACE(std::to_string(t.heading_deg) + " deg, gyro " + gyro_mode_name(gyro));
      Lesson lesson = instructor_only(*find_lesson(6));
      lesson.target = LessonTarget{.shape = TargetShape::box,
                                   .x = t.x,
                                   .y = t.y,
                                   .height = t.height,
                                   .half_height = 1.0,
                                   .half_x = 2.0,
                                   .half_y = 2.0,
                                   .heading_deg = t.heading_deg,
                                   .heading_window_deg = 10.0};
      FreeFlightOptions options;
      options.aids.gyro = gyro;
      EXPECT_EQ(fly(lesson, options, nullptr).result, LessonResult::passed);
      EXPECT_TRUE(spans_kept_);
      // The shorter way: the unwrapped heading ends on the target's side.
      EXPECT_NEAR(heli_state.psi, t.ends_deg * std::numbers::pi / 180.0, 0.2);
    }
  }
}

// The feedback pilot as trained (4 ticks late) and the beginner of the aids'
// tests (0.66 s late, shaking by up to 3 counts, flying the cyclic by where
// the helicopter goes): both with the sticks a gyro, self-level or altitude
// help centre on.
testing::PilotHands hands_for(const AidOptions& aids, bool beginner, unsigned seed) {
  testing::PilotHands hands;
  if (beginner) {
    hands.delay_ticks = 12;
    hands.noise = 3;
    hands.seed = seed;
    hands.watches_attitude = false;
  }
  if (aids.self_level) {
    hands.trim[0] = kChannelSpans[0].centre;
    hands.trim[1] = kChannelSpans[1].centre;
  }
  if (aids.altitude_hold) hands.trim[2] = kChannelSpans[2].centre;
  if (aids.gyro != GyroMode::off) hands.trim[3] = kChannelSpans[3].centre;
  return hands;
}

// Pilot x lesson: the instructor alone and the trained pilot pass every
// lesson; the beginner passes the collective and the tail alone, the cyclic
// lessons with the aids they allow, and none with all four. The beginner
// flies five shakes of its hands.
TEST_F(LessonFlightTest, TheLessonsSeparateThePilots) {
  struct Row {
    const char* pilot;
    bool nobody;  // the instructor on every stick
    bool beginner;
    bool aids;           // the beginner preset, as far as the lesson allows it
    const char* passes;  // lesson N passed: 'P' at N - 1
  };
  const Row rows[] = {
      {"instructor", true, false, false, "PPPPPPPPP"},
      {"feedback pilot", false, false, false, "PPPPPPPPP"},
      {"beginner", false, true, false, "PP-------"},
      {"beginner, aids", false, true, true, "PPPPP----"},
  };
  std::printf("%-16s", "pilot / lesson");
  for (const Lesson& lesson : lessons()) std::printf(" %12d", lesson.number);
  std::printf("\n");
  for (const Row& row : rows) {
    for (unsigned seed = 1; seed <= (row.beginner ? 5u : 1u); ++seed) {
      std::printf("%-16s", row.pilot);
      for (const Lesson& lesson : lessons()) {
        FreeFlightOptions options;
        if (row.aids) options.aids = beginner();
        const AidOptions flown = lesson_free_flight(lesson, options).aids;
        testing::Pilot pilot(hands_for(flown, row.beginner, seed));
        const LessonScore score = row.nobody ? fly(instructor_only(lesson), options, nullptr)
                                             : fly(lesson, options, &pilot);
        const bool passed = score.result == LessonResult::passed;
        // Each cell: passed (P), crashed (x) or not (-); the attempt's
        // seconds; its mean distance from the target's centre, ft.
        std::printf("  %c %5.1f %4.1f",
                    passed                                  ? 'P'
                    : score.result == LessonResult::crashed ? 'x'
                                                            : '-',
                    static_cast<double>(score.ticks) * kTick, score.mean_distance());
        EXPECT_EQ(passed, row.passes[lesson.number - 1] == 'P')
            << row.pilot << ", seed " << seed << ", lesson " << lesson.number;
      }
      std::printf("\n");
    }
  }
}

// A pilot who leaves the sticks alone passes nothing, whatever the aids:
// at idle, or held at the hover's counts (centred where an aid reads them).
TEST_F(LessonFlightTest, SticksLeftAlonePassNoLesson) {
  for (const Lesson& lesson : lessons()) {
    for (const AidOptions& chosen : every_aid_combination()) {
      FreeFlightOptions options;
      options.aids = chosen;
      const AidOptions flown = lesson_free_flight(lesson, options).aids;
      const testing::PilotHands held = hands_for(flown, false, 1);
      StickFrame hover{};
      for (int c = 0; c < kFrameChannels; ++c) {
        hover.channel[c] = static_cast<std::int32_t>(held.trim[c]);
      }
      for (const StickFrame& sticks : {kIdle, hover}) {
        SCOPED_TRACE("lesson " + std::to_string(lesson.number) + ", " + aids_name(chosen) +
                     ", collective " + std::to_string(sticks.channel[2]));
        const LessonScore score = fly(lesson, options, nullptr, sticks);
        EXPECT_NE(score.result, LessonResult::passed);
        EXPECT_LT(static_cast<double>(score.longest_ticks) * kTick, 0.6 * lesson.hold_seconds);
      }
    }
  }
}

// The pilot's channels pass untouched, the instructor's are its own; a
// reset begins a new attempt with the instructor's memory cleared; a crash
// ends the attempt and the wreck's instructor lets go.
TEST_F(LessonFlightTest, ResetsAndCrashesAreAttempts) {
  FreeFlightOptions options;
  options.lesson = *find_lesson(2);
  FreeFlightState state;
  free_flight_begin(options, &state);
  StickFrame pilot = kIdle;
  pilot.channel[3] = 777;  // beyond the tail's span: the tick maps it all the same
  FlownTick flown{};
  for (int i = 0; i < 200; ++i) flown = free_flight_tick(options, pilot, false, &state);
  EXPECT_EQ(flown.frame.channel[3], 777);
  EXPECT_GT(flown.frame.channel[2], 500);  // the instructor's collective holds it up
  EXPECT_LT(heli_state.z, -3.0);
  EXPECT_EQ(state.lesson.score.ticks, 200u);
  EXPECT_NE(state.lesson.instructor.height_integral, 0.0);
  EXPECT_EQ(state.lesson.attempts, 1u);

  free_flight_tick(options, pilot, true, &state);  // the reset key
  EXPECT_EQ(state.lesson.attempts, 2u);
  EXPECT_EQ(state.lesson.score.ticks, 1u);
  EXPECT_EQ(state.lesson.score.result, LessonResult::flying);
  const InstructorState cleared;
  EXPECT_EQ(std::memcmp(&state.lesson.instructor, &cleared, sizeof cleared), 0);
  EXPECT_EQ(heli_state.z, 0.0);

  for (int i = 0; i < 100; ++i) free_flight_tick(options, pilot, false, &state);
  heli_state.w = 15.0;  // falling at 15 ft/s: a crash on touchdown
  heli_state.z = -0.5;
  for (int i = 0; i < 10; ++i) flown = free_flight_tick(options, pilot, false, &state);
  ASSERT_EQ(state.phase, FlightPhase::crashed);
  EXPECT_EQ(state.lesson.score.result, LessonResult::crashed);
  const LessonScore ended = state.lesson.score;
  for (int c = 0; c < 3; ++c) EXPECT_EQ(flown.frame.channel[c], kChannelSpans[c].centre) << c;
  EXPECT_EQ(flown.frame.channel[3], 777);
  free_flight_tick(options, pilot, false, &state);
  EXPECT_TRUE(same_score(state.lesson.score, ended));

  StickFrame reset = pilot;
  reset.switches = 1;  // the radio's reset switch
  free_flight_tick(options, reset, false, &state);
  EXPECT_EQ(state.lesson.attempts, 3u);
  EXPECT_EQ(state.lesson.score.result, LessonResult::flying);
  EXPECT_EQ(state.phase, FlightPhase::on_ground);
}

// The beginner's shaking frames, flown live and then again from the frames
// alone: the same states and the same score to the bit; and the frames the
// lesson flew (the instructor's sticks in them) fly the same states on the
// plain free-flight tick.
TEST_F(LessonFlightTest, TheSameFramesFlyTheSameBits) {
  const Lesson& lesson = *find_lesson(5);
  FreeFlightOptions options;
  options.aids = beginner();
  options.lesson = lesson;
  const int ticks = 1200;
  std::vector<StickFrame> pilot_frames, flown_frames;
  std::vector<HeliState> states;
  FreeFlightState live;
  free_flight_begin(options, &live);
  testing::Pilot pilot(hands_for(lesson_free_flight(lesson, options).aids, true, 3));
  testing::PilotGoal goal;
  goal.height = lesson.target.height;
  goal.x = lesson.target.x;
  goal.y = lesson.target.y;
  StickFrame frame = kIdle;
  for (int i = 0; i < ticks; ++i) {
    pilot_frames.push_back(frame);
    flown_frames.push_back(free_flight_tick(options, frame, i == 600, &live).frame);
    states.push_back(heli_state);
    frame = pilot.step(view_of(heli_state), goal);
  }
  ASSERT_EQ(live.lesson.attempts, 2u);  // the reset at 600 is part of what is flown again
  ASSERT_GT(live.lesson.score.ticks, 100u);

  FreeFlightState again;
  free_flight_begin(options, &again);
  for (int i = 0; i < ticks; ++i) {
    const FlownTick flown = free_flight_tick(options, pilot_frames[i], i == 600, &again);
    ASSERT_EQ(std::memcmp(&flown.frame, &flown_frames[i], sizeof flown.frame), 0) << i;
    ASSERT_EQ(std::memcmp(&heli_state, &states[i], sizeof heli_state), 0) << i;
  }
  EXPECT_TRUE(same_score(again.lesson.score, live.lesson.score));

  FreeFlightOptions flown_options = lesson_free_flight(lesson, options);
  flown_options.lesson.reset();
  FreeFlightState plain;
  free_flight_begin(flown_options, &plain);
  for (int i = 0; i < ticks; ++i) {
    free_flight_tick(flown_options, flown_frames[i], i == 600, &plain);
    ASSERT_EQ(std::memcmp(&heli_state, &states[i], sizeof heli_state), 0) << i;
  }
}

}  // namespace
}  // namespace rcheli
