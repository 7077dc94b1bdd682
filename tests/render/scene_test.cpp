#include "render/scene.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render_fixture.h"

// Frames are drawn into the 250 x 250 window and compared with screen
// positions predicted from the pilot's camera (or a test lens at the same
// eye), never with hand-picked pixels. One scene unit is about 39 pixels at
// the helicopter's distance in the pilot's view.

namespace rcheli::test {
namespace {

constexpr double pi = 3.141593;
constexpr double feet = 1.458151064450277;  // scene units per foot

Vec2 xy(Vec3 w) {
  return {w.x, w.y};
}

// --- The helicopter's parts in its model frame -----------------------------

std::vector<Vec3> nose_points() {
  std::vector<Vec3> p = {{0, 0.2, 0.1},   {0, 0.1, 0.2},   {0, -0.1, 0.2}, {0, -0.2, 0.1},
                         {0, -0.2, -0.1}, {0, -0.1, -0.2}, {0, 0.1, -0.2}, {0, 0.2, -0.1}};
  p.push_back({0.6, -0.1, 0.0});
  return p;
}

std::vector<Vec3> boom_points() {
  std::vector<Vec3> p;
  for (double x : {0.0, -1.4}) {
    for (double y : {-0.02, 0.02}) {
      for (double z : {-0.02, 0.02}) p.push_back({x, y, z});
    }
  }
  return p;
}

std::vector<Vec3> circle(Vec3 centre, double radius, bool vertical) {
  std::vector<Vec3> p;
  for (int i = 0; i < 48; ++i) {
    const double a = 2 * M_PI * i / 48;
    if (vertical) {
      p.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), centre.z});
    } else {
      p.push_back({centre.x + radius * std::sin(a), centre.y, centre.z + radius * std::cos(a)});
    }
  }
  return p;
}
std::vector<Vec3> ring_points() {
  return circle({0, 0.34, 0}, 1.0, false);
}
std::vector<Vec3> fan_points() {
  return circle({-1.4, 0, 0.02}, 0.12, true);
}
std::vector<Vec3> mast_points() {
  return {{0, 0, 0}, {0, 0.34, 0}};
}
std::vector<Vec3> skid_points() {
  return {{0.2, -0.2, 0.1},  {0.2, -0.3, 0.2}, {0.2, -0.2, -0.1},  {0.2, -0.3, -0.2},
          {0, -0.2, 0.1},    {0, -0.3, 0.2},   {0, -0.2, -0.1},    {0, -0.3, -0.2},
          {-0.1, -0.3, 0.2}, {0.4, -0.3, 0.2}, {-0.1, -0.3, -0.2}, {0.4, -0.3, -0.2}};
}

// Screen outline of a part placed by the pose; `flatten` drops it onto the
// ground as the shadow does.
Outline outline(const Camera& cam, const RenderPose& pose, const std::vector<Vec3>& model,
                bool flatten = false) {
  std::vector<Vec2> screen;
  for (const Vec3& m : model) {
    Vec3 s = model_to_scene(pose, m);
    if (flatten) s.y = 0.0;
    screen.push_back(xy(cam.window(s)));
  }
  return Outline(screen);
}

Outline footprint(const Camera& cam, const RenderPose& pose) {
  std::vector<Vec3> all;
  for (const auto& part :
       {nose_points(), boom_points(), ring_points(), fan_points(), mast_points(), skid_points()}) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return outline(cam, pose, all, true);
}

// Whether ground point g lies at least `margin` inside the filled part of the
// shadow of a level helicopter: the rotor ring (its outer chords reach
// cos 7.5 deg of the radius) and the flattened nose.
bool in_filled_shadow(const RenderPose& pose, Vec3 g, double margin) {
  const Vec3 o = scene_position(pose);
  const double c = std::cos(pose.psi), s = std::sin(pose.psi);
  // Undo the heading: model x, z of the ground point.
  const double x = (g.x - o.x) * c + (g.z - o.z) * s;
  const double z = -(g.x - o.x) * s + (g.z - o.z) * c;
  const double r = std::hypot(x, z);
  if (r >= 0.9 + margin && r <= std::cos(7.5 * M_PI / 180) - margin) return true;
  // Nose triangle (0, -0.2), (0, 0.2), (0.6, 0) in model x, z.
  return x >= margin && std::abs(z) <= 0.2 * (1 - x / 0.6) - margin * 1.1;
}

// --- The scene at rest ------------------------------------------------------

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override { use_window(250, 250); }
};

TEST_F(SceneTest, RestFrameShowsSkyGroundGridAndPole) {
  const RenderPose rest{};
  const Frame f = render(rest);
  save(f, "scene_rest");
  const Camera cam = pilot_camera(rest, 250, 250);

  // Sky above the horizon, where nothing is drawn.
  for (int x : {0, 124, 249}) {
    EXPECT_EQ(shade_at(f, x, 249), Shade::sky) << "top row, x " << x;
  }
  // Ground between the grid lines, away from the helicopter and its shadow.
  for (Vec3 g : std::vector<Vec3>{{-2, 0, -1}, {3, 0, -3}, {-1, 0, -7}, {5, 0, -12}}) {
    const Vec3 w = cam.window(g);
    ASSERT_TRUE(w.x >= 0 && w.x < 250 && w.y >= 0 && w.y < 250);
    EXPECT_EQ(shade_at(f, int(w.x), int(w.y)), Shade::ground) << g.x << ", " << g.z;
  }
  // Grid lines 0.01 above the ground, every 10 units.
  for (Vec3 g : std::vector<Vec3>{{0, 0.01, -1.5}, {0, 0.01, -8}, {1, 0.01, -10}, {4, 0.01, -10}}) {
    const Vec3 w = cam.window(g);
    ASSERT_TRUE(w.x >= 0 && w.x < 250 && w.y >= 0 && w.y < 250)
        << g.x << " " << g.z << ": " << w.x << " " << w.y;
    EXPECT_TRUE(shade_near(f, xy(w), Shade::black)) << g.x << ", " << g.z;
  }
  // The pole at the earth origin, above the rotor.
  for (double height : {1.2, 2.0, 2.8}) {
    EXPECT_TRUE(shade_near(f, xy(cam.window({0, height, -4})), Shade::blue)) << height;
  }
}

// --- Where the helicopter stands and how it is turned -----------------------

struct AttitudeCase {
  const char* name;
  RenderPose pose;
};

void PrintTo(const AttitudeCase& c, std::ostream* os) {
  *os << c.name;
}

class AttitudeTest : public SceneTest, public ::testing::WithParamInterface<AttitudeCase> {};

// Every pixel of each part's colour lies within a pixel and a half of where the
// part is predicted, and the part shows: a nose pointing the wrong way, or a
// rotation about the wrong axis or with the wrong sign, puts pixels outside.
TEST_P(AttitudeTest, PartsAppearWherePredicted) {
  const RenderPose pose = GetParam().pose;
  const Frame f = render(pose);
  save(f, std::string("attitude_") + GetParam().name);
  const Camera cam = pilot_camera(pose, 250, 250);
  const double margin = 1.5;

  struct Part {
    Shade shade;
    std::vector<Outline> outlines;
    int min_pixels;
  };
  const std::vector<Part> parts = {
      {Shade::nose, {outline(cam, pose, nose_points())}, 40},
      {Shade::boom, {outline(cam, pose, boom_points())}, 25},
      {Shade::rotor, {outline(cam, pose, ring_points()), outline(cam, pose, fan_points())}, 150},
      {Shade::mast, {outline(cam, pose, mast_points())}, 0},  // mostly behind the pole
      {Shade::blue,
       {outline(cam, pose, skid_points()),
        Outline({xy(cam.window({0, 0, -4})), xy(cam.window({0, 3, -4}))})},
       40},
  };
  for (const Part& part : parts) {
    const ShadeCount n = count_shade(f, part.shade, part.outlines, margin);
    EXPECT_EQ(n.outside, 0) << shade_name(part.shade) << " pixels away from the prediction";
    EXPECT_GE(n.inside, part.min_pixels) << shade_name(part.shade) << " pixels where predicted";
  }
}

RenderPose attitude(double phi, double theta, double psi) {
  return {phi, theta, psi, 0, 0, 0};
}

INSTANTIATE_TEST_SUITE_P(
    Poses, AttitudeTest,
    ::testing::Values(AttitudeCase{"rest", {}},                               // nose to +x
                      AttitudeCase{"yaw_90", attitude(0, 0, pi / 2)},         // nose to +z
                      AttitudeCase{"yaw_minus_137", attitude(0, 0, -2.4)},    // nose to -x, -z
                      AttitudeCase{"pitch_30", attitude(0, pi / 6, 0)},       // nose up
                      AttitudeCase{"roll_30", attitude(pi / 6, 0, 0)},        // right side down
                      AttitudeCase{"roll_minus_40", attitude(-0.7, 0, 0)},    // left side down
                      AttitudeCase{"combined", attitude(0.45, -0.35, 0.8)}),  // order matters
    [](const auto& test) { return std::string(test.param.name); });

// Black pixels above the ground within 5 pixels of the window's centre, read
// back with their depth, by whether they lie on the cabin's rear face (the
// octagon of radius 0.2 about the model origin, in the plane x = 0) for a
// helicopter with zero attitude and its origin at `origin`.
ShadeCount rear_face_at_centre(const Frame& f, const Camera& cam, Vec3 origin) {
  ShadeCount n;
  const int cx = f.width / 2, cy = f.height / 2;
  for (int y = cy - 5; y < cy + 5; ++y) {
    for (int x = cx - 5; x < cx + 5; ++x) {
      if (shade_at(f, x, y) != Shade::black) continue;
      const Vec3 s = cam.unproject(x + 0.5, y + 0.5, f.depth_at(x, y));
      if (s.y < 0.05) continue;  // shadow or grid
      const bool face =
          std::abs(s.x - origin.x) < 0.01 && std::hypot(s.y - origin.y, s.z - origin.z) < 0.22;
      ++(face ? n.inside : n.outside);
    }
  }
  return n;
}

// The camera keeps the helicopter's model origin, the centre of the cabin's
// rear face, at the centre of the window, and the face's depth there places
// it in the scene at 1.458151064450277 units per foot from (0, 0.4, -4).
TEST_F(SceneTest, HelicopterStandsAtItsMappedPosition) {
  struct Case {
    RenderPose pose;
    Vec3 origin;
  };
  const Case cases[] = {
      {{}, {0, 0.4, -4}},
      {{0, 0, 0, 0, 0, -10}, {0, 0.4 + 10 * feet, -4}},  // ten feet up
      {{0, 0, 0, 3, 2, -4}, {3 * feet, 0.4 + 4 * feet, 2 * feet - 4}},
  };
  for (const Case& c : cases) {
    const ShadeCount n =
        rear_face_at_centre(render(c.pose), pilot_camera(c.pose, 250, 250), c.origin);
    EXPECT_GE(n.inside, 10) << "pose x " << c.pose.x << " y " << c.pose.y << " z " << c.pose.z;
    EXPECT_EQ(n.outside, 0) << "pose x " << c.pose.x << " y " << c.pose.y << " z " << c.pose.z;
  }
}

// --- The shadow -------------------------------------------------------------

// Each case draws frame A with the helicopter at the pose and frame B with it
// 5 ft farther along x, both seen through the same camera: B shows the bare
// ground and grid lines where A's shadow falls, which the shadow must cover
// (the ground) and keep (the grid lines 0.01 above the ground: same depth).
struct ShadowCase {
  const char* name;
  RenderPose pose;
  bool lens;  // look down at the shadow instead of through the pilot's view
  int min_covered;
  int min_grid;
};

void PrintTo(const ShadowCase& c, std::ostream* os) {
  *os << c.name;
}

class ShadowTest : public SceneTest, public ::testing::WithParamInterface<ShadowCase> {};

TEST_P(ShadowTest, ShadowLiesStraightBelowOverTheGroundAndUnderTheGrid) {
  const ShadowCase& c = GetParam();
  RenderPose b = c.pose;
  b.x += 5;
  const Vec3 below = {scene_position(c.pose).x, 0.0, scene_position(c.pose).z};
  // Ten feet up, the pilot's 45 degree view centred on the helicopter does not
  // reach its shadow; the lens at the same eye looks down at it.
  const Camera cam = c.lens ? eye_camera(below, 20.0, 250, 250) : pilot_camera(c.pose, 250, 250);
  const Frame fa = render(c.pose, &cam), fb = render(b, &cam);
  save(fa, std::string("shadow_") + c.name);
  save(fb, std::string("shadow_") + c.name + "_moved");
  const Outline predicted = footprint(cam, c.pose);

  int shadow = 0, misplaced = 0, covered = 0, uncovered = 0, grid = 0, grid_kept = 0;
  for (int y = 0; y < 250; ++y) {
    for (int x = 0; x < 250; ++x) {
      const Shade sa = shade_at(fa, x, y), sb = shade_at(fb, x, y);
      // Height above the ground of what A shows: the helicopter's parts are
      // 0.1 or more up, the grid 0.01, the shadow at the ground.
      const double height = cam.unproject(x + 0.5, y + 0.5, fa.depth_at(x, y)).y;
      if (sa != Shade::black || height > 0.05) {
        if (in_filled_shadow(c.pose, cam.on_plane(x + 0.5, y + 0.5, 0.0), 0.01)) {
          uncovered += sa == Shade::ground;
        }
        continue;
      }
      // New black on B's ground near the helicopter is shadow, and lies
      // within the flattened outline at the same scene x and z. (Far off,
      // a grid line broken by the depth test may differ between the frames.)
      const double off = predicted.distance({x + 0.5, y + 0.5});
      if (sb == Shade::ground && off < 20) {
        ++shadow;
        misplaced += off > 1.5;
      }
      if (!in_filled_shadow(c.pose, cam.on_plane(x + 0.5, y + 0.5, 0.0), 0.01)) continue;
      if (sb == Shade::ground) ++covered;
      if (sb == Shade::black) {
        // A grid pixel in B, still the grid's own fragment in A.
        ++grid;
        grid_kept += std::abs(fa.depth_at(x, y) - fb.depth_at(x, y)) < 1e-6;
      }
    }
  }
  RecordProperty("shadow_pixels", shadow);
  RecordProperty("filled_pixels_covered", covered);
  RecordProperty("filled_pixels_uncovered", uncovered);
  RecordProperty("grid_pixels_in_shadow", grid);
  RecordProperty("grid_pixels_kept", grid_kept);
  EXPECT_EQ(uncovered, 0) << "ground showing through the shadow";
  EXPECT_GE(covered, c.min_covered) << "shadow pixels over the ground where predicted";
  EXPECT_GE(shadow, covered);
  EXPECT_EQ(misplaced, 0) << "shadow pixels away from the predicted footprint";
  EXPECT_GE(grid, c.min_grid) << "grid pixels across the shadow";
  EXPECT_EQ(grid_kept, grid) << "grid lines hidden by the shadow";
}

// Grid lines run at scene x and z multiples of 10; these earth positions in
// feet put the shadow's middle on one.
constexpr double scene_z_minus_10 = -6 / feet, scene_z_minus_20 = -16 / feet;
constexpr double scene_x_10 = 10 / feet;

INSTANTIATE_TEST_SUITE_P(
    Poses, ShadowTest,
    ::testing::Values(
        ShadowCase{"rest", {}, false, 200, 5},
        ShadowCase{"on_grid", {0, 0, 0, 0, scene_z_minus_10, 0}, false, 50, 10},
        ShadowCase{"turned", {0, 0, 0.7, 0, scene_z_minus_10, 0}, false, 20, 5},
        ShadowCase{"one_foot_up", {0, 0, 0, 0, scene_z_minus_10, -1}, false, 40, 10},
        ShadowCase{"ten_feet_up", {0, 0, 0, 0, scene_z_minus_10, -10}, true, 250, 20},
        ShadowCase{
            "ten_feet_up_aside", {0, 0, 0, scene_x_10, scene_z_minus_20, -10}, true, 20, 10}),
    [](const auto& test) { return std::string(test.param.name); });

// --- Lights and projection --------------------------------------------------

// The lights are set before the camera, so they are taken in the model-view
// frame the previous frame left: the identity after a reshape, then the
// previous frame's camera.
TEST_F(SceneTest, LightsAreTakenInThePreviousFramesView) {
  const RenderPose first{}, second{0, 0, 0, 4, -3, -2};
  render(first, nullptr, 1);
  GLfloat p0[4], p1[4];
  glGetLightfv(GL_LIGHT0, GL_POSITION, p0);
  glGetLightfv(GL_LIGHT1, GL_POSITION, p1);
  EXPECT_FLOAT_EQ(p0[0], 2.0f);
  EXPECT_FLOAT_EQ(p0[1], 100.5f);
  EXPECT_FLOAT_EQ(p0[2], 1.5f);
  EXPECT_FLOAT_EQ(p0[3], 1.0f);
  EXPECT_FLOAT_EQ(p1[0], -2.0f);
  EXPECT_FLOAT_EQ(p1[1], 100.5f);
  EXPECT_FLOAT_EQ(p1[2], 1.0f);
  EXPECT_FLOAT_EQ(p1[3], 0.0f);  // a direction

  // Next frame with another pose: the lights are where the first frame's
  // camera puts them, not the second's.
  draw_scene(second);
  glGetLightfv(GL_LIGHT0, GL_POSITION, p0);
  glGetLightfv(GL_LIGHT1, GL_POSITION, p1);
  const Camera first_view = pilot_camera(first, 250, 250);
  const double* m = first_view.modelview;
  const double light0[4] = {2.0, 100.5, 1.5, 1.0}, light1[3] = {-2.0, 100.5, 1.0};
  for (int r = 0; r < 3; ++r) {
    double e0 = 0, e1 = 0;
    for (int k = 0; k < 4; ++k) e0 += m[k * 4 + r] * light0[k];
    for (int k = 0; k < 3; ++k) e1 += m[k * 4 + r] * light1[k];
    EXPECT_NEAR(p0[r], e0, 1e-3 * std::abs(e0) + 1e-3) << "light 0, row " << r;
    EXPECT_NEAR(p1[r], e1, 1e-3 * std::abs(e1) + 1e-3) << "light 1, row " << r;
  }
}

// A zero width or height is taken as 1: a finite projection, never a division
// by zero, and a one-pixel viewport.
TEST_F(SceneTest, ReshapeGuardsAgainstZeroSizes) {
  struct Case {
    int width, height, viewport_width, viewport_height;
  };
  for (const Case& c :
       {Case{250, 0, 250, 1}, Case{0, 250, 1, 250}, Case{0, 0, 1, 1}, Case{400, 200, 400, 200}}) {
    glMatrixMode(GL_PROJECTION);  // on_reshape must leave the model-view current
    on_reshape(c.width, c.height);
    GLint viewport[4], mode;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(viewport[2], c.viewport_width);
    EXPECT_EQ(viewport[3], c.viewport_height);
    EXPECT_EQ(mode, GL_MODELVIEW);

    double projection[16], modelview[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    const Camera expected = pilot_camera({}, c.viewport_width, c.viewport_height);
    for (int i = 0; i < 16; ++i) {
      EXPECT_TRUE(std::isfinite(projection[i]));
      EXPECT_NEAR(projection[i], expected.projection[i], 1e-6 * std::abs(expected.projection[i]))
          << c.width << " x " << c.height << ", element " << i;
      EXPECT_EQ(modelview[i], i % 5 == 0 ? 1.0 : 0.0);
    }
  }
}

// A resized window keeps the helicopter in its centre with the 45 degree
// vertical field of view and undistorted proportions.
TEST_F(SceneTest, ResizedWindowKeepsTheSceneCentred) {
  for (auto [width, height] : {std::pair{400, 200}, std::pair{160, 300}}) {
    use_window(width, height);
    const RenderPose pose{};
    const Frame f = render(pose);
    save(f, "resized_" + std::to_string(width) + "x" + std::to_string(height));
    const Camera cam = pilot_camera(pose, width, height);

    const ShadeCount nose = count_shade(f, Shade::nose, {outline(cam, pose, nose_points())}, 1.5);
    EXPECT_EQ(nose.outside, 0) << width << " x " << height;
    EXPECT_GE(nose.inside, 30) << width << " x " << height;
    const ShadeCount ring =
        count_shade(f, Shade::rotor,
                    {outline(cam, pose, ring_points()), outline(cam, pose, fan_points())}, 1.5);
    EXPECT_EQ(ring.outside, 0) << width << " x " << height;

    // The rear face, and so the model origin, at the window's centre.
    const ShadeCount face = rear_face_at_centre(f, cam, scene_position(pose));
    EXPECT_GE(face.inside, 10) << width << " x " << height;
    EXPECT_EQ(face.outside, 0) << width << " x " << height;

    // The viewport fills the window: sky in the top corners, ground below.
    EXPECT_EQ(shade_at(f, 0, height - 1), Shade::sky);
    EXPECT_EQ(shade_at(f, width - 1, height - 1), Shade::sky);
    EXPECT_EQ(shade_at(f, 0, 0), Shade::ground);
    EXPECT_EQ(shade_at(f, width - 1, 0), Shade::ground);
  }
  use_window(250, 250);
}

}  // namespace
}  // namespace rcheli::test
