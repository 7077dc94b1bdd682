#include "render/free_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model/angles.h"
#include "render/free_helicopter.h"
#include "render/lesson_target.h"
#include "render/scene.h"
#include "render/windsock.h"
#include "render_fixture.h"

// The free view drawn into a real 800 x 600 window. What a part of the
// field shows is found by drawing the same pose with and without it: the
// pixels that differ are the part's, those that stay are what lies under
// it. Positions are predicted with the camera's matrices (checked against
// a projection of their own in view_test).

namespace rcheli::test {
namespace {

constexpr int kWidth = 800, kHeight = 600;

RenderPose at(double x, double y, double height, double psi = 0.0, double phi = 0.0) {
  return {phi, 0.0, psi, x, y, -height};
}

FieldParts only_flat_ground() {
  FieldParts p;
  p.shadow = p.scenery = p.helicopter = p.rotor_discs = false;
  return p;
}

FieldParts only_sky() {
  FieldParts p = only_flat_ground();
  p.grass = p.markings = false;
  return p;
}

Frame draw(const RenderPose& pose, const ViewOptions& view, const FieldParts& parts,
           const PilotSpot& pilot = {}) {
  FieldView field = flight_field(pilot);
  field.parts = parts;
  return render_free(pose, view, field);
}

bool same(const Frame& a, const Frame& b, int x, int y) {
  return std::equal(a.pixel(x, y), a.pixel(x, y) + 3, b.pixel(x, y));
}

// Pixels where two pictures differ, inside a box of the window, and their extent.
struct Mask {
  int count = 0;
  int min_x = kWidth, max_x = -1, min_y = kHeight, max_y = -1;
  double sum_x = 0, sum_y = 0, sxx = 0, syy = 0, sxy = 0;

  void add(int x, int y) {
    ++count;
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
    sum_x += x;
    sum_y += y;
    sxx += double(x) * x;
    syy += double(y) * y;
    sxy += double(x) * y;
  }
  int width() const { return count ? max_x - min_x + 1 : 0; }
  double centre_x() const { return sum_x / count + 0.5; }
  double centre_y() const { return sum_y / count + 0.5; }
  // Principal axis, degrees from the window's x axis, counter-clockwise.
  double axis_degrees() const {
    const double mx = sum_x / count, my = sum_y / count;
    const double cxx = sxx / count - mx * mx, cyy = syy / count - my * my;
    const double cxy = sxy / count - mx * my;
    return rad_to_deg(0.5 * std::atan2(2 * cxy, cxx - cyy));
  }
};

struct Box {
  int x0, y0, x1, y1;  // half-open
};
const Box kWindow{0, 0, kWidth, kHeight};

// The inset's square and its white frame.
Box inset_box() {
  const Viewport v = inset_viewport(kWidth, kHeight);
  return {v.x - 1, v.y - 1, v.x + v.width + 1, v.y + v.height + 1};
}
bool inside(const Box& b, int x, int y) {
  return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1;
}

// Where `a` and `b` differ within `box`, leaving out `skip`.
Mask differ(const Frame& a, const Frame& b, const Box& box, const Box& skip = {0, 0, 0, 0}) {
  Mask m;
  for (int y = box.y0; y < box.y1; ++y) {
    for (int x = box.x0; x < box.x1; ++x) {
      if (!inside(skip, x, y) && !same(a, b, x, y)) m.add(x, y);
    }
  }
  return m;
}

// A scene point in window pixels through the free camera's main view.
struct Pixel {
  double x, y;
};
Pixel project(const FreeCamera& c, Point p) {
  const Matrix4 clip =
      multiply(perspective_matrix(c.fovy, double(kWidth) / kHeight, kNearPlane, kFarPlane),
               look_matrix(c.eye, c.yaw, c.pitch));
  const double* m = clip.m;
  const double x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  const double y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
  const double w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  return {(x / w + 1) * kWidth / 2, (y / w + 1) * kHeight / 2};
}

FreeCamera camera_for(const RenderPose& pose, const ViewOptions& view) {
  return free_camera(pose, view, PilotSpot{}, flight_field().rotor_radius,
                     double(kWidth) / kHeight);
}

ViewOptions without_extras(bool auto_zoom) {
  ViewOptions v;
  v.auto_zoom = auto_zoom;
  return v;
}

class FreeView : public ::testing::Test {
 protected:
  void SetUp() override { use_window(kWidth, kHeight); }
};

// The default view over the hover space, from the pilot's spot 25 ft behind
// the pad: ground and sky each over at least 15 % of the picture, the rotor
// disc whole in the picture and at least 30 px across.
TEST_F(FreeView, GroundSkyAndTheWholeDiscOverTheHoverSpace) {
  struct Place {
    const char* name;
    RenderPose pose;
  };
  const Place places[] = {
      {"landed on the pad", at(0, 0, 0)},
      {"hovering over the pad at 5 ft", at(0, 0, 5, 0.4)},
      {"over the pad at 25 ft", at(0, 0, 25, -0.6, 0.3)},
      {"far corner ahead at 50 ft, on the ground", at(50, 0, 0, 1.6)},
      {"far corner ahead at 50 ft, 25 ft up", at(50, 0, 25, 3.0)},
      {"far corner left, 25 ft up", at(0, -50, 25, 0.0, -0.3)},
      {"far corner right, on the ground", at(35.4, 35.4, 0, 2.2)},
      {"behind the pilot, 10 ft up", at(-50, 0, 10, 0.5)},
      {"behind the pilot on the left, 25 ft up", at(-35.4, -35.4, 25)},
      {"over the pilot's head at 25 ft", at(-25, 0, 25, 1.0)},
      {"over the pilot's head at 15 ft", at(-25, 0, 15, -0.5)},
      {"beside the pilot at 5 ft", at(-25, 15, 5, 1.2)},
  };
  const ViewOptions view = free_flight_view();
  FieldParts no_shadow;
  no_shadow.shadow = false;
  FieldParts no_shadow_or_discs = no_shadow;
  no_shadow_or_discs.rotor_discs = false;
  const double pixels = double(kWidth) * kHeight;
  for (const Place& p : places) {
    const Frame full = draw(p.pose, view, FieldParts{});
    const Frame sky = draw(p.pose, view, only_sky());
    const Frame ground = draw(p.pose, view, only_flat_ground());
    int sky_pixels = 0, ground_pixels = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (same(full, sky, x, y)) {
          ++sky_pixels;
        } else if (same(full, ground, x, y)) {
          ++ground_pixels;
        }
      }
    }
    EXPECT_GE(sky_pixels / pixels, 0.15) << p.name;
    EXPECT_GE(ground_pixels / pixels, 0.15) << p.name;

    const Mask disc = differ(draw(p.pose, view, no_shadow), draw(p.pose, view, no_shadow_or_discs),
                             kWindow, inset_box());
    EXPECT_GT(disc.min_x, 0) << p.name << ": the disc runs off the picture";
    EXPECT_LT(disc.max_x, kWidth - 1) << p.name;
    EXPECT_GT(disc.min_y, 0) << p.name;
    EXPECT_LT(disc.max_y, kHeight - 1) << p.name;
    const Box inset = inset_box();
    EXPECT_TRUE(disc.max_x < inset.x0 || disc.max_y < inset.y0) << p.name << ": under the inset";
    EXPECT_GE(disc.width(), 30) << p.name;
    std::printf("%-40s sky %4.1f %%, ground %4.1f %%, disc %3d px across\n", p.name,
                100 * sky_pixels / pixels, 100 * ground_pixels / pixels, disc.width());
    std::string file = std::string("free_") + p.name;
    std::replace(file.begin(), file.end(), ' ', '_');
    std::replace(file.begin(), file.end(), ',', '_');
    std::replace(file.begin(), file.end(), '\'', '_');
    save(full, file);
  }
}

// At rest the pad shows round the model: its mat and both rings, the outer
// one as wide as its 10 ft radius (plus half its line) seen from 25 ft.
TEST_F(FreeView, PadAndRingsShowAtRest) {
  const RenderPose rest = at(0, 0, 0);
  const ViewOptions view = without_extras(true);
  FieldParts no_markings = only_flat_ground();
  no_markings.markings = false;
  const Frame markings = draw(rest, view, only_flat_ground());
  const Mask painted = differ(markings, draw(rest, view, no_markings), kWindow);
  const FreeCamera c = camera_for(rest, view);
  const double r = kOuterRingRadius + 0.5 * kRingWidth;
  double left = 1e9, right = -1e9;
  for (int k = 0; k < 720; ++k) {
    const Pixel p = project(c, {r * std::cos(k * kPi / 360), 0, r * std::sin(k * kPi / 360)});
    left = std::min(left, p.x);
    right = std::max(right, p.x);
  }
  EXPECT_NEAR(painted.min_x, left, 2.0);
  EXPECT_NEAR(painted.max_x + 1, right, 2.0);

  // With the helicopter on it, most of the pad's mat still shows.
  const Frame full = draw(rest, view, FieldParts{});
  save(full, "free_rest");
  const Pixel centre = project(c, {0, 0, 0});
  const double mat_px = project(c, {0, 0, kPadRadius}).x - centre.x;
  int mat = 0, shown = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (std::abs(x + 0.5 - centre.x) > mat_px || std::abs(y + 0.5 - centre.y) > 0.5 * mat_px) {
        continue;
      }
      const std::uint8_t* m = markings.pixel(x, y);
      if (std::abs(m[0] - m[2]) > 12) continue;  // grass, not the grey mat or white paint
      ++mat;
      shown += same(full, markings, x, y);
    }
  }
  EXPECT_GT(mat, 2000);
  EXPECT_GT(shown, mat / 2);
  std::printf("pad: %d px of mat and paint, %d of them not hidden by the helicopter\n", mat, shown);
}

// The helicopter at the flown model's size: its rotor disc, 60 ft out, as
// wide as the disc's rim projects; its shadow straight below it. (Tail-in,
// so that the tail rotor's disc stays within the main one's width.)
TEST_F(FreeView, HelicopterAndShadowAtTheirTrueSizeAndPlace) {
  const ViewOptions view = without_extras(false);
  const double radius = flight_field().rotor_radius;
  for (const RenderPose& pose : {at(35, 0, 5), at(10, 8, 12, std::atan2(8, 35))}) {
    FieldParts no_shadow;
    no_shadow.shadow = false;
    FieldParts no_shadow_or_discs = no_shadow;
    no_shadow_or_discs.rotor_discs = false;
    const Mask disc =
        differ(draw(pose, view, no_shadow), draw(pose, view, no_shadow_or_discs), kWindow);
    const FreeCamera c = camera_for(pose, view);
    const Point o = helicopter_origin(pose, radius);
    double low = 1e9, high = -1e9;
    for (int k = 0; k < 72; ++k) {
      const double a = 2 * kPi * k / 72;
      const Pixel p = project(
          c, {o.x + radius * std::cos(a), o.y + kHubHeight * radius, o.z + radius * std::sin(a)});
      low = std::min(low, p.x);
      high = std::max(high, p.x);
    }
    EXPECT_NEAR(disc.width(), high - low, 3.0) << "at " << pose.x << " ft";

    const Mask shadow =
        differ(draw(pose, view, FieldParts{}), draw(pose, view, no_shadow), kWindow);
    const Pixel under = project(c, {o.x, 0.0, o.z});
    EXPECT_NEAR(shadow.centre_x(), under.x, 0.1 * (high - low)) << "at " << pose.x << " ft";
    EXPECT_NEAR(shadow.centre_y(), under.y, 0.1 * (high - low)) << "at " << pose.x << " ft";
    EXPECT_NEAR(shadow.width(), high - low, 0.1 * (high - low)) << "at " << pose.x << " ft";
  }
}

// 60 ft from the pilot, without the nose marker: nose-in shows the yellow
// nose, tail-in the blue tail, side-on the nose on the side it points to.
TEST_F(FreeView, OrientationReadsAt60FtWithoutTheNoseMarker) {
  const ViewOptions view = without_extras(true);
  FieldParts no_body;
  no_body.helicopter = false;
  struct Side {
    const char* name;
    double psi;
  };
  for (double height : {0.0, 8.0}) {
    for (const Side side : {Side{"nose in", kPi}, Side{"tail in", 0.0},
                            Side{"nose right", 0.5 * kPi}, Side{"nose left", -0.5 * kPi}}) {
      const RenderPose pose = at(35, 0, height, side.psi);
      const Frame full = draw(pose, view, FieldParts{});
      const Frame bare = draw(pose, view, no_body);
      Mask yellow, blue;
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          if (same(full, bare, x, y)) continue;
          const std::uint8_t* p = full.pixel(x, y);
          const int r = p[0], g = p[1], b = p[2];
          if (r > 90 && g > 0.6 * r && g < r && b < 0.35 * r) yellow.add(x, y);
          if (b > 60 && b > r + 40 && b > g + 20) blue.add(x, y);
        }
      }
      const std::string where = std::string(side.name) + " at " + std::to_string(height) + " ft";
      if (side.psi == kPi) {
        EXPECT_GT(yellow.count, 2 * blue.count + 10) << where;
      } else if (side.psi == 0.0) {
        EXPECT_GT(blue.count, 2 * yellow.count + 10) << where;
      } else {
        ASSERT_GT(yellow.count, 5) << where;
        ASSERT_GT(blue.count, 5) << where;
        const double nose_toward = side.psi > 0 ? 1.0 : -1.0;
        EXPECT_GT(nose_toward * (yellow.centre_x() - blue.centre_x()), 15.0) << where;
      }
      std::printf("%-22s yellow %3d px, blue %3d px\n", where.c_str(), yellow.count, blue.count);
      if (height > 0) {
        std::string file = std::string("free_60ft_") + side.name;
        std::replace(file.begin(), file.end(), ' ', '_');
        save(full, file);
      }
    }
  }
}

// Far out, automatic zoom keeps the rotor disc at least 8 % of the
// picture's height (48 px); without it the disc is a few pixels.
TEST_F(FreeView, AutomaticZoomKeepsAFarHelicopterLarge) {
  FieldParts no_shadow;
  no_shadow.shadow = false;
  FieldParts no_shadow_or_discs = no_shadow;
  no_shadow_or_discs.rotor_discs = false;
  for (const RenderPose& pose : {at(300, 40, 20, 1.0), at(600, -200, 60, 2.0)}) {
    for (bool automatic : {true, false}) {
      const ViewOptions view = without_extras(automatic);
      const Frame full = draw(pose, view, no_shadow);
      const Mask disc = differ(full, draw(pose, view, no_shadow_or_discs), kWindow);
      if (automatic) {
        EXPECT_GE(disc.width(), 46) << pose.x << " ft out";
        EXPECT_LE(disc.width(), 60) << pose.x << " ft out: zoomed in too far";
        if (pose.x < 400) save(full, "free_far_auto_zoom");
      } else {
        EXPECT_LT(disc.width(), 20) << pose.x << " ft out";
        EXPECT_GT(disc.width(), 0) << pose.x << " ft out";
      }
    }
  }
}

// The inset: the helicopter large wherever it is, and its bank: seen from
// behind, the rotor disc's edge leans in the inset by the bank.
TEST_F(FreeView, InsetShowsTheHelicopterLargeAndItsBank) {
  ViewOptions view;
  view.inset = true;
  FieldParts no_shadow;
  no_shadow.shadow = false;
  FieldParts no_shadow_or_discs = no_shadow;
  no_shadow_or_discs.rotor_discs = false;
  const Viewport v = inset_viewport(kWidth, kHeight);
  const Box inset{v.x + 1, v.y + 1, v.x + v.width - 1, v.y + v.height - 1};
  for (double x : {20.0, 100.0, 400.0}) {
    for (double bank : {-30.0, -15.0, 0.0, 15.0, 30.0}) {
      // The disc 4 degrees above the eye: seen nearly edge-on, a thin
      // ellipse along its bank.
      const double hub = PilotSpot{}.eye_height + (x + 25.0) * std::tan(deg_to_rad(4.0));
      const RenderPose pose =
          at(x, 0, hub - (kSkidDepth + kHubHeight) * 2.25, 0.0, deg_to_rad(bank));
      const Mask disc =
          differ(draw(pose, view, no_shadow), draw(pose, view, no_shadow_or_discs), inset);
      EXPECT_GE(disc.width(), v.width / 2) << x << " ft, bank " << bank;
      // Right side down (positive bank) lowers the disc's right edge.
      EXPECT_NEAR(disc.axis_degrees(), -bank, 3.0) << x << " ft, bank " << bank;
      if (x > 300 && bank == 30.0) save(draw(pose, view, FieldParts{}), "free_inset_far_banked");
    }
  }
}

bool is_marker(const Frame& frame, int x, int y) {
  const std::uint8_t* p = frame.pixel(x, y);
  return p[0] == 255 && std::abs(p[1] - 153) <= 1 && p[2] == 0;
}

// The nose marker shows where the nose is from behind (through the cabin),
// from the front and from the side; without it no pixel has its colour.
TEST_F(FreeView, NoseMarkerShowsFromAnySide) {
  const float size = nose_marker_size(kHeight);
  const double radius = flight_field().rotor_radius;
  for (double psi : {0.0, kPi, 0.5 * kPi}) {
    const RenderPose pose = at(10, 2, 6, psi);
    ViewOptions view = without_extras(true);
    view.nose_marker = true;
    const Frame frame = draw(pose, view, FieldParts{});
    if (psi == 0.0) save(frame, "free_nose_marker_behind");
    const FreeCamera c = camera_for(pose, view);
    const Point o = helicopter_origin(pose, radius);
    const Pixel nose =
        project(c, {o.x + radius * kNoseTip.x * std::cos(psi), o.y + radius * kNoseTip.y,
                    o.z + radius * kNoseTip.x * std::sin(psi)});
    int near = 0, elsewhere = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (!is_marker(frame, x, y)) continue;
        const bool close = std::abs(x + 0.5 - nose.x) <= size && std::abs(y + 0.5 - nose.y) <= size;
        ++(close ? near : elsewhere);
      }
    }
    EXPECT_GE(near, int((size - 1) * (size - 1))) << psi;
    EXPECT_EQ(elsewhere, 0) << psi;

    const Frame without = draw(pose, without_extras(true), FieldParts{});
    int marker_pixels = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) marker_pixels += is_marker(without, x, y);
    }
    EXPECT_EQ(marker_pixels, 0) << psi;
  }
}

// A free frame leaves no state behind: the exact scene drawn after it is
// the same as one drawn after a reshape alone.
TEST_F(FreeView, LeavesTheExactSceneAsItFoundIt) {
  use_window(250, 250);
  const RenderPose pose{0.2, 0.1, 0.5, 2.0, 0.3, -4.0};
  const Frame plain = render(pose);
  on_reshape(250, 250);
  ViewOptions everything = free_flight_view();
  everything.zoom = 3.0;
  draw_scene(pose);                  // the steady state's lights
  FieldView field = flight_field();  // with all it can draw
  field.windsock = WindsockView{12.0, 30.0};
  field.target = TargetView{TargetView::Shape::ring, 2, 0.3, 4, 1, 3};
  draw_free_scene(pose, everything, field);
  draw_scene(pose);
  const Frame after = read_frame(250, 250, true);
  EXPECT_EQ(after.rgb, plain.rgb);
  EXPECT_EQ(after.depth, plain.depth);
}

// --- The windsock and the lesson's target --------------------------------------

// Pixels where two pictures differ, each one, for checks against an outline.
std::vector<Vec2> differing_pixels(const Frame& a, const Frame& b) {
  std::vector<Vec2> pixels;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!same(a, b, x, y)) pixels.push_back({x + 0.5, y + 0.5});
    }
  }
  return pixels;
}

// The outline of scene points as the camera projects them.
Outline projected(const FreeCamera& c, const std::vector<Point>& points) {
  std::vector<Vec2> corners;
  for (const Point& p : points) {
    const Pixel q = project(c, p);
    corners.push_back({q.x, q.y});
  }
  return Outline(corners);
}

// Points round a circle of `radius` about `centre` in the plane of two
// unit vectors.
void add_circle(std::vector<Point>& points, Point centre, Point u, Point v, double radius) {
  for (int k = 0; k < 16; ++k) {
    const double a = 2 * kPi * k / 16;
    points.push_back({centre.x + radius * (std::cos(a) * u.x + std::sin(a) * v.x),
                      centre.y + radius * (std::cos(a) * u.y + std::sin(a) * v.y),
                      centre.z + radius * (std::cos(a) * u.z + std::sin(a) * v.z)});
  }
}

// The sock seen from the default spot, the model on the pad: it hangs
// from its head in still air, stands out straight downwind at 15 kn and
// more, and lies at the angle between in between; the pixels it adds lie
// within the mast and the sock as they should stand, reach the sock's
// tail, and lie on the downwind side of the mast. It is drawn only when
// the view has one and the part is on.
TEST_F(FreeView, WindsockPointsDownwindAndFillsWithTheWind) {
  const RenderPose rest = at(0, 0, 0);
  const ViewOptions view = without_extras(false);
  const FreeCamera c = camera_for(rest, view);
  const FieldView bare = flight_field();
  const Frame without = render_free(rest, view, bare);
  const Point foot = windsock_mast(PilotSpot{});
  const Point head{foot.x, kWindsockHeight, foot.z};
  const double mast_x = project(c, head).x;

  struct Case {
    const char* name;
    double speed, from_deg;
    double droop_deg;  // expected below the horizontal
    int side;          // where the sock lies from the mast in the picture: +1 right, -1 left
  };
  const Case cases[] = {
      {"still air", 0.0, 270.0, 90.0, 0},
      {"a breeze from the left", 12.5, 270.0, 45.0, +1},
      {"15 kn from the left", 25.0, 270.0, 0.0, +1},
      {"a gale from the right", 40.0, 90.0, 0.0, -1},
      {"a breeze from the right, angled", 12.5, 60.0, 45.0, -1},
  };
  int still_width = 0, full_width = 0;
  for (const Case& k : cases) {
    FieldView field = bare;
    field.windsock = WindsockView{k.speed, k.from_deg};
    const Frame with = render_free(rest, view, field);
    const std::vector<Vec2> sock = differing_pixels(with, without);
    ASSERT_GT(sock.size(), 40u) << k.name;

    // Where it should stand: the mast, and the sock from its mouth beside
    // the mast's top along the wind, drooping.
    const double from = deg_to_rad(k.from_deg), droop = deg_to_rad(k.droop_deg);
    const Point down{-std::cos(from), 0.0, -std::sin(from)};
    const Point across{-down.z, 0.0, down.x};
    const Point axis{std::cos(droop) * down.x, -std::sin(droop), std::cos(droop) * down.z};
    const Point lift{std::sin(droop) * down.x, std::cos(droop), std::sin(droop) * down.z};
    const Point mouth{head.x + kWindsockArm * down.x, head.y, head.z + kWindsockArm * down.z};
    const Point tail{mouth.x + kWindsockLength * axis.x, mouth.y + kWindsockLength * axis.y,
                     mouth.z + kWindsockLength * axis.z};
    std::vector<Point> shape{foot, {foot.x, head.y + kWindsockMouthRadius, foot.z}};
    add_circle(shape, mouth, across, lift, kWindsockMouthRadius);
    add_circle(shape, tail, across, lift, kWindsockMouthRadius);
    const Outline outline = projected(c, shape);
    int stray = 0;
    Mask m, beside;
    for (const Vec2& p : sock) {
      stray += outline.distance(p) > 2.5;
      m.add(int(p.x), int(p.y));
      if (std::abs(p.x - mast_x) > 2.0) beside.add(int(p.x), int(p.y));
    }
    EXPECT_EQ(stray, 0) << k.name << ": pixels away from where the sock should be";
    const Pixel end = project(c, tail);
    double nearest = 1e9;
    for (const Vec2& p : sock) nearest = std::min(nearest, std::hypot(p.x - end.x, p.y - end.y));
    EXPECT_LT(nearest, 3.0) << k.name << ": the sock does not reach its tail";
    if (k.side != 0) {
      ASSERT_GT(beside.count, 20) << k.name;
      EXPECT_GT(k.side * (beside.centre_x() - mast_x), 4.0) << k.name << ": not downwind";
    }
    if (k.speed == 0.0) still_width = m.width();
    if (k.speed == 25.0) full_width = m.width();
    std::printf("%-32s %4zu px, %3d px wide, %3d px high\n", k.name, sock.size(), m.width(),
                m.max_y - m.min_y + 1);
    std::string file = std::string("free_windsock_") + k.name;
    std::replace(file.begin(), file.end(), ' ', '_');
    std::replace(file.begin(), file.end(), ',', '_');
    save(with, file);
  }
  EXPECT_GT(full_width, 3 * still_width) << "a full sock stands out, a limp one hangs";

  // Only when the view has one and the part is on.
  FieldView off = bare;
  off.windsock = WindsockView{25.0, 270.0};
  off.parts.windsock = false;
  EXPECT_EQ(render_free(rest, view, off).rgb, without.rgb);
}

// From every stand a lesson puts the pilot on, the sock is in the
// starting picture whole, clear of the inset's corner.
TEST_F(FreeView, WindsockShowsFromEveryStand) {
  const RenderPose rest = at(0, 0, 0);
  const ViewOptions view = free_flight_view();
  const Box inset = inset_box();
  for (const PilotSpot& pilot : {PilotSpot{-25, 0}, PilotSpot{0, -25}, PilotSpot{0, 25},
                                 PilotSpot{25, 0}, PilotSpot{-40, 30}}) {
    FieldView field = flight_field(pilot);
    const Frame without = render_free(rest, view, field);
    field.windsock = WindsockView{25.0, 0.0};
    const Frame with = render_free(rest, view, field);
    const Mask sock = differ(with, without, kWindow);
    const std::string where = std::to_string(pilot.x) + "," + std::to_string(pilot.y);
    EXPECT_GT(sock.count, 40) << where;
    EXPECT_GT(sock.min_x, 0) << where;
    EXPECT_LT(sock.max_x, kWidth - 1) << where;
    EXPECT_GT(sock.min_y, 0) << where;
    EXPECT_LT(sock.max_y, kHeight - 1) << where;
    EXPECT_TRUE(sock.max_x < inset.x0 || sock.max_y < inset.y0) << where << ": under the inset";
    if (pilot.x == 0 && pilot.y < 0) save(with, "free_windsock_side_on");
  }
}

// The lesson's target: where it should be, amber with the helicopter
// outside and green inside, and the helicopter reading through it.
TEST_F(FreeView, TargetShowsWhereItIsAndWhetherTheHelicopterIsInside) {
  using Shape = TargetView::Shape;
  struct Case {
    const char* name;
    TargetView target;
  };
  const Case cases[] = {
      {"height band", {Shape::height, 0, 0, 5, 1}},
      {"ring", {Shape::ring, 7, -7, 5, 2, 3}},
      {"box", {Shape::box, 10, 0, 5, 2, 0, 2, 2}},
      {"box to the left", {Shape::box, 0, -10, 5, 2, 0, 2, 2}},
  };
  const ViewOptions view = without_extras(false);
  FieldParts no_helicopter;
  no_helicopter.helicopter = no_helicopter.rotor_discs = no_helicopter.shadow = false;
  for (const Case& k : cases) {
    const TargetView& t = k.target;
    // The helicopter hovering at the target's centre.
    const RenderPose pose = at(t.x, t.y, t.height);
    const FreeCamera c = camera_for(pose, view);
    std::vector<Point> bounds;
    const double reach = t.shape == Shape::height ? kHeightBandRadius
                         : t.shape == Shape::ring ? t.radius + 0.5 * kRingWidth
                                                  : 0.0;
    for (double h : {0.0, t.height + t.half_height}) {
      if (t.shape == Shape::box) {
        for (double dx : {-t.half_x, t.half_x}) {
          for (double dy : {-t.half_y, t.half_y}) bounds.push_back({t.x + dx, h, t.y + dy});
        }
      } else {
        add_circle(bounds, {t.x, h, t.y}, {1, 0, 0}, {0, 0, 1}, reach / std::cos(kPi / 16));
      }
    }
    const Outline outline = projected(c, bounds);

    FieldView field = flight_field();
    field.parts = no_helicopter;
    const Frame ground = render_free(pose, view, field);
    double red[2] = {0, 0}, green[2] = {0, 0};
    for (bool inside : {false, true}) {
      field.target = t;
      field.target->inside = inside;
      const Frame with = render_free(pose, view, field);
      const std::vector<Vec2> pixels = differing_pixels(with, ground);
      ASSERT_GT(pixels.size(), 500u) << k.name;
      int stray = 0;
      for (const Vec2& p : pixels) {
        stray += outline.distance(p) > 2.5;
        const std::uint8_t* q = with.pixel(int(p.x), int(p.y));
        red[inside] += q[0];
        green[inside] += q[1];
      }
      red[inside] /= double(pixels.size());
      green[inside] /= double(pixels.size());
      EXPECT_EQ(stray, 0) << k.name << ": pixels away from where the target is";
    }
    EXPECT_GT(red[false], red[true] + 30) << k.name << ": amber outside";
    EXPECT_GT(green[true], green[false] + 10) << k.name << ": green inside";
    std::printf("%-16s mean red, green outside %5.1f %5.1f, inside %5.1f %5.1f\n", k.name,
                red[false], green[false], red[true], green[true]);

    // The helicopter inside it shows through, its rotor disc too: as many
    // of its pixels as without the target, their colour little changed.
    FieldParts body_only = no_helicopter;
    body_only.helicopter = body_only.rotor_discs = true;
    field.parts = body_only;
    field.target = std::nullopt;
    const Frame plain = render_free(pose, view, field);
    field.target = t;
    field.target->inside = true;
    const Frame through = render_free(pose, view, field);
    field.parts = no_helicopter;
    const Frame target_alone = render_free(pose, view, field);
    field.target = std::nullopt;
    int body = 0, shown = 0;
    double change = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (same(plain, ground, x, y)) continue;
        ++body;
        if (same(through, target_alone, x, y)) continue;
        ++shown;
        for (int i = 0; i < 3; ++i)
          change += std::abs(through.pixel(x, y)[i] - plain.pixel(x, y)[i]);
      }
    }
    ASSERT_GT(body, 200) << k.name;
    EXPECT_GE(shown, 0.95 * body) << k.name << ": the target hides the helicopter";
    EXPECT_LT(change / (3.0 * std::max(shown, 1)), 40.0) << k.name << ": the helicopter washed out";
    field.parts = FieldParts{};
    field.target = t;
    field.target->inside = true;
    std::string file = std::string("free_target_") + k.name;
    std::replace(file.begin(), file.end(), ' ', '_');
    save(render_free(pose, free_flight_view(), field), file);
  }
}

}  // namespace
}  // namespace rcheli::test
