// The live free-flight window flown without a window, on the keyboard's
// sticks and a clock the test sets: speeds, the picture moving on the first
// redraw after the step that flew a stick, the keys, and a picture that
// stands still while nothing changes (the loop draws only when it changes).
#include "app/live_flight.h"

#include <gtest/gtest.h>

#include "model/model.h"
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
    live.keyboard_sticks = true;
    screen_.emplace(options, live, -1, 0, nullptr);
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
  void key(char c) { screen_->act(*key_command(ch(c), WindowKind::live, true), now_); }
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
