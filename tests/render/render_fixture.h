// Shared support for the renderer's tests: the one GLUT window of the test
// process, frames rendered into it and read back, and screen positions
// predicted from the camera with GLU, independently of the code under test.
#pragma once

#include <string>
#include <vector>

#include "render/capture.h"
#include "render/field.h"
#include "render/view.h"
#include "sim/pose.h"

namespace rcheli::test {

struct Vec3 {
  double x, y, z;
};
struct Vec2 {
  double x, y;
};

// The matrices and viewport one frame is drawn with (column-major).
struct Camera {
  double modelview[16];
  double projection[16];
  int viewport[4];

  Vec3 window(Vec3 scene) const;  // window x, y (pixel centres at +0.5) and depth
  Vec3 unproject(double wx, double wy, double depth) const;
  // Where the ray through window point (wx, wy) meets the plane y = height.
  Vec3 on_plane(double wx, double wy, double height) const;
};

// Scene position of the helicopter's model origin for a pose.
Vec3 scene_position(const RenderPose& pose);
// A point of the model frame (x nose, y mast, z right) placed by the pose:
// heading about the vertical (nose toward +z for positive psi), then pitch
// (nose up for positive theta), then roll (right side down for positive phi).
Vec3 model_to_scene(const RenderPose& pose, Vec3 model);

// The pilot's view: eye (-4, 3, 2) looking at the helicopter, 45 degrees.
Camera pilot_camera(const RenderPose& pose, int width, int height);
// A test lens at the same eye aimed at `target`: frames drawn through it
// show the scene from a fixed direction whatever the pose.
Camera eye_camera(Vec3 target, double fovy_degrees, int width, int height);

// Opens the 250 x 250 window the first time; later calls resize it.
void use_window(int width, int height);

// Reshapes, draws `frames` frames (the first after a reshape
// takes its lights in the identity frame; later ones are the steady state)
// and reads back colour and depth. With a lens, the projection is replaced so
// that the frame is seen through it.
Frame render(const RenderPose& pose, const Camera* lens = nullptr, int frames = 2);
// The free view of a pose: one frame (it leaves no state behind to steady).
Frame render_free(const RenderPose& pose, const ViewOptions& view, const FieldView& field);
// The field as free flight draws it: seen from `pilot`, with the flown
// model's rotor radius, every part drawn.
FieldView flight_field(const PilotSpot& pilot = {});

// Saves a frame as NAME.png in the working directory (the build tree).
void save(const Frame& frame, const std::string& name);

// Pixel colour classes of the scene.
enum class Shade { sky, ground, black, nose, boom, rotor, mast, blue, other };
Shade shade_at(const Frame& frame, int x, int y);
const char* shade_name(Shade shade);

// Whether some pixel of the 3 x 3 block around window point p has the shade.
bool shade_near(const Frame& frame, Vec2 p, Shade shade);

// Convex outline of projected points, for "all pixels of this part lie within
// the predicted outline" checks.
class Outline {
 public:
  explicit Outline(std::vector<Vec2> points);
  // Distance of p outside the outline (0 inside).
  double distance(Vec2 p) const;

 private:
  std::vector<Vec2> hull_;
};

struct ShadeCount {
  int inside = 0;   // pixels of the shade within margin of the outline
  int outside = 0;  // pixels of the shade farther away
};
// Counts the frame's pixels of a shade by whether they lie within `margin`
// pixels of any of the outlines.
ShadeCount count_shade(const Frame& frame, Shade shade, const std::vector<Outline>& outlines,
                       double margin);

}  // namespace rcheli::test
