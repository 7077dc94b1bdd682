#include "render/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/numerics.h"
#include "render/scene.h"
#include "render_fixture.h"

// The free-flight view drawn into a real window: helicopter sizes and angles
// are measured on the pixels, positions predicted from the pose.

namespace rcheli::test {
namespace {

constexpr double pi = kPi;
constexpr double feet = 1.458151064450277;  // scene units per foot
const Vec3 eye{-4.0, 3.0, 2.0};

// A pose whose origin lies at scene point (sx, sy, sz).
RenderPose at_scene(double sx, double sy, double sz, double phi = 0, double theta = 0,
                    double psi = 0) {
  return {phi, theta, psi, sx / feet, (sz + 4.0) / feet, -(sy - 0.4) / feet};
}

// Heading whose nose points straight away from the pilot's eye.
double heading_away(const RenderPose& pose) {
  const Vec3 s = scene_position(pose);
  return std::atan2(s.z - eye.z, s.x - eye.x);
}

bool is_helicopter(Shade shade) {
  return shade == Shade::nose || shade == Shade::boom || shade == Shade::rotor ||
         shade == Shade::mast || shade == Shade::blue;
}

bool is_marker(const Frame& frame, int x, int y) {
  const std::uint8_t* p = frame.pixel(x, y);
  return p[0] == 255 && std::abs(p[1] - 153) <= 1 && p[2] == 0;
}

// Coloured helicopter pixels (the black rear face excluded: shadow and grid
// are black too) within a box of the window.
struct Blob {
  int count = 0;
  int min_x = std::numeric_limits<int>::max(), max_x = -1;
  int min_y = std::numeric_limits<int>::max(), max_y = -1;
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;

  int length() const { return count ? std::max(max_x - min_x, max_y - min_y) + 1 : 0; }
  // Principal axis of the pixels, degrees from the window's x axis, counter-
  // clockwise, in (-90, 90].
  double axis_degrees() const {
    const double mx = sx / count, my = sy / count;
    const double cxx = sxx / count - mx * mx, cyy = syy / count - my * my;
    const double cxy = sxy / count - mx * my;
    return 0.5 * std::atan2(2 * cxy, cxx - cyy) * 180.0 / M_PI;
  }
};

Blob helicopter_blob(const Frame& frame, int x0, int y0, int x1, int y1) {
  Blob b;
  for (int y = std::max(y0, 0); y < std::min(y1, frame.height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, frame.width); ++x) {
      if (!is_helicopter(shade_at(frame, x, y))) continue;
      ++b.count;
      b.min_x = std::min(b.min_x, x);
      b.max_x = std::max(b.max_x, x);
      b.min_y = std::min(b.min_y, y);
      b.max_y = std::max(b.max_y, y);
      b.sx += x;
      b.sy += y;
      b.sxx += double(x) * x;
      b.syy += double(y) * y;
      b.sxy += double(x) * y;
    }
  }
  return b;
}

// The pilot's view is centred on the helicopter: its pixels lie within a
// quarter of the window's height of the centre.
Blob main_view_blob(const Frame& frame) {
  const int cx = frame.width / 2, cy = frame.height / 2, r = frame.height / 4;
  return helicopter_blob(frame, cx - r, cy - r, cx + r, cy + r);
}

Blob inset_blob(const Frame& frame) {
  const Viewport v = inset_viewport(frame.width, frame.height);
  // Inside the white frame.
  return helicopter_blob(frame, v.x + 1, v.y + 1, v.x + v.width - 1, v.y + v.height - 1);
}

ViewOptions only(bool auto_zoom, bool inset, bool nose_marker) {
  ViewOptions view;
  view.auto_zoom = auto_zoom;
  view.inset = inset;
  view.nose_marker = nose_marker;
  view.whole_ground = true;
  return view;
}

// --- Zoom steps, without a window -------------------------------------------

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

TEST(Zoom, AutomaticZoomOnlyEverRaisesTheChosenZoom) {
  ViewOptions view;
  view.auto_zoom = true;
  // Near the pilot the plain view already shows the helicopter large enough.
  EXPECT_EQ(effective_zoom(view, RenderPose{}), 1.0);
  view.zoom = 2.0;
  EXPECT_EQ(effective_zoom(view, RenderPose{}), 2.0);
  // Far away it zooms in, in proportion to the distance.
  view.zoom = 1.0;
  const double far = effective_zoom(view, at_scene(96.0, 3.0, 2.0));
  const double farther = effective_zoom(view, at_scene(196.0, 3.0, 2.0));
  EXPECT_GT(far, 2.0);
  EXPECT_NEAR(farther / far, 2.0, 1e-6);
  view.auto_zoom = false;
  EXPECT_EQ(effective_zoom(view, at_scene(96.0, 3.0, 2.0)), 1.0);
  // A pose that is not finite never yields a zoom that is not.
  view.auto_zoom = true;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isfinite(effective_zoom(view, {nan, nan, nan, nan, nan, nan})));
}

// --- Pictures ---------------------------------------------------------------

// The helicopter's length on screen with automatic zoom anywhere over the
// ground square, on an 800 x 600 window: at the four corners (the far one
// about 146 units from the eye), on the ground and 30 ft up, seen from either
// side; and 30 ft up with the nose toward the pilot or away, where the rotor
// disc's width is what shows. (On the ground nose-on, the disc is edge-on
// from the pilot's eye height and only the cabin and a broken line of rotor
// remain: no zoom short of filling the view makes that 40 pixels.)
TEST(FreeView, AutomaticZoomKeepsTheHelicopterAtLeast40PixelsLong) {
  use_window(800, 600);
  struct Corner {
    const char* name;
    double sx, sz;
  };
  const Corner corners[] = {
      {"far", 99.0, -99.0}, {"right", 99.0, 99.0}, {"left", -99.0, -99.0}, {"near", -99.0, 99.0}};
  struct Look {
    double height_ft, turn;
  };
  const Look looks[] = {{0.0, pi / 2},   {0.0, -pi / 2}, {30.0, pi / 2},
                        {30.0, -pi / 2}, {30.0, 0.0},    {30.0, pi}};
  int shortest = std::numeric_limits<int>::max();
  for (const Corner& c : corners) {
    for (const Look& look : looks) {
      RenderPose pose = at_scene(c.sx, 0.4 + look.height_ft * feet, c.sz);
      pose.psi = heading_away(pose) + look.turn;
      const Frame frame = render_view(pose, only(true, false, false));
      const int length = main_view_blob(frame).length();
      shortest = std::min(shortest, length);
      EXPECT_GE(length, 40) << c.name << " corner, " << look.height_ft << " ft, turn " << look.turn;
      EXPECT_LE(length, 150) << c.name << " corner: zoomed in too far";
      if (std::string(c.name) == "far" && look.height_ft == 0.0 && look.turn > 0) {
        save(frame, "view_far_corner_auto_zoom");
        std::printf("far corner on the ground, broadside, automatic zoom: %d px\n", length);
      }
    }
  }
  std::printf("shortest helicopter on screen with automatic zoom: %d px\n", shortest);

  // Without it, the same far corner leaves the helicopter a few pixels long.
  RenderPose pose = at_scene(99.0, 0.4, -99.0);
  pose.psi = heading_away(pose) + pi / 2;
  const Frame plain = render_view(pose, only(false, false, false));
  save(plain, "view_far_corner_plain");
  const int plain_length = main_view_blob(plain).length();
  std::printf("the same without automatic zoom: %d px\n", plain_length);
  EXPECT_LT(plain_length, 15);
  EXPECT_GT(plain_length, 0);
}

// Tilt of the mast's pixels from the window's vertical, degrees, positive
// with the top toward +x.
double mast_tilt_degrees(const Frame& frame, const Viewport& v) {
  double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int y = v.y + 1; y < v.y + v.height - 1; ++y) {
    for (int x = v.x + 1; x < v.x + v.width - 1; ++x) {
      if (shade_at(frame, x, y) != Shade::mast) continue;
      n += 1;
      sx += x;
      sy += y;
      sxx += double(x) * x;
      syy += double(y) * y;
      sxy += double(x) * y;
    }
  }
  if (n < 5) return NAN;
  const double mx = sx / n, my = sy / n;
  const double cxx = sxx / n - mx * mx, cyy = syy / n - my * my, cxy = sxy / n - mx * my;
  return 0.5 * std::atan2(2 * cxy, cyy - cxx) * 180.0 / M_PI;
}

// The inset shows the helicopter large wherever it is, and its bank: seen
// from behind, the mast leans on screen by the bank (right side down leans
// its top to the right); seen from the side, the helicopter spans at least
// half the inset.
TEST(FreeView, InsetShowsTheHelicopterLargeAndItsBank) {
  use_window(800, 600);
  const Viewport inset = inset_viewport(800, 600);
  for (const Vec3 place : {Vec3{8.0, 1.2, -6.0}, Vec3{20.0, 2.6, -20.0}, Vec3{99.0, 3.0, -99.0}}) {
    RenderPose pose = at_scene(place.x, place.y, place.z);
    const std::string where = "at x " + std::to_string(place.x);
    pose.psi = heading_away(pose) + pi / 2;
    const Blob side = inset_blob(render_view(pose, only(false, true, false)));
    EXPECT_GE(side.length(), inset.width / 2) << where;
    // The main view's helicopter is no larger than the inset's.
    EXPECT_LE(main_view_blob(render_view(pose, only(false, false, false))).length(), side.length())
        << where;

    pose.psi = heading_away(pose);
    for (double bank_degrees : {-30.0, -15.0, 0.0, 15.0, 30.0}) {
      pose.phi = bank_degrees * pi / 180.0;
      const Frame frame = render_view(pose, only(false, true, false));
      const double tilt = mast_tilt_degrees(frame, inset);
      EXPECT_NEAR(tilt, bank_degrees, 4.0) << where << ", bank " << bank_degrees;
      if (place.x > 50 && bank_degrees == 30.0) {
        save(frame, "view_inset_far_banked");
        std::printf(
            "inset at the far corner: helicopter %d px long across a %d px inset; "
            "mast tilt %.1f deg for a %.0f deg bank\n",
            side.length(), inset.width, tilt, bank_degrees);
      }
    }
  }
}

// The nose marker shows where the nose is from behind (through the cabin),
// from the front and from the side; without it no pixel has its colour.
TEST(FreeView, NoseMarkerIsVisibleFromAnySide) {
  use_window(250, 250);
  const float size = nose_marker_size(250);
  RenderPose pose = at_scene(0.0, 1.5, -4.0);
  const double away = heading_away(pose);
  struct Side {
    const char* name;
    double turn;
  };
  for (const Side side : {Side{"behind", 0.0}, Side{"front", pi}, Side{"side", pi / 2}}) {
    pose.psi = away + side.turn;
    ViewOptions view = only(false, false, true);
    view.whole_ground = false;
    const Frame frame = render_view(pose, view);
    if (side.turn == 0.0) save(frame, "view_nose_marker_behind");
    const Vec3 nose = pilot_camera(pose, 250, 250).window(model_to_scene(pose, {0.6, -0.1, 0.0}));
    int near = 0, elsewhere = 0;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        if (!is_marker(frame, x, y)) continue;
        const bool close = std::abs(x + 0.5 - nose.x) <= size && std::abs(y + 0.5 - nose.y) <= size;
        ++(close ? near : elsewhere);
      }
    }
    EXPECT_GE(near, int((size - 1) * (size - 1))) << side.name;
    EXPECT_EQ(elsewhere, 0) << side.name;

    const Frame without = render_view(pose, only(false, false, false));
    int marker_pixels = 0;
    for (int y = 0; y < without.height; ++y) {
      for (int x = 0; x < without.width; ++x) marker_pixels += is_marker(without, x, y);
    }
    EXPECT_EQ(marker_pixels, 0) << side.name;
  }
}

// A free frame leaves no state behind: the simulator's own view drawn after
// it is the same as one drawn after a reshape alone.
TEST(FreeView, LeavesThePlainViewAsItFoundIt) {
  use_window(250, 250);
  const RenderPose pose = at_scene(3.0, 4.0, -8.0, 0.2, 0.1, 0.5);
  const Frame plain = render(pose);
  on_reshape(250, 250);
  ViewOptions everything = free_flight_view();
  everything.zoom = 3.0;
  draw_scene(pose);  // the steady state's lights
  draw_scene(pose, everything);
  draw_scene(pose);
  const Frame after = read_frame(250, 250, true);
  EXPECT_EQ(after.rgb, plain.rgb);
  EXPECT_EQ(after.depth, plain.depth);
}

}  // namespace
}  // namespace rcheli::test
