#include "render/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/angles.h"
#include "render/free_helicopter.h"

// The free view's zoom steps and its camera, without a window: where the
// pilot's head looks and how wide, checked with a projection worked out
// here from the camera's eye, look and field of view.

namespace rcheli {
namespace {

constexpr double kRotorRadius = 2.25;  // ft, the flown model's
constexpr double kAspect = 800.0 / 600.0;
constexpr double kHalfWidth = 400.0;  // px of the default window
constexpr double kHalfHeight = 300.0;

// --- Zoom steps ---------------------------------------------------------------

TEST(Zoom, StepsMoveOnQuarterOctavesAndReturnToOneExactly) {
  ViewOptions view;
  for (int i = 0; i < 4; ++i) zoom_in(view);
  EXPECT_EQ(view.zoom, 2.0);
  for (int i = 0; i < 4; ++i) zoom_out(view);
  EXPECT_EQ(view.zoom, 1.0);
  zoom_in(view);
  EXPECT_NEAR(view.zoom, std::pow(2.0, 0.25), 1e-12);
}

TEST(Zoom, StepsStopAtTheLimitsAndRecoverFromInvalidValues) {
  struct Case {
    double start;
    bool in;
    double expected;
  };
  const Case cases[] = {
      {kZoomMax, true, kZoomMax},
      {kZoomMin, false, kZoomMin},
      {1000.0, false, kZoomMax},            // far off the grid: back within the limits
      {3.0, true, std::pow(2.0, 7 / 4.0)},  // off the grid: the nearest step's next
      {std::numeric_limits<double>::quiet_NaN(), true, std::pow(2.0, 0.25)},
      {-2.0, false, std::pow(2.0, -0.25)},
      {0.0, true, std::pow(2.0, 0.25)},
  };
  for (const Case& c : cases) {
    ViewOptions view;
    view.zoom = c.start;
    if (c.in) {
      zoom_in(view);
    } else {
      zoom_out(view);
    }
    EXPECT_NEAR(view.zoom, c.expected, 1e-12) << "from " << c.start << (c.in ? " in" : " out");
  }
}

// --- The camera, projected here -------------------------------------------------

struct Seen {
  double x, y;  // -1 .. 1 across and up the picture
  bool ahead;   // in front of the eye
};

// A scene point through the camera: rotate into the look (no roll), then
// the perspective of the field of view.
Seen see(const FreeCamera& c, Point p, double pitch, double fovy, double aspect) {
  const double dx = p.x - c.eye.x, dy = p.y - c.eye.y, dz = p.z - c.eye.z;
  // Along the look's heading, to its right, up.
  const double along = dx * std::cos(c.yaw) + dz * std::sin(c.yaw);
  const double right = -dx * std::sin(c.yaw) + dz * std::cos(c.yaw);
  const double forward = along * std::cos(pitch) + dy * std::sin(pitch);
  const double up = -along * std::sin(pitch) + dy * std::cos(pitch);
  const double t = std::tan(0.5 * fovy);
  return {right / (forward * t * aspect), up / (forward * t), forward > 0.0};
}

Seen see(const FreeCamera& c, Point p) {
  return see(c, p, c.pitch, c.fovy, kAspect);
}

// Height of the horizon in the picture, -1 .. 1: where a level line of
// sight meets it.
double horizon_row(const FreeCamera& c) {
  return -std::tan(c.pitch) / std::tan(0.5 * c.fovy);
}

RenderPose at(double x, double y, double height, double psi = 0.0, double phi = 0.0,
              double theta = 0.0) {
  return {phi, theta, psi, x, y, -height};
}

// The rotor disc's rim placed by the pose, scene axes: the model frame's
// x nose, y mast, z right turned by heading, pitch and roll.
std::vector<Point> rim(const RenderPose& pose) {
  const Point o = helicopter_origin(pose, kRotorRadius);
  std::vector<Point> points;
  for (int k = 0; k < 48; ++k) {
    const double a = 2 * kPi * k / 48;
    Point m{kRotorRadius * std::cos(a), kRotorRadius * kHubHeight, kRotorRadius * std::sin(a)};
    const double cf = std::cos(pose.phi), sf = std::sin(pose.phi);
    m = {m.x, m.y * cf - m.z * sf, m.y * sf + m.z * cf};
    const double ct = std::cos(pose.theta), st = std::sin(pose.theta);
    m = {m.x * ct - m.y * st, m.x * st + m.y * ct, m.z};
    const double cp = std::cos(pose.psi), sp = std::sin(pose.psi);
    m = {m.x * cp - m.z * sp, m.y, m.x * sp + m.z * cp};
    points.push_back({o.x + m.x, o.y + m.y, o.z + m.z});
  }
  return points;
}

struct DiscSeen {
  bool whole;       // every rim point ahead and inside the picture
  double width_px;  // across, on the 800 x 600 window
};

DiscSeen disc(const FreeCamera& c, const RenderPose& pose) {
  DiscSeen d{true, 0.0};
  double low = 1e9, high = -1e9;
  for (const Point& p : rim(pose)) {
    const Seen s = see(c, p);
    d.whole = d.whole && s.ahead && std::abs(s.x) < 1.0 && std::abs(s.y) < 1.0;
    low = std::min(low, s.x);
    high = std::max(high, s.x);
  }
  d.width_px = (high - low) * kHalfWidth;
  return d;
}

FreeCamera camera(const RenderPose& pose, ViewOptions view = free_flight_view(),
                  PilotSpot pilot = {}) {
  return free_camera(pose, view, pilot, kRotorRadius, kAspect);
}

// Nearer the eye than this no one picture holds the disc (4.5 ft across)
// and the horizon: straight above the pilot's head that is below about
// 13 ft.
constexpr double kTooNearEye = 9.0;

// The head over the hover space: every place on a 10 ft grid within 50 ft
// of the take-off spot, 0 to 25 ft high (the far corners, the pad, over the
// pilot's head and behind the pilot), level and banked or pitched 25
// degrees, seen from the default spot in the default 800 x 600 view: the
// horizon within half the picture's half height of its centre (ground and
// sky each at least a quarter of the picture), the whole disc in the
// picture and at least 30 px across.
TEST(FreeCamera, KeepsTheHorizonAndTheWholeDiscOverTheHoverSpace) {
  const PilotSpot pilot;
  int places = 0;
  double narrowest = 1e9, lowest_share = 1.0;
  std::string narrowest_at;
  for (double x = -50; x <= 50; x += 10) {
    for (double y = -50; y <= 50; y += 10) {
      if (std::hypot(x, y) > 50.0 + 1e-9) continue;
      for (double h : {0.0, 5.0, 10.0, 15.0, 20.0, 25.0}) {
        const RenderPose level = at(x, y, h, 0.7);
        const Point o = helicopter_origin(level, kRotorRadius);
        if (std::hypot(o.x - pilot.x, o.y - pilot.eye_height, o.z - pilot.y) < kTooNearEye) {
          continue;
        }
        for (const RenderPose& pose : {level, at(x, y, h, 2.0, 0.44), at(x, y, h, -1.0, 0, 0.44)}) {
          const FreeCamera c = camera(pose);
          const std::string where = "at " + std::to_string(x) + ", " + std::to_string(y) + ", " +
                                    std::to_string(h) + " ft";
          const double horizon = horizon_row(c);
          EXPECT_LE(std::abs(horizon), kHorizonReach + 1e-9) << where;
          const DiscSeen d = disc(c, pose);
          EXPECT_TRUE(d.whole) << where;
          EXPECT_GE(d.width_px, 30.0) << where;
          lowest_share = std::min(lowest_share, 0.5 * (1.0 - std::abs(horizon)));
          if (d.width_px < narrowest) {
            narrowest = d.width_px;
            narrowest_at = where;
          }
        }
        ++places;
      }
    }
  }
  EXPECT_GT(places, 400);
  std::printf(
      "%d places: the least of sky or ground %.0f %% of the picture, narrowest disc %.0f px %s\n",
      places, 100 * lowest_share, narrowest, narrowest_at.c_str());
}

// Straight over the pilot's head the head faces the take-off spot; 25 ft
// up it needs a view about 120 degrees high to hold the disc and the
// horizon, and the automatic zoom says so.
TEST(FreeCamera, OverThePilotsHeadFacesTheTakeOffSpotAndWidensTheView) {
  const FreeCamera c = camera(at(-25, 0, 25));
  EXPECT_NEAR(c.yaw, 0.0, 1e-12);
  EXPECT_LT(c.automatic_zoom, 0.3);
  EXPECT_GT(c.automatic_zoom, kAutoZoomMin - 1e-12);
  EXPECT_TRUE(disc(c, at(-25, 0, 25)).whole);
  // A pilot standing to the right of the take-off spot faces it too.
  PilotSpot right;
  right.x = 0.0;
  right.y = 30.0;
  // (The stored pi is 3.5e-7 over the true one.)
  EXPECT_NEAR(camera(at(0, 30, 25), free_flight_view(), right).yaw, -0.5 * kPi, 1e-6);
}

// Above and beyond the space the head simply follows: the model sits a
// little from the picture's centre toward the horizon, wherever the horizon
// then is.
TEST(FreeCamera, FollowsTheModelAboveAndBeyondTheHoverSpace) {
  for (const RenderPose& pose : {at(0, 0, 45), at(0, 0, 120), at(120, 0, 10), at(80, -200, 60),
                                 at(-150, 40, 5), at(400, 300, 150)}) {
    const FreeCamera c = camera(pose);
    const Seen s = see(c, helicopter_origin(pose, kRotorRadius));
    EXPECT_NEAR(s.x, 0.0, 1e-9);
    EXPECT_LE(std::abs(s.y), kTowardHorizon + 1e-9) << pose.x << ", " << pose.y << ", " << -pose.z;
    EXPECT_TRUE(disc(c, pose).whole);
  }
}

// Leaving the space the view changes smoothly: straight up from the pad to
// 60 ft and out along the line of sight to 130 ft, half a foot at a step,
// the look and the field of view never jump.
TEST(FreeCamera, ChangesSmoothlyAcrossTheSpacesEdge) {
  struct Path {
    const char* name;
    double x0, h0, x1, h1;
  };
  for (const Path& p : {Path{"up", 0, 0, 0, 60}, Path{"out", 0, 10, 130, 10},
                        Path{"out and up", 20, 20, 100, 50}}) {
    FreeCamera last = camera(at(p.x0, 0, p.h0));
    double steepest = 0.0;
    for (int i = 1; i <= 240; ++i) {
      const double f = i / 240.0;
      const FreeCamera c = camera(at(p.x0 + f * (p.x1 - p.x0), 0, p.h0 + f * (p.h1 - p.h0)));
      const double turn = std::abs(c.pitch - last.pitch);
      const double widen = std::abs(std::log(std::tan(0.5 * c.fovy) / std::tan(0.5 * last.fovy)));
      steepest = std::max(steepest, turn);
      EXPECT_LT(rad_to_deg(turn), 1.5) << p.name << " step " << i;
      EXPECT_LT(widen, 0.05) << p.name << " step " << i;
      last = c;
    }
    std::printf("%s: largest pitch change %.2f deg a step\n", p.name, rad_to_deg(steepest));
  }
}

// Automatic zoom: far out it keeps the disc 8 % of the picture's height
// (zooming in proportion to the distance); the chosen zoom multiplies it,
// so '+' zooms beyond the automatic at once; without it the view is the
// chosen zoom's alone; a pose that is not finite gives a finite camera.
TEST(FreeCamera, AutomaticZoomScalesWithDistanceAndTheChosenZoomOnTop) {
  const FreeCamera far = camera(at(300, 0, 20));
  const FreeCamera farther = camera(at(625, 0, 20));
  const double ratio = std::hypot(650, 20 + kSkidDepth * kRotorRadius - 5.5) /
                       std::hypot(325, 20 + kSkidDepth * kRotorRadius - 5.5);
  EXPECT_NEAR(farther.automatic_zoom / far.automatic_zoom, ratio, 1e-9);
  EXPECT_NEAR(disc(far, at(300, 0, 20)).width_px, kAutoZoomHeightFraction * 2 * kHalfHeight, 0.5);
  EXPECT_EQ(far.chosen_zoom, 1.0);

  ViewOptions zoomed = free_flight_view();
  zoomed.zoom = 2.0;
  const FreeCamera closer = camera(at(300, 0, 20), zoomed);
  EXPECT_EQ(closer.chosen_zoom, 2.0);
  EXPECT_NEAR(closer.automatic_zoom, far.automatic_zoom, 1e-12);
  EXPECT_NEAR(std::tan(0.5 * closer.fovy), 0.5 * std::tan(0.5 * far.fovy), 1e-12);

  ViewOptions plain = zoomed;
  plain.auto_zoom = false;
  const FreeCamera chosen = camera(at(300, 0, 20), plain);
  EXPECT_EQ(chosen.automatic_zoom, 1.0);
  EXPECT_NEAR(std::tan(0.5 * chosen.fovy), std::tan(deg_to_rad(22.5)) / 2.0, 1e-12);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const FreeCamera odd =
      free_camera({nan, nan, nan, nan, nan, nan}, free_flight_view(), {nan, 0.0, 5.5}, nan, nan);
  for (double v : {odd.yaw, odd.pitch, odd.fovy, odd.automatic_zoom, odd.inset_fovy, odd.eye.x,
                   odd.target.y, odd.rotor_radius}) {
    EXPECT_TRUE(std::isfinite(v));
  }
}

// The inset looks straight at the model with a view that holds
// kInsetRadius rotor radii about it.
TEST(FreeCamera, InsetHoldsTheHelicopterCentred) {
  for (const RenderPose& pose : {at(0, 0, 0), at(40, 30, 20), at(300, -100, 50)}) {
    const FreeCamera c = camera(pose);
    const Point o = helicopter_origin(pose, kRotorRadius);
    const Seen s = see(c, o, c.inset_pitch, c.inset_fovy, 1.0);
    EXPECT_NEAR(s.x, 0.0, 1e-9);
    EXPECT_NEAR(s.y, 0.0, 1e-9);
    const double d = std::hypot(o.x - c.eye.x, o.y - c.eye.y, o.z - c.eye.z);
    EXPECT_NEAR(std::tan(0.5 * c.inset_fovy), kInsetRadius * kRotorRadius / d, 1e-9);
  }
}

// --- The matrices the renderer loads -------------------------------------------

// The look matrix takes the eye to the origin and the look to -z, with the
// picture's up along +y; the projection is gluPerspective's.
TEST(FreeCamera, MatricesAgreeWithTheProjectionHere) {
  const FreeCamera c = camera(at(30, -12, 8, 0.3));
  const Matrix4 clip = multiply(perspective_matrix(c.fovy, kAspect, kNearPlane, kFarPlane),
                                look_matrix(c.eye, c.yaw, c.pitch));
  for (const Point& p : rim(at(30, -12, 8, 0.3))) {
    const double* m = clip.m;
    const double x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    const double y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    const double w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    const Seen s = see(c, p);
    EXPECT_NEAR(x / w, s.x, 1e-9);
    EXPECT_NEAR(y / w, s.y, 1e-9);
  }
  // gluPerspective for 90 degrees (a half angle whose tangent is 1), square,
  // near 1, far 3.
  const Matrix4 p = perspective_matrix(2.0 * std::atan(1.0), 1.0, 1.0, 3.0);
  const double expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(p.m[i], expected[i], 1e-12) << i;
}

TEST(FreeCamera, SpheresOutsideTheViewAreCulledOthersKept) {
  const FreeCamera c = camera(at(0, 0, 0));
  const Matrix4 clip = multiply(perspective_matrix(c.fovy, kAspect, kNearPlane, kFarPlane),
                                look_matrix(c.eye, c.yaw, c.pitch));
  struct Case {
    Point centre;
    double radius;
    bool kept;
  };
  const Case cases[] = {
      {{0, 1, 0}, 1, true},         // the pad
      {{-60, 5, 0}, 10, false},     // behind the pilot
      {{50, 5, 200}, 20, false},    // far off to the right
      {{50, 5, 60}, 40, true},      // off to the right, reaching into the view
      {{20000, 0, 0}, 100, false},  // past the far plane
  };
  for (const Case& k : cases) {
    EXPECT_EQ(sphere_in_view(clip, k.centre, k.radius), k.kept)
        << k.centre.x << ", " << k.centre.y << ", " << k.centre.z;
  }
}

}  // namespace
}  // namespace rcheli
