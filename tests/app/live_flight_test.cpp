// The live free-flight window flown without a window, on the keyboard's
// sticks and a clock the test sets: speeds, the picture moving on the first
// redraw after the step that flew a stick, the keys, and a picture that
// stands still while nothing changes (the loop draws only when it changes).
#include "app/live_flight.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/replay.h"
#include "model/model.h"
#include "record/state_row.h"
#include "sim/hold_set.h"
#include "sim/stick_range.h"

namespace rcheli {
namespace {

using Clock = FlightScreen::Clock;
using std::chrono::microseconds;

constexpr Key ch(char c) {
  return Key{static_cast<unsigned char>(c), false};
}

class LiveFlightTest : public ::testing::Test {
 protected:
  void TearDown() override { apply_holds(built_in_holds()); }

  LiveFlight& start(int slow_motion = 1, const FreeFlightOptions& options = {}) {
    LiveOptions live;
    live.slow_motion = slow_motion;
    return start_with(options, live);
  }
  // On keyboard sticks.
  LiveFlight& start_with(const FreeFlightOptions& options, LiveOptions live,
                         LiveRecorder* recorder = nullptr) {
    live.keyboard_sticks = true;
    screen_.emplace(options, live, -1, 0, recorder);
    screen_->advance(now_);
    return *screen_;
  }
  // Real time on by `seconds` in wakes of a 60th of a second at most.
  void wait(double seconds) {
    const auto wake = microseconds(16667);
    auto left = microseconds(static_cast<long>(seconds * 1e6));
    for (int i = 0; i < 100000 && left.count() > 0; ++i) {
      const auto d = std::min(wake, left);
      now_ += d;
      left -= d;
      screen_->advance(now_);
    }
  }
  void key(char c) { press(ch(c)); }
  void press(Key k, int times = 1) {
    for (int i = 0; i < times; ++i) {
      const auto command = key_command(k, WindowKind::live, true, screen_->in_lesson());
      ASSERT_TRUE(command.has_value()) << k.code;
      screen_->act(*command, now_);
    }
  }
  void tap(char c, int times = 1) {
    for (int i = 0; i < times; ++i) {
      key(c);
      screen_->release(ch(c), now_);
    }
  }

  Clock::time_point now_{};
  std::optional<LiveFlight> screen_;
};

// Ticks flown in two seconds of real time: 36 at full speed, half of them
// at the beginner preset's speed, a quarter at '4'.
TEST_F(LiveFlightTest, SlowMotionSlowsTheModel) {
  start();
  wait(2.0);
  EXPECT_EQ(screen_->flight().ticks, 36u);
  start(kBeginnerSlowMotion);
  wait(2.0);
  EXPECT_EQ(screen_->flight().ticks, 18u);
  key('4');
  wait(2.0);
  EXPECT_EQ(screen_->flight().ticks, 18u + 9u);
  key('1');
  wait(1.0);
  EXPECT_EQ(screen_->flight().ticks, 27u + 18u);

  // A lesson that tests the pilot flies at full speed whatever was chosen;
  // one that allows it, slowed.
  for (int number : {6, 1}) {
    SCOPED_TRACE(number);
    FreeFlightOptions lesson;
    lesson.lesson = *find_lesson(number);
    start(kBeginnerSlowMotion, lesson);
    wait(2.0);
    EXPECT_EQ(screen_->flight().ticks, lesson.lesson->allows.slow_motion ? 18u : 36u);
  }
}

// From rest the collective goes up; the step that flies it changes only
// the climb rate, the model's pose moves a step later. The picture, drawn
// toward the next step's pose, is already off the ground on the redraws
// after that first step.
TEST_F(LiveFlightTest, TheHelicopterMovesOnTheFirstRedrawAfterTheStepThatFlewTheStick) {
  start();
  wait(0.5);
  tap('w', 15);  // 450 -> 600: thrust well above the weight
  ASSERT_EQ(screen_->sticks().channel[2], 600);
  const std::uint64_t before = screen_->flight().ticks;
  for (int i = 0; i < 10 && screen_->flight().ticks == before; ++i) wait(1.0 / 60.0);
  ASSERT_EQ(screen_->flight().ticks, before + 1);  // the step that flew 600
  EXPECT_EQ(screen_->flight().current.z, 0.0);     // the model's pose still at rest
  wait(1.0 / 60.0);                                // the next redraw
  if (screen_->flight().ticks == before + 1) {
    EXPECT_LT(screen_->drawn_pose().z, 0.0);
  } else {
    EXPECT_LT(screen_->flight().current.z, 0.0);  // or the next step came first
  }
  EXPECT_LT(screen_->next_pose().z, 0.0);
}

// With keyboard sticks the collective stays where it is put; m puts it
// back to mid, and so does a reset (else it would lift off again at once).
TEST_F(LiveFlightTest, TheMidKeyAndAResetPutTheCollectiveBackToMid) {
  start();
  tap('w', 3);
  EXPECT_EQ(screen_->sticks().channel[2], 480);
  tap('m');
  EXPECT_EQ(screen_->sticks().channel[2], 450);
  tap('w', 12);
  wait(3.0);
  ASSERT_LT(screen_->flight().current.z, -0.5);  // up and away
  tap('r');
  EXPECT_EQ(screen_->sticks().channel[2], 450);
  wait(1.0);
  EXPECT_EQ(screen_->flight().current.z, 0.0);  // reset, and resting
  EXPECT_EQ(screen_->flight().phase, FlightPhase::on_ground);
}

// Shift let go before the letter: the collective's fine step ends all the same.
TEST_F(LiveFlightTest, ShiftReleasedBeforeTheLetterEndsTheFineStep) {
  start();
  key('W');
  screen_->release(ch('w'), now_);
  wait(2.0);
  EXPECT_EQ(screen_->sticks().channel[2], 451);
}

// Resting on the ground with the sticks still, and paused in the air: the
// picture (pose and HUD) does not change from one wake to the next, so the
// window draws nothing; the pause key itself changes it.
TEST_F(LiveFlightTest, APictureAtRestOrPausedStandsStill) {
  start();
  wait(1.0);
  const RenderPose resting = screen_->drawn_pose();
  const HudView hud = screen_->hud(now_, resting, 800, 600);
  wait(1.0);
  EXPECT_EQ(screen_->drawn_pose(), resting);
  EXPECT_EQ(screen_->hud(now_, resting, 800, 600), hud);

  tap('w', 12);
  wait(2.0);
  key('p');
  const RenderPose paused = screen_->drawn_pose();
  const std::uint64_t ticks = screen_->flight().ticks;
  const HudView paused_hud = screen_->hud(now_, paused, 800, 600);
  EXPECT_TRUE(paused_hud.paused);
  wait(1.0);
  EXPECT_EQ(screen_->flight().ticks, ticks);
  EXPECT_EQ(screen_->drawn_pose(), paused);
  EXPECT_EQ(screen_->hud(now_, paused, 800, 600), paused_hud);
  key('p');
  wait(0.2);
  EXPECT_NE(screen_->drawn_pose(), paused);  // flying on
}

constexpr Key kPageUp{GLUT_KEY_PAGE_UP, true};
constexpr Key kPageDown{GLUT_KEY_PAGE_DOWN, true};

double mph(double v) {
  return v * 5280.0 / 3600.0;  // ft/s
}

// The wind keys step the air the flight flies from the next tick on: 1 mph
// of speed within 0 .. the most, 15 deg round, the gust levels in turn; a
// value between steps goes to the step next to it first.
TEST_F(LiveFlightTest, TheWindKeysStepTheAir) {
  struct Case {
    const char* what;
    SteadyWind start;
    std::vector<Key> keys;
    SteadyWind wind;
    GustLevel gusts = GustLevel::off;
  };
  const Case cases[] = {
      {"three up from still", {}, {kPageUp, kPageUp, kPageUp}, {mph(3), 0}},
      {"down at still stays", {}, {kPageDown}, {0, 0}},
      {"between steps, up", {3.7 * 3.28084, 0}, {kPageUp}, {mph(9), 0}},
      {"between steps, down", {3.7 * 3.28084, 0}, {kPageDown}, {mph(8), 0}},
      {"never past the most", {mph(99.5), 0}, {kPageUp, kPageUp}, {kMaxWindSpeed, 0}},
      {"round to the right", {}, {ch(']'), ch(']')}, {0, 30}},
      {"round to the left past 0", {}, {ch('[')}, {0, 345}},
      {"from between steps", {0, 350}, {ch('[')}, {0, 345}},
      {"a whole turn is 0", {0, 350}, {ch(']')}, {0, 0}},
      {"gusts light", {}, {ch('t')}, {}, GustLevel::light},
      {"gusts strong", {}, {ch('t'), ch('t'), ch('t')}, {}, GustLevel::strong},
      {"gusts round to off", {}, {ch('t'), ch('t'), ch('t'), ch('t')}, {}, GustLevel::off},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreeFlightOptions options;
    options.air.wind = c.start;
    start_with(options, {});
    for (const Key& k : c.keys) press(k);
    EXPECT_EQ(screen_->options().air.wind, c.wind);
    EXPECT_EQ(screen_->options().air.gusts, c.gusts);
    EXPECT_EQ(screen_->options().air.seed, kDefaultGustSeed);
  }
  // The windsock shows a change at once, while paused too.
  start_with(FreeFlightOptions{}, {});
  press(ch('p'));
  press(kPageUp);
  press(ch(']'));
  ASSERT_TRUE(screen_->field().windsock.has_value());
  EXPECT_EQ(*screen_->field().windsock, windsock_view(screen_->options().air.wind));
  EXPECT_GT(screen_->field().windsock->speed, 0.0);
  EXPECT_EQ(screen_->field().windsock->from_deg, 15.0);
}

class ChangedInFlightTest : public LiveFlightTest {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "rcheli-changes-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    LiveFlightTest::TearDown();
    std::filesystem::remove_all(dir_);
  }
  // A lesson flown on keyboard sticks and recorded to dir_/flight.rcrec.
  void fly_lesson(int lesson, PilotSpot pilot = {}) {
    RecordedMode mode;
    mode.free_flight = true;
    mode.free.lesson = *find_lesson(lesson);
    mode.pilot = pilot;
    RecordChoice choice;
    choice.file = dir_ / "flight.rcrec";
    out_ = std::tmpfile();
    ASSERT_TRUE(recorder_.start(mode, choice, out_, out_));
    LiveOptions live;
    live.pilot = pilot;
    live.progress = dir_ / "lessons.txt";
    start_with(mode.free, live, &recorder_);
  }
  void end_flight() {
    screen_->finish_lesson();
    ASSERT_TRUE(recorder_.finish());
    std::fclose(out_);
  }
  std::filesystem::path dir_;
  LiveRecorder recorder_;
  std::FILE* out_ = nullptr;
};

bool same_bits(const RowValues& a, const RowValues& b) {
  return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

// Flies a recording's ticks (with their changes, or without them); the
// state's values after the last.
RowValues fly_again(const RecordingContents& contents, ReplayDriver* flight, bool changes = true) {
  flight->begin();
  for (RecordedTick t : contents.records) {
    if (!changes) t.changes = {};
    flight->fly(t);
  }
  return row_values(flight->pose().z);
}

// A lesson whose wind, gusts and lesson change in flight, with a retry and
// a pause among them: the recording flies the same air to the bit, the
// model's state and the lesson's score equal; every attempt is in the
// progress.
TEST_F(ChangedInFlightTest, AFlightWhoseAirAndLessonChangeFliesTheSameFromItsRecording) {
  fly_lesson(1);
  tap('w', 12);
  wait(2.0);
  press(kPageUp, 6);
  press(ch(']'), 6);  // from the right
  press(ch('t'), 2);  // moderate gusts
  wait(3.0);
  tap('y');  // a second attempt of lesson 1
  wait(1.0);
  EXPECT_EQ(screen_->flight().lesson.attempts, 2u);
  EXPECT_EQ(screen_->flight().current.z, 0.0);  // back on the pad
  tap('w', 12);
  wait(2.0);
  tap('o');  // on to lesson 2: the instructor lifts it
  EXPECT_EQ(screen_->options().lesson->number, 2);
  EXPECT_EQ(screen_->flight().lesson.attempts, 1u);
  wait(3.0);
  press(kPageDown, 2);
  press(ch('t'));  // strong
  wait(1.0);
  key('p');
  wait(0.3);
  press(kPageUp);  // changed while paused: flown from the next tick on
  key('p');
  wait(2.0);
  const FreeFlightState live = screen_->flight();
  const FreeFlightOptions options = screen_->options();
  const RowValues live_values = row_values(live.current.z);
  ASSERT_LT(live.current.z, -1.0);  // in the air, in the wind
  EXPECT_EQ(options.air.wind, (SteadyWind{mph(5), 90}));
  EXPECT_EQ(options.air.gusts, GustLevel::strong);
  end_flight();

  const RecordingContents contents = read_recording(dir_ / "flight.rcrec");
  ASSERT_EQ(contents.end, RecordingReader::Status::kEnd) << contents.error;
  std::string why;
  const auto mode = recorded_mode(contents.header, &why);
  ASSERT_TRUE(mode) << why;
  EXPECT_EQ(mode->free.lesson->number, 1);
  EXPECT_EQ(mode->free.air, AirOptions{});  // the start; the rest are changes
  ReplayDriver flight(*mode);
  EXPECT_TRUE(same_bits(fly_again(contents, &flight), live_values));
  EXPECT_EQ(flight.model_ticks(), live.ticks);
  EXPECT_EQ(flight.mode().free.air, options.air);
  EXPECT_EQ(flight.mode().free.lesson->number, 2);
  const LessonState& replayed = flight.free_state().lesson;
  EXPECT_EQ(replayed.attempts, live.lesson.attempts);
  EXPECT_EQ(replayed.score.ticks, live.lesson.score.ticks);
  EXPECT_EQ(replayed.score.inside_ticks, live.lesson.score.inside_ticks);
  EXPECT_EQ(replayed.score.longest_ticks, live.lesson.score.longest_ticks);
  EXPECT_EQ(
      std::memcmp(&replayed.score.distance_sum, &live.lesson.score.distance_sum, sizeof(double)),
      0);
  // The changes are what makes it the same flight.
  ReplayDriver unchanged(*mode);
  EXPECT_FALSE(same_bits(fly_again(contents, &unchanged, false), live_values));

  // Each attempt ended once: lesson 1's first by the retry, its second by
  // the next lesson, lesson 2's by leaving.
  std::string problem;
  const ProgressFile progress =
      load_progress(dir_ / "lessons.txt", &problem, std::chrono::system_clock::now());
  EXPECT_EQ(problem, "");
  ASSERT_NE(progress.progress.find(1), nullptr);
  EXPECT_EQ(progress.progress.find(1)->attempts, 2u);
  ASSERT_NE(progress.progress.find(2), nullptr);
  EXPECT_EQ(progress.progress.find(2)->attempts, 1u);
}

// The next lesson moves the pilot to its spot (the eye height kept), and
// the replay's view with it; after the last there is none.
TEST_F(ChangedInFlightTest, TheNextLessonMovesThePilotAndTheLastSaysSo) {
  const PilotSpot start{-25.0, 0.0, 7.0};
  fly_lesson(6, start);
  wait(1.0);
  tap('o');
  PilotSpot side = pilot_spot_for(PilotStand::side_on_left);
  side.eye_height = 7.0;
  EXPECT_EQ(screen_->options().lesson->number, 7);
  EXPECT_EQ(screen_->field().pilot, side);
  wait(1.0);
  tap('o', 2);  // 8, 9
  wait(1.0);
  tap('o');
  EXPECT_EQ(screen_->options().lesson->number, 9);
  EXPECT_NE(screen_->notice().find("last"), std::string::npos) << screen_->notice();
  end_flight();

  RecordingContents contents = read_recording(dir_ / "flight.rcrec");
  ASSERT_EQ(contents.end, RecordingReader::Status::kEnd) << contents.error;
  std::string why;
  const auto mode = recorded_mode(contents.header, &why);
  ASSERT_TRUE(mode) << why;
  const std::size_t records = contents.records.size();
  ReplayScreen replay(*mode, std::move(contents.records), "", records);
  EXPECT_EQ(replay.options().lesson->number, 9);
  PilotSpot nose = pilot_spot_for(PilotStand::nose_in);
  nose.eye_height = 7.0;
  EXPECT_EQ(replay.field().pilot, nose);
  replay.act({KeyAction::to_start}, now_);
  EXPECT_EQ(replay.options().lesson->number, 6);
  EXPECT_EQ(replay.field().pilot, start);
}

// Outside a lesson the lesson keys do nothing; a progress file that cannot
// be written is said once an attempt, naming it, and the lesson flies on.
TEST_F(ChangedInFlightTest, LessonKeysOutsideALessonAndAProgressFileThatCannotBeWritten) {
  start();
  wait(1.0);
  EXPECT_FALSE(key_command(ch('o'), WindowKind::live, true, screen_->in_lesson()));
  EXPECT_FALSE(key_command(ch('y'), WindowKind::live, true, screen_->in_lesson()));
  tap('w', 12);
  wait(1.0);
  const double z = screen_->flight().current.z;
  ASSERT_LT(z, 0.0);
  screen_->act({KeyAction::next_lesson}, now_);
  screen_->act({KeyAction::retry}, now_);
  wait(1.0);
  EXPECT_FALSE(screen_->options().lesson.has_value());
  EXPECT_EQ(screen_->flight().ticks, 54u);
  EXPECT_LT(screen_->flight().current.z, z);  // climbing on: no reset

  std::ofstream(dir_ / "file") << "not a folder\n";
  FreeFlightOptions options;
  options.lesson = *find_lesson(1);
  LiveOptions live;
  live.progress = dir_ / "file" / "lessons.txt";
  start_with(options, live);
  wait(1.0);
  testing::internal::CaptureStderr();
  tap('y');
  wait(1.0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find((dir_ / "file").string()), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(screen_->flight().lesson.attempts, 2u);
  EXPECT_EQ(screen_->flight().ticks, 36u);  // it flew on
}

// A lesson flown on the keyboard: the field holds its target and a sock,
// the HUD its panel; the instructor's sticks are those it flew, the
// pilot's those held; the timer runs only in the air and the keys' hint
// goes after the first seconds.
TEST_F(LiveFlightTest, ALessonShowsItsPanelTargetAndTheInstructorsSticks) {
  FreeFlightOptions options;
  options.lesson = *find_lesson(1);  // the collective the pilot's
  start(1, options);
  ASSERT_TRUE(screen_->field().windsock.has_value());
  EXPECT_EQ(screen_->field().windsock->speed, 0.0);
  ASSERT_TRUE(screen_->field().target.has_value());
  EXPECT_EQ(screen_->field().target->shape, TargetView::Shape::height);
  wait(1.0);
  HudView v = screen_->hud(now_, screen_->drawn_pose(), 800, 600);
  EXPECT_TRUE(v.in_lesson);
  EXPECT_EQ(v.lesson.number, 1);
  EXPECT_EQ(v.flight_time, 0.0);  // on the ground
  EXPECT_EQ(v.keys_hint, "h/?/F1: keys");
  EXPECT_TRUE(v.instructor[0] && v.instructor[1] && v.instructor[3] && !v.instructor[2]);

  tap('w', 12);
  bool lifted = false;
  for (int i = 0; i < 40 && !lifted; ++i) {
    wait(0.5);
    lifted = screen_->flight().phase == FlightPhase::airborne;
  }
  ASSERT_TRUE(lifted) << "still on the ground at z " << screen_->flight().current.z;
  v = screen_->hud(now_, screen_->drawn_pose(), 800, 600);
  EXPECT_GT(v.flight_time, 0.0);
  EXPECT_LT(v.flight_time, model_time(screen_->flight().ticks));
  // The collective as the keys hold it; the tail where the instructor holds
  // it against the torque, though the keyboard's tail is centred.
  EXPECT_EQ(v.stick[2], stick_deflection(2, screen_->sticks().channel[2]));
  EXPECT_EQ(screen_->sticks().channel[3], kChannelSpans[3].centre);
  EXPECT_NE(v.stick[3], 0.0);
  EXPECT_EQ(v.lesson.time, model_time(screen_->flight().lesson.score.ticks));
  wait(std::max(0.0, kKeysHintSeconds - model_time(screen_->flight().ticks)) + 0.5);
  EXPECT_EQ(screen_->hud(now_, screen_->drawn_pose(), 800, 600).keys_hint, "");
}

}  // namespace
}  // namespace rcheli
