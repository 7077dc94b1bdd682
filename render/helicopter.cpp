#include "render/helicopter.h"

#include <GL/gl.h>

#include <cmath>

#include "model/angles.h"

namespace rcheli {
namespace {

struct Materials {
  GLfloat nose[4];
  GLfloat rear_face[4];
  GLfloat boom[4];
  GLfloat rotors[4];
  bool unlit_lines;  // switch lighting off for the mast and skids
};

constexpr Materials lit_materials = {
    {0.4f, 0.0f, 0.0f, 1.0f},  // nose: dark red
    {0.0f, 0.0f, 0.0f, 1.0f},  // rear face: black
    {0.4f, 0.4f, 0.0f, 1.0f},  // tail boom: olive
    {0.4f, 0.4f, 0.4f, 1.0f},  // rotors: grey
    true,
};

constexpr Materials shadow_materials = {
    {0.0f, 0.0f, 0.0f, 1.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},
    {0.0f, 0.0f, 0.0f, 1.0f},
    false,
};

// Rear-face octagon O1..O8 in the plane x = 0, as (y, z).
constexpr GLfloat octagon[8][2] = {
    {0.2f, 0.1f},   {0.1f, 0.2f},   {-0.1f, 0.2f}, {-0.2f, 0.1f},
    {-0.2f, -0.1f}, {-0.1f, -0.2f}, {0.1f, -0.2f}, {0.2f, -0.1f},
};
constexpr GLfloat apex[3] = {0.6f, -0.1f, 0.0f};  // nose tip

// Normal of nose triangle k (Ok, Ok+1, apex); not unit length.
constexpr GLfloat nose_normals[8][3] = {
    {0.0f, 1.0f, 1.0f},   {0.0f, 0.0f, 1.0f},  {0.0f, -0.5f, 0.5f}, {0.0f, -1.0f, 0.0f},
    {0.0f, -0.5f, -0.5f}, {0.0f, 0.0f, -1.0f}, {0.0f, 0.5f, -0.5f}, {0.0f, 1.0f, 0.0f},
};

struct BoomFace {
  GLfloat normal[3];
  GLfloat corners[4][3];
};

// Tail boom: 1.4 long behind the rear face, half-width 0.02, no end caps.
constexpr BoomFace boom_faces[4] = {
    {{0, 0, 1},
     {{0, 0.02f, 0.02f}, {-1.4f, 0.02f, 0.02f}, {-1.4f, -0.02f, 0.02f}, {0, -0.02f, 0.02f}}},
    {{0, 0, -1},
     {{0, 0.02f, -0.02f}, {-1.4f, 0.02f, -0.02f}, {-1.4f, -0.02f, -0.02f}, {0, -0.02f, -0.02f}}},
    {{0, 1, 0},
     {{0, 0.02f, 0.02f}, {-1.4f, 0.02f, 0.02f}, {-1.4f, 0.02f, -0.02f}, {0, 0.02f, -0.02f}}},
    {{0, -1, 0},
     {{0, -0.02f, 0.02f}, {-1.4f, -0.02f, 0.02f}, {-1.4f, -0.02f, -0.02f}, {0, -0.02f, -0.02f}}},
};

// Skid struts and runners: from, to.
constexpr GLfloat skid_lines[6][2][3] = {
    {{0.2f, -0.2f, 0.1f}, {0.2f, -0.3f, 0.2f}},     // front right strut
    {{0.2f, -0.2f, -0.1f}, {0.2f, -0.3f, -0.2f}},   // front left strut
    {{0.0f, -0.2f, 0.1f}, {0.0f, -0.3f, 0.2f}},     // rear right strut
    {{0.0f, -0.2f, -0.1f}, {0.0f, -0.3f, -0.2f}},   // rear left strut
    {{-0.1f, -0.3f, 0.2f}, {0.4f, -0.3f, 0.2f}},    // right skid
    {{-0.1f, -0.3f, -0.2f}, {0.4f, -0.3f, -0.2f}},  // left skid
};

constexpr float tail_rotor_radius = 0.12f;
constexpr float main_rotor_inner = 0.9f;
constexpr float main_rotor_outer = 1.0f;
constexpr float main_rotor_height = 0.34f;  // top of the mast

// Calls visit(a) for the rotor angle sequence: a single-precision angle from
// -pi/12 in steps of pi/12 while it stays at most 2 pi (26 angles). Starting
// one step before 0 makes the first wedge repeat the last, so the fan and the
// ring close whatever rounding does to the final step.
template <typename Visit>
void for_each_rotor_angle(Visit visit) {
  const double step = kPi * 0.08333333333333333;
  for (float a = static_cast<float>(-step); a <= 2 * kPi; a = static_cast<float>(a + step)) {
    visit(a);
  }
}

void emit_helicopter(const Materials& m) {
  glEnable(GL_LIGHTING);
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, m.nose);
  // The normals below are not unit length, and the shadow matrix flattens them.
  glEnable(GL_NORMALIZE);

  // Nose: eight-sided pyramid from the rear-face octagon to the apex.
  glBegin(GL_TRIANGLES);
  for (int k = 0; k < 8; ++k) {
    const int next = (k + 1) % 8;
    glNormal3fv(nose_normals[k]);
    glVertex3f(0.0f, octagon[k][0], octagon[k][1]);
    glVertex3f(0.0f, octagon[next][0], octagon[next][1]);
    glVertex3fv(apex);
  }
  glEnd();

  // Rear face.
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, m.rear_face);
  glMaterialf(GL_FRONT, GL_SHININESS, 100.0f);
  glBegin(GL_POLYGON);
  glNormal3f(-1.0f, 0.0f, 0.0f);
  for (const auto& corner : octagon) glVertex3f(0.0f, corner[0], corner[1]);
  glEnd();

  // Tail boom.
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, m.boom);
  glMaterialf(GL_FRONT, GL_SHININESS, 10.0f);
  for (const auto& face : boom_faces) {
    glBegin(GL_POLYGON);
    glNormal3fv(face.normal);
    for (const auto& corner : face.corners) glVertex3fv(corner);
    glEnd();
  }

  // Tail rotor: a fan of separate triangles about the hub on the boom's right
  // side, in the plane z = 0.02.
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, m.rotors);
  {
    const GLfloat hub[3] = {-1.4f, 0.0f, 0.02f};
    GLfloat previous[3] = {-1.28f, 0.0f, 0.02f};  // rim point at angle 0
    for_each_rotor_angle([&](float a) {
      const GLfloat rim[3] = {static_cast<GLfloat>(-1.4 + tail_rotor_radius * std::cos(double{a})),
                              static_cast<GLfloat>(tail_rotor_radius * std::sin(double{a})), 0.02f};
      glBegin(GL_TRIANGLES);
      glNormal3f(0.0f, 0.0f, 1.0f);
      glVertex3fv(hub);
      glVertex3fv(previous);
      glVertex3fv(rim);
      glEnd();
      for (int i = 0; i < 3; ++i) previous[i] = rim[i];
    });
  }

  // Main rotor: a flat ring of quadrilaterals at the top of the mast.
  {
    float previous = 0.0f;  // the ring starts at angle 0
    for_each_rotor_angle([&](float a) {
      const double s0 = std::sin(double{previous}), c0 = std::cos(double{previous});
      const double s1 = std::sin(double{a}), c1 = std::cos(double{a});
      glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, m.rotors);
      glBegin(GL_POLYGON);
      glNormal3f(0.0f, 1.0f, 0.0f);
      glVertex3f(static_cast<GLfloat>(main_rotor_inner * s0), main_rotor_height,
                 static_cast<GLfloat>(main_rotor_inner * c0));
      glVertex3f(static_cast<GLfloat>(main_rotor_outer * s0), main_rotor_height,
                 static_cast<GLfloat>(main_rotor_outer * c0));
      glVertex3f(static_cast<GLfloat>(main_rotor_outer * s1), main_rotor_height,
                 static_cast<GLfloat>(main_rotor_outer * c1));
      glVertex3f(static_cast<GLfloat>(main_rotor_inner * s1), main_rotor_height,
                 static_cast<GLfloat>(main_rotor_inner * c1));
      glEnd();
      previous = a;
    });
  }

  // Mast and skids: plain coloured lines in the lit model; in the shadow they
  // stay lit, so the black material colours them.
  if (m.unlit_lines) glDisable(GL_LIGHTING);
  glColor3f(0.4f, 0.7f, 0.2f);
  glBegin(GL_LINES);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(0.0f, main_rotor_height, 0.0f);
  glEnd();

  glColor3f(0.0f, 0.0f, 1.0f);
  glBegin(GL_LINES);
  for (const auto& line : skid_lines) {
    glVertex3fv(line[0]);
    glVertex3fv(line[1]);
  }
  glEnd();

  glEnable(GL_LIGHTING);
}

GLfloat degrees(float angle) {
  return static_cast<GLfloat>(rad_to_deg(angle));
}

}  // namespace

void place_helicopter(float sx, float sy, float sz, float phi, float theta, float psi) {
  glTranslatef(sx, sy, sz);
  glRotatef(degrees(psi), 0.0f, -1.0f, 0.0f);
  glRotatef(degrees(theta), 0.0f, 0.0f, 1.0f);
  glRotatef(degrees(phi), 1.0f, 0.0f, 0.0f);
}

void draw_helicopter() {
  emit_helicopter(lit_materials);
}

void draw_helicopter_shadow() {
  emit_helicopter(shadow_materials);
}

}  // namespace rcheli
