#include "render/scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "render/helicopter.h"
#include "sim/pose.h"

namespace rcheli {
namespace {

constexpr GLfloat sky[4] = {0.49f, 0.62f, 0.75f, 0.0f};  // light greyish blue

constexpr GLfloat model_ambient[4] = {0.7f, 0.7f, 0.7f, 1.0f};
constexpr GLfloat no_ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr GLfloat red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
constexpr GLfloat light0_position[4] = {2.0f, 100.5f, 1.5f, 1.0f};   // point light
constexpr GLfloat light1_position[4] = {-2.0f, 100.5f, 1.0f, 0.0f};  // directional

constexpr GLfloat ground_material[4] = {0.02f, 0.3f, 0.1f, 1.0f};

// The shadow lies in the ground plane, and GL_LEQUAL alone does not let it win
// over the coplanar ground: the two surfaces' depths are interpolated from
// different vertices and round differently (on Mesa the ground wins almost
// everywhere). The shadow's filled polygons are therefore pulled toward the
// viewer by a hundredth of the ground's depth change per pixel, plus one
// depth step: some twenty times the rounding seen on Mesa, yet well below the
// depth gap of the grid lines 0.01 above the ground (about 0.4 of the change
// per pixel under the helicopter at rest, 0.03 at the far plane), so the grid
// stays on top of the shadow.
constexpr GLfloat shadow_offset_factor = -0.01f;
constexpr GLfloat shadow_offset_units = -1.0f;

void set_lights() {
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, model_ambient);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);

  glEnable(GL_LIGHT0);
  glLightfv(GL_LIGHT0, GL_AMBIENT, no_ambient);
  glLightfv(GL_LIGHT0, GL_POSITION, light0_position);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_SPECULAR, red);

  glEnable(GL_LIGHT1);
  glLightfv(GL_LIGHT1, GL_AMBIENT, no_ambient);
  glLightfv(GL_LIGHT1, GL_POSITION, light1_position);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT1, GL_SPECULAR, red);
}

// The pilot's eye, scene units.
constexpr double eye_x = -4.0, eye_y = 3.0, eye_z = 2.0;

// The pose as drawn: scene position and angles, each in single precision.
struct ScenePose {
  float sx, sy, sz, phi, theta, psi;
};

ScenePose scene_pose(const RenderPose& pose) {
  // Earth axes (ft, z down) to scene (y up, the earth origin at (0, 0.4, -4)).
  return {static_cast<float>(scene_units_per_foot * pose.x),
          static_cast<float>(-scene_units_per_foot * pose.z + 0.4),
          static_cast<float>(scene_units_per_foot * pose.y - 4.0),
          static_cast<float>(pose.phi),
          static_cast<float>(pose.theta),
          static_cast<float>(pose.psi)};
}

constexpr double plain_far = 100.0;

void set_perspective(double fovy_degrees, double aspect, double far) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(fovy_degrees, aspect, 1.0, far);
  glMatrixMode(GL_MODELVIEW);
}

// Pole, ground, grid, helicopter and shadow under the current camera.
void draw_world(const ScenePose& p) {
  const float sx = p.sx, sy = p.sy, sz = p.sz, phi = p.phi, theta = p.theta, psi = p.psi;

  // Pole at the earth origin.
  glDisable(GL_LIGHTING);
  glColor3f(0.0f, 0.0f, 1.0f);
  glBegin(GL_LINES);
  glVertex3f(0.0f, 0.0f, -4.0f);
  glVertex3f(0.0f, 3.0f, -4.0f);
  glEnd();

  // Ground square, 200 units on a side.
  glEnable(GL_LIGHTING);
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, ground_material);
  glBegin(GL_POLYGON);
  glNormal3f(0.0f, 1.0f, 0.0f);
  glVertex3f(100.0f, 0.0f, -100.0f);
  glVertex3f(-100.0f, 0.0f, -100.0f);
  glVertex3f(-100.0f, 0.0f, 100.0f);
  glVertex3f(100.0f, 0.0f, 100.0f);
  glEnd();

  // Grid every 10 units, just above the ground so it stays visible.
  glDisable(GL_LIGHTING);
  for (int i = -100; i <= 100; i += 10) {
    const auto f = static_cast<GLfloat>(i);
    glColor3f(0.0f, 0.0f, 0.0f);
    glBegin(GL_LINES);
    glVertex3f(f, 0.01f, -100.0f);
    glVertex3f(f, 0.01f, 100.0f);
    glVertex3f(-100.0f, 0.01f, f);
    glVertex3f(100.0f, 0.01f, f);
    glEnd();
  }

  glPushMatrix();
  place_helicopter(sx, sy, sz, phi, theta, psi);
  draw_helicopter();
  glPopMatrix();

  // Shadow: the same model flattened straight down onto the ground.
  glPushMatrix();
  glMultMatrixf(kShadowMatrix);
  place_helicopter(sx, sy, sz, phi, theta, psi);
  glPolygonOffset(shadow_offset_factor, shadow_offset_units);
  glEnable(GL_POLYGON_OFFSET_FILL);
  draw_helicopter_shadow();
  glDisable(GL_POLYGON_OFFSET_FILL);
  glPopMatrix();
}

}  // namespace

void set_fixed_rendering_state() {
  glShadeModel(GL_FLAT);
  glClearColor(sky[0], sky[1], sky[2], sky[3]);
  glClearDepth(1.0);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
}

void draw_scene(const RenderPose& pose) {
  // Before the camera: the light positions are taken in the model-view frame
  // the previous frame left current (its camera; the identity after a
  // reshape).
  set_lights();

  const ScenePose p = scene_pose(pose);

  // The camera stays on the ground and turns to keep the helicopter centred.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  gluLookAt(eye_x, eye_y, eye_z, p.sx, p.sy, p.sz, 0.0, 1.0, 0.0);
  glEnable(GL_NORMALIZE);
  draw_world(p);
}

void on_reshape(int width, int height) {
  if (height == 0) height = 1;
  if (width == 0) width = 1;
  glViewport(0, 0, width, height);
  set_perspective(45.0, static_cast<double>(width) / height, plain_far);
  glLoadIdentity();
}

}  // namespace rcheli
