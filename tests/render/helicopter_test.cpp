#include "render/helicopter.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "render_fixture.h"

// The two drawing routines on their own, in the model frame, through
// orthographic views set by the tests: OpenGL's feedback mode for what they
// emit, and read-back pixels for what covers the screen.

namespace rcheli::test {
namespace {

using Rgb = std::tuple<int, int, int>;  // colour in hundredths

struct Primitive {
  bool line;
  std::vector<GLfloat> xyz;  // window coordinates, three per vertex
  Rgb colour;                // of the first vertex
};

// Only the global ambient light, at full strength: a lit surface shows its
// material colour as it stands.
void plain_ambient_lighting() {
  const GLfloat full[4] = {1, 1, 1, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, full);
  glDisable(GL_LIGHT0);
  glDisable(GL_LIGHT1);
}

void orthographic(double left, double right, double bottom, double top) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(left, right, bottom, top, -3, 3);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

template <typename Draw>
std::vector<Primitive> feedback(Draw draw) {
  std::vector<GLfloat> buffer(1 << 16);
  glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  const GLint size = glRenderMode(GL_RENDER);
  EXPECT_GT(size, 0) << "feedback buffer too small";
  std::vector<Primitive> out;
  for (GLint i = 0; i < size;) {
    const auto token = GLenum(buffer[i++]);
    int vertices;
    if (token == GL_POLYGON_TOKEN) {
      vertices = int(buffer[i++]);
    } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      vertices = 2;
    } else {
      ADD_FAILURE() << "unexpected feedback token " << token;
      break;
    }
    Primitive p{token != GL_POLYGON_TOKEN, {}, {}};
    for (int v = 0; v < vertices; ++v, i += 7) {  // x, y, z, r, g, b, a
      p.xyz.insert(p.xyz.end(), &buffer[i], &buffer[i + 3]);
    }
    const GLfloat* c = &buffer[i - 7 * vertices + 3];
    p.colour = {int(std::lround(c[0] * 100)), int(std::lround(c[1] * 100)),
                int(std::lround(c[2] * 100))};
    out.push_back(std::move(p));
  }
  return out;
}

// A polygon of n vertices counts as n - 2 triangles, however the OpenGL
// reports it (Mesa splits polygons into triangles).
int triangles(const Primitive& p) {
  return p.line ? 0 : int(p.xyz.size() / 3) - 2;
}

class HelicopterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_window(250, 250);
    plain_ambient_lighting();
    orthographic(-2, 2, -2, 2);
    // Whatever colour and material were current before must not matter.
    const GLfloat magenta[4] = {1, 0, 1, 1};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, magenta);
    glColor3f(1, 0, 1);
  }
};

// The lit model: dark red nose (8 triangles), black rear face (an octagon),
// olive boom (4 quadrilaterals), grey tail-rotor fan and main-rotor ring
// (26 triangles and 26 quadrilaterals over the 26 angles), then the mast in
// green and six skid lines in blue, drawn unlit.
TEST_F(HelicopterTest, ModelEmitsItsPartsInTheirColours) {
  const auto model = feedback(draw_helicopter);
  std::map<Rgb, int> surface;
  std::vector<Rgb> lines;
  for (const Primitive& p : model) {
    if (p.line) {
      lines.push_back(p.colour);
    } else {
      surface[p.colour] += triangles(p);
    }
  }
  const std::map<Rgb, int> expected = {
      {{40, 0, 0}, 8}, {{0, 0, 0}, 6}, {{40, 40, 0}, 8}, {{40, 40, 40}, 26 + 2 * 26}};
  EXPECT_EQ(surface, expected);
  const std::vector<Rgb> expected_lines = {{40, 70, 20}, {0, 0, 100}, {0, 0, 100}, {0, 0, 100},
                                           {0, 0, 100},  {0, 0, 100}, {0, 0, 100}};
  EXPECT_EQ(lines, expected_lines);

  // State left behind: lighting and normalising on, the rotor material and
  // the boom's shininess current.
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
  GLfloat material[4], shininess;
  glGetMaterialfv(GL_FRONT, GL_AMBIENT, material);
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  EXPECT_FLOAT_EQ(material[0], 0.4f);
  EXPECT_FLOAT_EQ(material[2], 0.4f);
  EXPECT_FLOAT_EQ(shininess, 10.0f);
}

// The shadow emits the same primitives with the same vertices in the same
// order, and every one of them, the lines included, comes out black.
TEST_F(HelicopterTest, ShadowIsTheSameShapesAllBlack) {
  // An oblique view, so that no part is seen edge-on.
  glRotatef(30, 1, 0, 0);
  glRotatef(-40, 0, 1, 0);
  const auto model = feedback(draw_helicopter);
  const auto shadow = feedback(draw_helicopter_shadow);
  ASSERT_EQ(shadow.size(), model.size());
  for (std::size_t i = 0; i < model.size(); ++i) {
    EXPECT_EQ(shadow[i].line, model[i].line) << "primitive " << i;
    EXPECT_EQ(shadow[i].xyz, model[i].xyz) << "primitive " << i;
    EXPECT_EQ(shadow[i].colour, Rgb(0, 0, 0)) << "primitive " << i;
  }
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
}

// The fan and the ring are closed: seen face-on, every point of the disc and
// of the ring shows the rotor, all the way round. Drawn without the depth
// test, so that the fan (drawn after the boom) shows over it where they
// overlap in the plane z = 0.02.
struct DiscCase {
  const char* name;
  bool shadow;
  bool ring;  // the main-rotor ring from above, else the tail-rotor fan from the right
};

void PrintTo(const DiscCase& c, std::ostream* os) {
  *os << c.name;
}

class RotorDiscTest : public HelicopterTest, public ::testing::WithParamInterface<DiscCase> {};

TEST_P(RotorDiscTest, HasNoMissingWedge) {
  const DiscCase& c = GetParam();
  glDisable(GL_DEPTH_TEST);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // The ring: looking down the mast, model x to the right and z down the
  // screen. The fan: looking at the right side, centred on the hub.
  const double half = c.ring ? 1.1 : 0.15;
  const double cx = c.ring ? 0.0 : -1.4;
  orthographic(cx - half, cx + half, -half, half);
  if (c.ring) glRotatef(90, 1, 0, 0);
  (c.shadow ? draw_helicopter_shadow : draw_helicopter)();
  const Frame f = read_frame(250, 250);
  save(f, std::string("rotor_") + c.name);
  glEnable(GL_DEPTH_TEST);
  glClearColor(0.49f, 0.62f, 0.75f, 0.0f);

  const double scale = 250 / (2 * half);  // pixels per unit
  const std::vector<double> radii =
      c.ring ? std::vector<double>{0.91, 0.95, 0.98} : std::vector<double>{0.03, 0.06, 0.09, 0.115};
  const int expected = c.shadow ? 0 : 102;  // black, or the grey 0.4
  int missing = 0;
  for (double r : radii) {
    for (int i = 0; i < 720; ++i) {
      const double a = 2 * M_PI * i / 720;
      // Ring point (r sin a, 0.34, r cos a) appears at (x, -z); fan point
      // (-1.4 + r cos a, r sin a, 0.02) at (x, y).
      const double sx = c.ring ? r * std::sin(a) : r * std::cos(a);
      const double sy = c.ring ? -r * std::cos(a) : r * std::sin(a);
      const int px = int(std::floor(125 + sx * scale)), py = int(std::floor(125 + sy * scale));
      const std::uint8_t* p = f.pixel(px, py);
      if (p[0] != expected || p[1] != expected || p[2] != expected) {
        ++missing;
        if (missing < 5) ADD_FAILURE() << "no rotor at radius " << r << ", angle " << a;
      }
    }
  }
  EXPECT_EQ(missing, 0);
}

INSTANTIATE_TEST_SUITE_P(Parts, RotorDiscTest,
                         ::testing::Values(DiscCase{"ring", false, true},
                                           DiscCase{"fan", false, false},
                                           DiscCase{"ring_shadow", true, true},
                                           DiscCase{"fan_shadow", true, false}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace rcheli::test
