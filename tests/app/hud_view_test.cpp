// The HUD's numbers for a drawn pose: the heading in whole degrees from 0
// to 359 (never "360"), the height above the ground, the ground speed, and
// what the exact mode, a crash and the inset show.
#include "app/hud_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model/model.h"
#include "model/numerics.h"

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

}  // namespace
}  // namespace rcheli
