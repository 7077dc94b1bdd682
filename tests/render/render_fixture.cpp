/*
 * Opens one GLUT window for the whole test process, draws the renderer's frames in it and reads
 * them back as pixels. Beside that it works out with its own matrices where points of the model
 * should fall on the screen. A test joins the two: projected points become an Outline, the frame's
 * pixels are sorted into shades by colour, and count_shade tells how many lie within the outline
 * and how many stray. use_window must come first, because the rendering and the camera matrices
 * both need a current OpenGL context.
 */
#include "render_fixture.h"

#include <GL/freeglut.h>
#include <GL/glu.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "link/safe_files.h"
#include "model/main_rotor.h"
#include "render/free_scene.h"
#include "render/scene.h"

namespace rcheli::test {
namespace {

constexpr double feet = 1.458151064450277;  // scene units per foot
const Vec3 eye{-4.0, 3.0, 2.0};

// Lives as long as the process, since glutInit may run only once; later calls of use_window just
// resize.
bool window_open = false;

// freeglut refuses to run its event loop for a window without a display callback; the tests draw
// explicitly, so this one stays empty.
void no_display() {}

void pump_events() {
  for (int i = 0; i < 5; ++i) glutMainLoopEvent();
}

// Matrices from GLU on a scratch stack, so that the prediction uses the same
// camera definitions as the renderer but none of its state.
void look_at(Vec3 target, double* out) {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  gluLookAt(eye.x, eye.y, eye.z, target.x, target.y, target.z, 0.0, 1.0, 0.0);
  glGetDoublev(GL_MODELVIEW_MATRIX, out);
  glPopMatrix();
}

// Ends in model-view mode, whatever mode was current before, so that later matrix calls do not
// land on the projection.
void perspective(double fovy, double aspect, double* out) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluPerspective(fovy, aspect, 1.0, 100.0);
  glGetDoublev(GL_PROJECTION_MATRIX, out);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

// out = a * b, column-major 4 x 4.
void multiply(const double* a, const double* b, double* out) {
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      double sum = 0.0;
      // Row r of column c sits at index c * 4 + r, so the x translation out[12] is a[0]*b[12] +
      // a[4]*b[13] + a[8]*b[14] + a[12]*b[15].
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = sum;
    }
  }
}

// Inverse of a rigid transform (rotation and translation).
void rigid_inverse(const double* m, double* out) {
  // The transpose undoes a rotation only while the matrix holds no scale or shear. The translation
  // is then turned back and negated: with no rotation, (0, 0, -5) becomes (0, 0, 5).
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) out[c * 4 + r] = m[r * 4 + c];
    out[c * 4 + 3] = 0.0;
  }
  for (int r = 0; r < 3; ++r) {
    out[12 + r] = -(m[r * 4 + 0] * m[12] + m[r * 4 + 1] * m[13] + m[r * 4 + 2] * m[14]);
  }
  out[15] = 1.0;
}

// Positive when o, a, b turn counter-clockwise, zero when they lie on one line: (0,0), (1,0),
// (0,1) gives 1.
double cross(Vec2 o, Vec2 a, Vec2 b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

double segment_distance(Vec2 p, Vec2 a, Vec2 b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // Clamping keeps the nearest point on the segment. For p (5,4) and a segment from (0,0) to
  // (2,0), t is 2.5, cut to 1, and the distance is 5. A segment of zero length counts as the point
  // a.
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

}  // namespace

Vec3 Camera::window(Vec3 s) const {
  Vec3 w{};
  gluProject(s.x, s.y, s.z, modelview, projection, viewport, &w.x, &w.y, &w.z);
  return w;
}

Vec3 Camera::unproject(double wx, double wy, double depth) const {
  Vec3 s{};
  gluUnProject(wx, wy, depth, modelview, projection, viewport, &s.x, &s.y, &s.z);
  return s;
}

Vec3 Camera::on_plane(double wx, double wy, double height) const {
  // The pixel's line of sight runs from the near plane (depth 0) to the far plane (depth 1) and
  // must not be level, or the division below has no answer. With a.y = 3, b.y = -7 and height 0, t
  // is 0.3.
  const Vec3 a = unproject(wx, wy, 0.0), b = unproject(wx, wy, 1.0);
  const double t = (height - a.y) / (b.y - a.y);
  return {a.x + t * (b.x - a.x), height, a.z + t * (b.z - a.z)};
}

Vec3 scene_position(const RenderPose& pose) {
  // The pose's z points down, hence the minus: z = -5 puts the model at 5 * 1.458 + 0.4, about
  // 7.69 units up.
  return {feet * pose.x, -feet * pose.z + 0.4, feet * pose.y - 4.0};
}

// The order of the turns matters. With pitch and heading both at 90 degrees the nose (1,0,0)
// pitches to (0,1,0) and the heading leaves it there; heading first would end at (0,0,1).
Vec3 model_to_scene(const RenderPose& pose, Vec3 m) {
  // Roll about the nose axis: +y turns toward +z.
  const double cf = std::cos(pose.phi), sf = std::sin(pose.phi);
  Vec3 r{m.x, m.y * cf - m.z * sf, m.y * sf + m.z * cf};
  // Pitch about the right axis: +x turns toward +y.
  const double ct = std::cos(pose.theta), st = std::sin(pose.theta);
  r = {r.x * ct - r.y * st, r.x * st + r.y * ct, r.z};
  // Heading about the vertical: +x turns toward +z.
  const double cp = std::cos(pose.psi), sp = std::sin(pose.psi);
  r = {r.x * cp - r.z * sp, r.y, r.x * sp + r.z * cp};
  const Vec3 o = scene_position(pose);
  return {o.x + r.x, o.y + r.y, o.z + r.z};
}

Camera pilot_camera(const RenderPose& pose, int width, int height) {
  Camera c{};
  look_at(scene_position(pose), c.modelview);
  perspective(45.0, double(std::max(width, 1)) / std::max(height, 1), c.projection);
  c.viewport[2] = width;
  c.viewport[3] = height;
  return c;
}

Camera eye_camera(Vec3 target, double fovy_degrees, int width, int height) {
  Camera c{};
  look_at(target, c.modelview);
  perspective(fovy_degrees, double(width) / height, c.projection);
  c.viewport[2] = width;
  c.viewport[3] = height;
  return c;
}

void use_window(int width, int height) {
  if (!window_open) {
    int argc = 1;
    char name[] = "rcheli_render_test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    glutInitWindowSize(250, 250);
    glutInitWindowPosition(100, 100);
    glutCreateWindow(name);
    glutDisplayFunc(no_display);
    set_fixed_rendering_state();
    pump_events();
    window_open = true;
  }
  // A resize is only a request to the window system, so the size is polled, with a pause of a
  // millisecond each round, and a size never reached ends in an exception.
  if (glutGet(GLUT_WINDOW_WIDTH) != width || glutGet(GLUT_WINDOW_HEIGHT) != height) {
    glutReshapeWindow(width, height);
    for (int i = 0;
         i < 200 && (glutGet(GLUT_WINDOW_WIDTH) != width || glutGet(GLUT_WINDOW_HEIGHT) != height);
         ++i) {
      pump_events();
      usleep(1000);
    }
    // Mesa takes the drawable's new size at the next swap.
    glutSwapBuffers();
    pump_events();
  }
  if (glutGet(GLUT_WINDOW_WIDTH) != width || glutGet(GLUT_WINDOW_HEIGHT) != height) {
    throw std::runtime_error("the window did not take the requested size");
  }
  glReadBuffer(GL_BACK);
}

Frame render(const RenderPose& pose, const Camera* lens, int frames) {
  const int width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
  on_reshape(width, height);
  if (lens) {
    // projection = lens · inverse(pilot's view), so that the frame is seen
    // through the lens while the model-view (and so the lighting) stays the
    // renderer's own.
    double pilot[16], inverse[16], lens_total[16], projection[16];
    look_at(scene_position(pose), pilot);
    rigid_inverse(pilot, inverse);
    // The renderer's model-view begins with the pilot's view, which the inverse cancels, leaving
    // the lens's own view. This holds only while draw_scene leaves the projection alone.
    multiply(lens->projection, lens->modelview, lens_total);
    multiply(lens_total, inverse, projection);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
  }
  for (int i = 0; i < frames; ++i) draw_scene(pose);
  return read_frame(width, height, true);
}

Frame render_free(const RenderPose& pose, const ViewOptions& view, const FieldView& field) {
  const int width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
  on_reshape(width, height);
  draw_free_scene(pose, view, field);
  return read_frame(width, height);
}

FieldView flight_field(const PilotSpot& pilot) {
  MainRotor rotor{};
  main_rotor_set_defaults(&rotor);
  FieldView field;
  field.pilot = pilot;
  field.rotor_radius = rotor.radius;
  return field;
}

void save(const Frame& frame, const std::string& name) {
  std::string error;
  if (!replace_file(
          name + ".png", [&frame](std::FILE* out) { return write_png(out, frame); }, &error)) {
    throw std::runtime_error("cannot write " + error);
  }
}

// The order of the tests decides dark pixels: (1, 0, 0) would pass as nose, boom and rotor,
// because near allows a difference of 1, and nose comes first. Lit parts are told by the ratio of
// their channels, as lighting changes their brightness.
Shade shade_at(const Frame& frame, int x, int y) {
  if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return Shade::other;
  const std::uint8_t* p = frame.pixel(x, y);
  const int r = p[0], g = p[1], b = p[2];
  auto near = [](int value, int expected) { return std::abs(value - expected) <= 1; };
  if (near(r, 125) && near(g, 158) && near(b, 191)) return Shade::sky;  // (0.49, 0.62, 0.75)
  if (r == 0 && g == 0 && b == 0) return Shade::black;
  if (r == 0 && g == 0 && b == 255) return Shade::blue;
  if (near(r, 102) && near(g, 179) && near(b, 51)) return Shade::mast;  // (0.4, 0.7, 0.2)
  if (r > 0 && g == 0 && b == 0) return Shade::nose;
  if (r > 0 && near(r, g) && b == 0) return Shade::boom;
  if (r > 0 && near(r, g) && near(g, b)) return Shade::rotor;
  // Ground material (0.02, 0.3, 0.1): green well above blue, blue above red.
  if (g > 2 * b && b > r) return Shade::ground;
  return Shade::other;
}

const char* shade_name(Shade shade) {
  switch (shade) {
    case Shade::sky:
      return "sky";
    case Shade::ground:
      return "ground";
    case Shade::black:
      return "black";
    case Shade::nose:
      return "nose";
    case Shade::boom:
      return "boom";
    case Shade::rotor:
      return "rotor";
    case Shade::mast:
      return "mast";
    case Shade::blue:
      return "blue";
    case Shade::other:
      return "other";
  }
  return "?";
}

bool shade_near(const Frame& frame, Vec2 p, Shade shade) {
  // floor, unlike a bare cast, sends -0.3 to pixel -1 rather than 0. Neighbours off the frame read
  // as Shade::other.
  const int cx = static_cast<int>(std::floor(p.x)), cy = static_cast<int>(std::floor(p.y));
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (shade_at(frame, cx + dx, cy + dy) == shade) return true;
    }
  }
  return false;
}

Outline::Outline(std::vector<Vec2> points) {
  if (points.empty()) return;
  // Andrew's monotone chain.
  std::sort(points.begin(), points.end(),
            [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // Room for both chains, as each point is pushed at most once in each.
  std::vector<Vec2> hull(2 * points.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  // The upper chain runs back from the last but one point; t stops it from popping the finished
  // lower chain.
  for (std::size_t i = points.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  // The upper chain ends on the starting point again, so that repeat is dropped; a single point is
  // kept.
  hull.resize(k > 1 ? k - 1 : k);
  hull_ = std::move(hull);
}

double Outline::distance(Vec2 p) const {
  if (hull_.empty()) return INFINITY;
  if (hull_.size() == 1) return std::hypot(p.x - hull_[0].x, p.y - hull_[0].y);
  // The hull runs counter-clockwise, so a point to the right of one edge is outside. One or two
  // vertices enclose nothing and give only a distance.
  bool inside = hull_.size() >= 3;
  double nearest = INFINITY;
  for (std::size_t i = 0; i < hull_.size(); ++i) {
    const Vec2 a = hull_[i], b = hull_[(i + 1) % hull_.size()];
    if (cross(a, b, p) < 0) inside = false;
    nearest = std::min(nearest, segment_distance(p, a, b));
  }
  return inside ? 0.0 : nearest;
}

ShadeCount count_shade(const Frame& frame, Shade shade, const std::vector<Outline>& outlines,
                       double margin) {
  ShadeCount count;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (shade_at(frame, x, y) != shade) continue;
      // Measured from the pixel's centre, with the margin in pixels. A pixel near several outlines
      // counts once, and without outlines each match is outside.
      const bool near = std::any_of(outlines.begin(), outlines.end(), [&](const Outline& o) {
        return o.distance({x + 0.5, y + 0.5}) <= margin;
      });
      if (near) {
        ++count.inside;
      } else {
        ++count.outside;
      }
    }
  }
  return count;
}

}  // namespace rcheli::test
