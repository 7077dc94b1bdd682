// The HUD's numbers for a drawn pose: the heading in whole degrees from 0
// to 359 (never "360"), the height above the ground, the ground speed, the
// climb rate, the time flown, and what the exact mode, a crash and the
// inset show; the wind as the pilot sees it, the lesson's panel, and the
// windsock and target the field is handed.
#include "app/hud_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/flight_field.h"
#include "model/model.h"
#include "model/numerics.h"
#include "sim/stick_range.h"

namespace rcheli {
namespace {

// The inverse of the HUD's own conversion (rad_to_deg, with the model's pi).
double radians(double degrees) {
  return degrees * kPi / 180.0;
}

RenderPose heading_pose(double psi) {
  return RenderPose{0.0, 0.0, psi, 0.0, 0.0, -5.0};
}

HudView hud_of(const RenderPose& pose, const FreeFlightState* free = nullptr,
               const AidOptions& aids = {}, const ViewOptions& view = {},
               const FreeCamera& camera = {}) {
  return flight_hud_view(pose, free, aids, view, camera, 800, 600);
}

TEST(FlightHudView, TheHeadingReadsFromZeroTo359AndNever360) {
  const struct {
    double psi_degrees;  // the state's heading, unwrapped
    double shown;
  } cases[] = {
      {0, 0},     {90, 90},      {-90, 270},     {359.4, 359.4},   {359.5, 0},  {359.99, 0},
      {-0.01, 0}, {-0.6, 359.4}, {360 + 45, 45}, {-720 - 30, 330}, {1260, 180}, {-359.6, 0.4},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(hud_of(heading_pose(radians(c.psi_degrees))).heading, c.shown, 1e-6)
        << c.psi_degrees;
  }
  // Shown in whole degrees, it is 0 .. 359 the whole way round, twice over
  // either way.
  for (double psi = -4 * kPi; psi <= 4 * kPi; psi += 0.0005) {
    const double heading = hud_of(heading_pose(psi)).heading;
    ASSERT_GE(heading, 0.0) << psi;
    ASSERT_LE(std::lround(heading), 359) << psi;
  }
  EXPECT_EQ(hud_of(heading_pose(std::numeric_limits<double>::quiet_NaN())).heading, 0.0);
}

TEST(FlightHudView, HeightSpeedCrashAidsAndInsetAsTheFlightHasThem) {
  const AidOptions aids = beginner();
  FreeFlightState free;
  heli_state.x_dot = 3.0;
  heli_state.y_dot = 4.0;
  // On its skids: no ground speed shown, whatever the state's velocity says.
  HudView v = hud_of(RenderPose{0, 0, 0, 1, 2, 0}, &free, aids);
  EXPECT_EQ(v.height, 0.0);
  EXPECT_EQ(v.ground_speed, 0.0);
  EXPECT_STREQ(v.gyro, "heading");
  EXPECT_TRUE(v.self_level);
  EXPECT_TRUE(v.altitude_hold);
  free.phase = FlightPhase::airborne;
  v = hud_of(RenderPose{radians(10), radians(-5), 0, 1, 2, -12.5}, &free, aids);
  EXPECT_EQ(v.height, 12.5);
  EXPECT_EQ(v.ground_speed, 5.0);
  EXPECT_NEAR(v.bank, 10.0, 1e-12);
  EXPECT_NEAR(v.pitch, -5.0, 1e-12);
  EXPECT_FALSE(v.crashed);
  free.phase = FlightPhase::crashed;
  free.crash = {CrashCause::sink_rate, 12.3, 8.0};
  v = hud_of(RenderPose{}, &free, aids);
  EXPECT_TRUE(v.crashed);
  EXPECT_EQ(v.crash_reason, crash_reason(free.crash));
  // The exact mode: no aids fly and nothing crashes.
  v = hud_of(RenderPose{}, nullptr, aids);
  EXPECT_STREQ(v.gyro, "off");
  EXPECT_FALSE(v.self_level || v.altitude_hold || v.crashed);
  // The banner keeps left of the inset: 180 pixels square, 8 in from the top right.
  ViewOptions view;
  EXPECT_EQ(hud_of(RenderPose{}, &free, aids, view).inset_width, 0);
  view.inset = true;
  v = hud_of(RenderPose{}, &free, aids, view);
  EXPECT_EQ(v.inset_left, 612);
  EXPECT_EQ(v.inset_width, 180);
  // The zooms are the camera's: the pilot's own and the view's on top of it.
  FreeCamera camera{};
  camera.chosen_zoom = 2.0;
  camera.automatic_zoom = 0.5;
  view.auto_zoom = true;
  v = hud_of(RenderPose{}, &free, aids, view, camera);
  EXPECT_EQ(v.chosen_zoom, 2.0);
  EXPECT_EQ(v.automatic_zoom, 0.5);
  EXPECT_TRUE(v.auto_zoom);
  heli_state = HeliState{};
}

// Climb up positive, nothing on the ground; the timer counts only the
// ticks that ended in the air, not every tick since the start.
TEST(FlightHudView, TheClimbRateIsUpPositiveAndTheTimerCountsTheTimeInTheAir) {
  FreeFlightState free;
  free.phase = FlightPhase::airborne;
  free.ticks = 5000;
  free.airborne_ticks = 1092;
  const struct {
    double z_dot;  // earth, down positive
    double shown;
  } cases[] = {{-2.5, 2.5}, {1.0, -1.0}, {0.0, 0.0}};
  for (const auto& c : cases) {
    heli_state.z_dot = c.z_dot;
    EXPECT_EQ(hud_of(RenderPose{}, &free).climb, c.shown) << c.z_dot;
  }
  heli_state.z_dot = -2.5;
  EXPECT_EQ(hud_of(RenderPose{}, &free).flight_time, model_time(1092));
  free.phase = FlightPhase::on_ground;
  EXPECT_EQ(hud_of(RenderPose{}, &free).climb, 0.0);
  heli_state.z_dot = std::numeric_limits<double>::quiet_NaN();
  free.phase = FlightPhase::airborne;
  EXPECT_EQ(hud_of(RenderPose{}, &free).climb, 0.0);
  EXPECT_EQ(hud_of(RenderPose{}).flight_time, 0.0);  // the exact mode has no free state
  heli_state = HeliState{};
}

// The collective in per cent of its throw from the bottom; altitude help
// holds the height at the stick's centre.
TEST(FlightHudView, TheCollectiveInPerCentWithTheHoldPoint) {
  const ChannelSpan& span = kChannelSpans[2];
  const struct {
    std::int32_t count;
    double percent;
  } cases[] = {{span.at_minus, 0.0},
               {span.at_plus, 100.0},
               {span.centre, 35.483870967741936},
               {0, 0.0},
               {65535, 100.0},
               {495, 50.0}};
  for (const auto& c : cases) {
    StickFrame frame{};
    frame.channel[2] = c.count;
    HudView v;
    show_sticks(frame, &v);
    EXPECT_NEAR(v.collective, c.percent, 1e-9) << c.count;
    EXPECT_NEAR(v.hold_point, 35.483870967741936, 1e-9);
  }
}

// Where the wind comes from, seen by the pilot looking at the take-off
// spot from each stand: the same wind reads differently from each.
TEST(WindFromPilot, ReadsRelativeToWhereThePilotLooks) {
  const double ten = mph_to_ft_s(10.0);  // ft/s
  const struct {
    double speed, from;
    PilotStand stand;
    const char* text;
  } cases[] = {
      {0.0, 90, PilotStand::tail_in, "calm"},
      {mph_to_ft_s(0.4), 90, PilotStand::tail_in, "calm"},
      {ten, 0, PilotStand::tail_in, "10 mph from ahead"},
      {ten, 90, PilotStand::tail_in, "10 mph from right"},
      {ten, 180, PilotStand::tail_in, "10 mph from behind"},
      {ten, 270, PilotStand::tail_in, "10 mph from left"},
      {ten, 45, PilotStand::tail_in, "10 mph from ahead right"},
      {ten, 22.4, PilotStand::tail_in, "10 mph from ahead"},
      {ten, 359, PilotStand::tail_in, "10 mph from ahead"},
      {ten, 315, PilotStand::tail_in, "10 mph from ahead left"},
      {ten, 0, PilotStand::side_on_left, "10 mph from left"},
      {ten, 90, PilotStand::side_on_left, "10 mph from ahead"},
      {ten, 180, PilotStand::side_on_left, "10 mph from right"},
      {ten, 0, PilotStand::side_on_right, "10 mph from right"},
      {ten, 90, PilotStand::side_on_right, "10 mph from behind"},
      {ten, 0, PilotStand::nose_in, "10 mph from behind"},
      {ten, 90, PilotStand::nose_in, "10 mph from left"},
      {ten, 135, PilotStand::nose_in, "10 mph from ahead left"},
      {mph_to_ft_s(4.6), 180, PilotStand::nose_in, "5 mph from ahead"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wind_from_pilot(SteadyWind{c.speed, c.from}, pilot_spot_for(c.stand)), c.text)
        << c.speed << " ft/s from " << c.from << ", stand " << static_cast<int>(c.stand);
  }
}

TEST(ChannelNames, SaysWhichSticks) {
  const struct {
    Channels channels;
    const char* text;
  } cases[] = {
      {kCollective, "collective"},
      {kTail, "tail"},
      {kLongitudinalCyclic, "fore-aft cyclic"},
      {kLateralCyclic | kCollective | kTail, "left-right cyclic, collective and tail"},
      {kLateralCyclic | kLongitudinalCyclic, "cyclic"},
      {kLateralCyclic | kLongitudinalCyclic | kTail, "cyclic and tail"},
      {kAllChannels, "all four"},
      {0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(channel_names(c.channels), c.text) << int(c.channels);
}

// The panel's figures are the score's, in seconds and feet; the verdict
// shows once the attempt is over or the recording has ended.
TEST(LessonPanel, ShowsTheTaskTheSticksAndTheScore) {
  FreeFlightOptions options;
  options.lesson = *find_lesson(5);
  FreeFlightState state;
  LessonScore& score = state.lesson.score;
  score.ticks = 200;
  score.inside_ticks = 150;
  score.stretch_ticks = 40;
  score.longest_ticks = 90;
  score.distance_sum = 300.0;
  state.lesson.attempts = 3;
  HudView v;
  show_free_flight(options, state, PilotSpot{}, false, &v);
  ASSERT_TRUE(v.in_lesson);
  const HudLesson& l = v.lesson;
  EXPECT_EQ(l.number, 5);
  EXPECT_EQ(l.title, options.lesson->title);
  EXPECT_EQ(l.task, options.lesson->task);
  EXPECT_EQ(l.yours, "cyclic");
  EXPECT_EQ(l.instructor, "collective and tail");
  EXPECT_EQ(l.time, model_time(200));
  EXPECT_EQ(l.inside, model_time(150));
  EXPECT_EQ(l.stretch, model_time(40));
  EXPECT_EQ(l.longest, model_time(90));
  EXPECT_EQ(l.needed, options.lesson->hold_seconds);
  EXPECT_EQ(l.mean_distance, 1.5);
  EXPECT_FALSE(l.heading);
  EXPECT_EQ(l.attempts, 3u);
  EXPECT_EQ(l.result, HudLesson::Result::flying);
  EXPECT_FALSE(l.ended);
  const bool instructor[4] = {false, false, true, true};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(v.instructor[c], instructor[c]) << c;
  EXPECT_EQ(v.wind, "calm");
  EXPECT_EQ(v.gusts, "");

  show_free_flight(options, state, PilotSpot{}, true, &v);  // the recording ends
  EXPECT_TRUE(v.lesson.ended);
  EXPECT_EQ(v.lesson.result, HudLesson::Result::flying);
  score.result = LessonResult::crashed;
  show_free_flight(options, state, PilotSpot{}, false, &v);
  EXPECT_TRUE(v.lesson.ended);
  EXPECT_EQ(v.lesson.result, HudLesson::Result::crashed);
  score.result = LessonResult::passed;
  options.lesson = *find_lesson(2);  // a heading window; all but the tail the instructor's
  options.air.gusts = GustLevel::moderate;
  show_free_flight(options, state, PilotSpot{}, false, &v);
  EXPECT_EQ(v.lesson.result, HudLesson::Result::passed);
  EXPECT_TRUE(v.lesson.heading);
  EXPECT_EQ(v.lesson.yours, "tail");
  EXPECT_EQ(v.gusts, "moderate");
  const bool tail_yours[4] = {true, true, true, false};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(v.instructor[c], tail_yours[c]) << c;

  // No lesson: no panel, nobody else on the sticks.
  options.lesson.reset();
  HudView plain;
  show_free_flight(options, state, PilotSpot{}, false, &plain);
  EXPECT_FALSE(plain.in_lesson);
  for (bool c : plain.instructor) EXPECT_FALSE(c);
}

// The sock in the steady wind at its head's height, a limp one in still
// air; the lesson's target, inside only while airborne within it.
TEST(FlightField, TheWindsockAndTheTargetFromTheFlight) {
  FreeFlightOptions options;
  FreeFlightState state;
  FieldView field;
  fill_field(options, state, &field);
  ASSERT_TRUE(field.windsock.has_value());
  EXPECT_EQ(field.windsock->speed, 0.0);
  EXPECT_FALSE(field.target.has_value());

  options.air.wind = SteadyWind{mph_to_ft_s(10.0), 250.0};
  options.air.gusts = GustLevel::strong;  // the sock shows the steady wind alone
  fill_field(options, state, &field);
  EXPECT_EQ(field.windsock->speed, mph_to_ft_s(10.0) * wind_profile(kWindsockHeight));
  EXPECT_LT(field.windsock->speed, mph_to_ft_s(10.0));  // lower than 20 ft: less wind
  EXPECT_GT(field.windsock->speed, mph_to_ft_s(8.0));
  EXPECT_EQ(field.windsock->from_deg, 250.0);

  options.lesson = *find_lesson(5);  // a ring 7 ft ahead, 7 ft left, 3 ft round, 3 to 7 ft up
  const struct {
    FlightPhase phase;
    RenderPose at;
    bool inside;
  } cases[] = {
      {FlightPhase::airborne, {0, 0, 0, 7, -7, -5}, true},
      {FlightPhase::airborne, {0, 0, 0, 9, -8, -3.5}, true},
      {FlightPhase::airborne, {0, 0, 0, 0, 0, -5}, false},
      {FlightPhase::airborne, {0, 0, 0, 7, -7, -8}, false},
      {FlightPhase::on_ground, {0, 0, 0, 7, -7, 0}, false},
      {FlightPhase::crashed, {0, 0, 0, 7, -7, -5}, false},
  };
  for (const auto& c : cases) {
    state.phase = c.phase;
    state.current = c.at;
    fill_field(flown_options(options), state, &field);
    ASSERT_TRUE(field.target.has_value());
    EXPECT_EQ(field.target->inside, c.inside) << c.at.x << " " << c.at.y << " " << c.at.z;
    EXPECT_EQ(field.target->shape, TargetView::Shape::ring);
    EXPECT_EQ(field.target->x, 7.0);
    EXPECT_EQ(field.target->y, -7.0);
    EXPECT_EQ(field.target->height, 5.0);
    EXPECT_EQ(field.target->half_height, 2.0);
    EXPECT_EQ(field.target->radius, 3.0);
  }
  const LessonTarget box = find_lesson(4)->target;
  const TargetView drawn = target_view(box, true);
  EXPECT_EQ(drawn.shape, TargetView::Shape::box);
  EXPECT_EQ(drawn.y, box.y);
  EXPECT_EQ(drawn.half_x, box.half_x);
  EXPECT_EQ(drawn.half_y, box.half_y);
  EXPECT_TRUE(drawn.inside);
  EXPECT_EQ(target_view(find_lesson(1)->target, false).shape, TargetView::Shape::height);

  // The HUD and the field show what the lesson lets fly, not what was chosen.
  options.aids = beginner();
  options.lesson = *find_lesson(6);
  EXPECT_FALSE(flown_options(options).aids.self_level);
  EXPECT_FALSE(flown_options(options).aids.altitude_hold);
}

}  // namespace
}  // namespace rcheli
