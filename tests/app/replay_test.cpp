// The replay without a window: jumps from the nearest snapshot leave the
// flight bit for bit as flying from the start does, the transport keys do
// what they say, and the picture goes toward the pose the next record
// leaves.
#include "app/replay.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "model/model.h"
#include "sim/hold_set.h"
#include "tests/sim/stick_frames.h"

namespace rcheli {
namespace {

using Clock = FlightScreen::Clock;

constexpr Key ch(char c) {
  return Key{static_cast<unsigned char>(c), false};
}

// A free flight of 1300 ticks, five snapshot intervals and more: lift-off,
// a climb, a bank, self-level switched on and off, a pause with a reset in
// it, a reset in flight, no signal.
std::vector<RecordedTick> flight_records() {
  AidOptions aids;
  std::vector<RecordedTick> records;
  for (std::uint32_t i = 0; i < 1300; ++i) {
    RecordedTick r;
    r.tick = i;
    r.frame = i < 40    ? frame_of(549, 500, 450, 514)
              : i < 200 ? frame_of(549, 500, 600, 514)
              : i < 600 ? frame_of(620, 460, 548, 530)
                        : frame_of(520, 520, 556, 500);
    if (i >= 300 && i < 340) r.flags |= kTickPaused;
    if (i == 320 || i == 900) r.flags |= kTickReset;
    if (i >= 1000 && i < 1030) r.flags |= kTickNoSignal;
    aids.self_level = i >= 400 && i < 800;
    r.aids = recorded_aids(aids);
    records.push_back(r);
  }
  return records;
}

RecordedMode free_mode() {
  RecordedMode mode;
  mode.free_flight = true;
  return mode;
}

// Everything a jump restores: the model's records, the pose, free flight's state.
struct FlightBits {
  RecordSet model;
  RenderPose render_pose;
  RenderPose pose;
  FlightPhase phase;
  std::uint64_t ticks;
  bool operator==(const FlightBits& o) const {
    return std::memcmp(&model, &o.model, sizeof model) == 0 &&
           std::memcmp(&render_pose, &o.render_pose, sizeof render_pose) == 0 &&
           std::memcmp(&pose, &o.pose, sizeof pose) == 0 && phase == o.phase && ticks == o.ticks;
  }
};

FlightBits bits_of(const ReplayTimeline& t) {
  return {RecordSet::of_globals(), render_pose, t.pose(), t.driver().free_state().phase,
          t.driver().model_ticks()};
}

class ReplayTest : public ::testing::Test {
 protected:
  void TearDown() override { apply_holds(built_in_holds()); }
};

// Jumps back from the end, and on from a snapshot, land where flying from
// the start lands, to the bit; so does flying on from there. Both modes.
TEST_F(ReplayTest, AJumpFromTheNearestSnapshotIsBitEqualToFlyingFromTheStart) {
  const std::vector<RecordedTick> records = flight_records();
  RecordedMode exact;  // the exact mode on the same sticks
  for (const RecordedMode& mode : {free_mode(), exact}) {
    SCOPED_TRACE(mode.free_flight ? "free flight" : "exact");
    for (std::size_t target : {0, 1, 255, 256, 257, 330, 700, 1023, 1299, 1300}) {
      SCOPED_TRACE(target);
      ReplayTimeline straight(mode, records);
      for (std::size_t i = 0; i < target; ++i) straight.fly_next();
      const FlightBits expected = bits_of(straight);
      for (std::size_t i = 0; i < 150; ++i) straight.fly_next();
      const FlightBits expected_on = bits_of(straight);

      ReplayTimeline jumped(mode, records);
      ASSERT_EQ(jumped.snapshot_interval(), 256u);
      jumped.seek(records.size());  // to the end, the snapshots taken on the way
      jumped.seek(target);
      ASSERT_EQ(jumped.position(), target);
      // At tick 0 the records still hold the results (forces, matrices) of
      // whatever flew before the set-up, which the first step recomputes.
      if (target > 0) {
        EXPECT_TRUE(bits_of(jumped) == expected);
      } else {
        const RenderPose pose = jumped.pose();
        EXPECT_EQ(std::memcmp(&pose, &expected.pose, sizeof pose), 0);
      }
      jumped.seek(target + 150);
      EXPECT_TRUE(bits_of(jumped) == expected_on);
    }
  }
}

// A long recording keeps at most kMaxSnapshots of them.
TEST_F(ReplayTest, SnapshotsAreBoundedOnALongRecording) {
  std::vector<RecordedTick> records(1 << 20);
  for (RecordedTick& r : records) r.frame = frame_of(549, 500, 450, 514);
  const ReplayTimeline t(free_mode(), std::move(records));
  EXPECT_EQ(t.snapshot_interval(), 1024u);
}

class ReplayScreenTest : public ReplayTest {
 protected:
  void press(Key key) {
    const auto command = key_command(key, WindowKind::replay, false);
    ASSERT_TRUE(command.has_value());
    screen_->act(*command, now_);
  }
  // Real time on in wakes of a 60th of a second.
  void wait(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60.0 + 0.5); ++i) {
      now_ += std::chrono::microseconds(16667);
      screen_->advance(now_);
    }
  }
  std::size_t at() const { return screen_->timeline().position(); }

  Clock::time_point now_{};
  std::optional<ReplayScreen> screen_;
};

TEST_F(ReplayScreenTest, TheTransportKeysStepJumpAndSpeedAsTheySay) {
  screen_.emplace(free_mode(), flight_records(), "", 500);
  screen_->advance(now_);
  EXPECT_TRUE(screen_->paused());
  ASSERT_EQ(at(), 500u);
  press(ch(','));
  EXPECT_EQ(at(), 499u);
  press(Key{GLUT_KEY_LEFT, true});
  EXPECT_EQ(at(), 498u);
  press(ch('.'));
  EXPECT_EQ(at(), 499u);
  press(Key{GLUT_KEY_RIGHT, true});
  EXPECT_EQ(at(), 500u);
  press(ch('b'));  // 5 s: 91 ticks of 55 ms
  EXPECT_EQ(at(), 409u);
  press(ch('0'));
  EXPECT_EQ(at(), 0u);
  press(ch(','));  // nothing before the start
  EXPECT_EQ(at(), 0u);
  EXPECT_TRUE(screen_->paused());

  // Speeds: 18.2 ticks a second of real time, times the fast forward, over the slow motion.
  struct Speed {
    char key;
    int slow, fast;
    std::size_t ticks_in_two_seconds;
  };
  const Speed speeds[] = {{'+', 1, 2, 72}, {'+', 1, 4, 145}, {'+', 1, 8, 290}, {'+', 1, 8, 290},
                          {'2', 2, 1, 18}, {'4', 4, 1, 9},   {'+', 1, 2, 72},  {'1', 1, 1, 36}};
  press(ch('p'));
  ASSERT_FALSE(screen_->paused());
  for (const Speed& s : speeds) {
    SCOPED_TRACE(s.key);
    press(ch('0'));
    press(ch(s.key));
    EXPECT_EQ(screen_->speed(), (StepSpeed{s.slow, s.fast}));
    wait(2.0);
    EXPECT_NEAR(static_cast<double>(at()), static_cast<double>(s.ticks_in_two_seconds), 1.0);
  }
  // At the end it stops; pause plays it again from the start.
  press(ch('+'));
  press(ch('+'));
  wait(30.0);
  EXPECT_TRUE(screen_->timeline().at_end());
  press(ch(' '));
  EXPECT_EQ(at(), 0u);
  EXPECT_FALSE(screen_->paused());
}

// Held at a tick, the window draws that tick's pose exactly; playing, the
// picture goes toward the pose the next record leaves, to the bit at each
// stepped record (paused and no-signal records stand, resets jump).
TEST_F(ReplayScreenTest, ThePictureGoesTowardThePoseTheNextRecordLeaves) {
  const std::vector<RecordedTick> records = flight_records();
  screen_.emplace(free_mode(), records, "", 0);
  EXPECT_EQ(screen_->drawn_pose(), screen_->timeline().pose());
  int stepped = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const RenderPose before = screen_->pose();
    const RenderPose next = screen_->next_pose();
    press(ch('.'));
    ASSERT_EQ(at(), i + 1);
    EXPECT_EQ(screen_->drawn_pose(), screen_->pose());  // a step pauses there
    if ((records[i].flags & (kTickPaused | kTickNoSignal | kTickReset)) == 0) {
      ASSERT_EQ(std::memcmp(&next, &screen_->pose(), sizeof next), 0) << "record " << i;
      ++stepped;
    } else {
      EXPECT_EQ(next, before) << "record " << i;
    }
  }
  EXPECT_EQ(stepped, 1300 - 70 - 1);
}

// A replay is seen from the spot the flight was flown from, at the flown
// model's size: the eye stands at the recorded spot, not the default one.
TEST_F(ReplayScreenTest, IsSeenFromTheRecordedPilotSpot) {
  RecordedMode mode = free_mode();
  mode.pilot = PilotSpot{10.0, -30.0, 4.0};
  screen_.emplace(mode, flight_records(), "", 0);
  EXPECT_EQ(screen_->field().pilot, mode.pilot);
  EXPECT_EQ(screen_->field().rotor_radius, main_rotor.radius);
  const RenderPose drawn = screen_->drawn_pose();
  const auto eye_from = [&](const PilotSpot& spot) {
    const Point eye =
        free_camera(drawn, screen_->view(), spot, main_rotor.radius, 800.0 / 600.0).eye;
    return std::array<double, 3>{eye.x, eye.y, eye.z};
  };
  const Point seen = screen_->camera(drawn, 800, 600).eye;
  const std::array<double, 3> seen_at{seen.x, seen.y, seen.z};
  EXPECT_EQ(seen_at, eye_from(mode.pilot));
  EXPECT_NE(seen_at, eye_from(PilotSpot{}));
}

// A lesson's recording shows its panel, its target and the instructor's
// sticks, and at the end the verdict even if the attempt had not ended.
TEST_F(ReplayScreenTest, ALessonShowsItsPanelAndTargetAndAtTheEndItsVerdict) {
  RecordedMode mode = free_mode();
  mode.free.lesson = *find_lesson(3);
  std::vector<RecordedTick> records = flight_records();
  records.resize(200);
  screen_.emplace(mode, records, "", std::nullopt);
  ASSERT_TRUE(screen_->field().target.has_value());
  EXPECT_EQ(screen_->field().target->shape, TargetView::Shape::box);
  ASSERT_TRUE(screen_->field().windsock.has_value());
  HudView v = screen_->hud(now_, screen_->drawn_pose(), 800, 600);
  EXPECT_TRUE(v.in_lesson);
  EXPECT_EQ(v.lesson.number, 3);
  EXPECT_FALSE(v.lesson.ended);
  EXPECT_TRUE(v.instructor[0] && !v.instructor[1] && v.instructor[2] && v.instructor[3]);
  wait(15.0);
  ASSERT_TRUE(screen_->timeline().at_end());
  v = screen_->hud(now_, screen_->drawn_pose(), 800, 600);
  EXPECT_TRUE(v.lesson.ended);
  EXPECT_EQ(v.lesson.time,
            model_time(screen_->timeline().driver().free_state().lesson.score.ticks));
  EXPECT_GT(v.lesson.time, 0.0);
  EXPECT_EQ(v.flight_time, model_time(screen_->timeline().driver().free_state().airborne_ticks));
  EXPECT_GT(v.flight_time, 0.0);
}

}  // namespace
}  // namespace rcheli
