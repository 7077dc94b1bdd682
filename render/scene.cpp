#include "render/scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "model/angles.h"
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

// Flattens the scene onto the ground: y becomes 0, x, z and w are kept.
// Column-major.
constexpr GLfloat shadow_matrix[16] = {
    1, 0, 0, 0,  //
    0, 0, 0, 0,  //
    0, 0, 1, 0,  //
    0, 0, 0, 1,  //
};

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

GLfloat degrees(float angle) {
  return static_cast<GLfloat>(rad_to_deg(angle));
}

// Places the model frame at the helicopter: heading, then pitch, then roll.
void place_helicopter(float sx, float sy, float sz, float phi, float theta, float psi) {
  glTranslatef(sx, sy, sz);
  glRotatef(degrees(psi), 0.0f, -1.0f, 0.0f);
  glRotatef(degrees(theta), 0.0f, 0.0f, 1.0f);
  glRotatef(degrees(phi), 1.0f, 0.0f, 0.0f);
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

// Distance from the pilot's eye to the helicopter's origin, scene units.
double eye_distance(const ScenePose& p) {
  return std::hypot(p.sx - eye_x, p.sy - eye_y, p.sz - eye_z);
}

// Free views reach past the ground square's farthest corner from the eye
// (about 146 units, plus height).
constexpr double whole_ground_far = 400.0;
constexpr double plain_far = 100.0;

void set_perspective(double fovy_degrees, double aspect, double far) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(fovy_degrees, aspect, 1.0, far);
  glMatrixMode(GL_MODELVIEW);
}

// The 45 degree field of view narrowed by a zoom factor.
double zoomed_fovy(double zoom) {
  return 2.0 * rad_to_deg(std::atan(std::tan(deg_to_rad(22.5)) / zoom));
}

// Field of view that holds a sphere of kInsetRadius about the helicopter.
double inset_fovy(double distance) {
  const double half = std::atan2(kInsetRadius, distance);
  return std::min(2.0 * rad_to_deg(half), 100.0);
}

// The helicopter's nose as a dot of fixed size on screen, drawn last and
// without the depth test so that no part of the model hides it.
void draw_nose_marker(const ScenePose& p, float size) {
  glPushMatrix();
  place_helicopter(p.sx, p.sy, p.sz, p.phi, p.theta, p.psi);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glPointSize(size);
  glColor3fv(kNoseMarkerColour);
  glBegin(GL_POINTS);
  glVertex3f(0.6f, -0.1f, 0.0f);  // the cabin's apex
  glEnd();
  glPointSize(1.0f);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glPopMatrix();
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
  glMultMatrixf(shadow_matrix);
  place_helicopter(sx, sy, sz, phi, theta, psi);
  glPolygonOffset(shadow_offset_factor, shadow_offset_units);
  glEnable(GL_POLYGON_OFFSET_FILL);
  draw_helicopter_shadow();
  glDisable(GL_POLYGON_OFFSET_FILL);
  glPopMatrix();
}

// A white frame around the inset, in window pixels.
void draw_inset_frame(const Viewport& inset, int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glColor3f(1.0f, 1.0f, 1.0f);
  const auto left = static_cast<GLfloat>(inset.x) - 0.5f;
  const auto bottom = static_cast<GLfloat>(inset.y) - 0.5f;
  const auto right = static_cast<GLfloat>(inset.x + inset.width) + 0.5f;
  const auto top = static_cast<GLfloat>(inset.y + inset.height) + 0.5f;
  glBegin(GL_LINE_LOOP);
  glVertex2f(left, bottom);
  glVertex2f(right, bottom);
  glVertex2f(right, top);
  glVertex2f(left, top);
  glEnd();
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glPopMatrix();
}

// The free view under the camera already set: the zoomed pilot's view, the
// nose marker and the inset. Leaves the plain projection and the full
// viewport, as a reshape does, so that the exact view can follow.
void draw_free_view(const RenderPose& pose, const ScenePose& p, const ViewOptions& view) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int width = viewport[2], height = viewport[3];
  const double aspect = static_cast<double>(width) / height;
  const double far = view.whole_ground ? whole_ground_far : plain_far;
  const float marker = nose_marker_size(height);

  set_perspective(zoomed_fovy(effective_zoom(view, pose)), aspect, far);
  draw_world(p);
  if (view.nose_marker) draw_nose_marker(p, marker);

  if (view.inset) {
    const Viewport inset = inset_viewport(width, height);
    glViewport(inset.x, inset.y, inset.width, inset.height);
    glScissor(inset.x, inset.y, inset.width, inset.height);
    glEnable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    set_perspective(inset_fovy(eye_distance(p)), 1.0, far);
    draw_world(p);
    if (view.nose_marker) draw_nose_marker(p, marker);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    draw_inset_frame(inset, width, height);
  }
  set_perspective(45.0, aspect, plain_far);
}

}  // namespace

void set_fixed_rendering_state() {
  glShadeModel(GL_FLAT);
  glClearColor(sky[0], sky[1], sky[2], sky[3]);
  glClearDepth(1.0);
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_DEPTH_TEST);
}

double effective_zoom(const ViewOptions& view, const RenderPose& pose) {
  const double zoom = std::clamp(view.zoom, kZoomMin, kZoomMax);
  if (!view.auto_zoom) return zoom;
  // The rotor's 2 units subtend 2 / d of the view's 2 tan(22.5 deg) / zoom
  // of the height.
  const double needed = kAutoZoomHeightFraction * 2.0 * std::tan(deg_to_rad(22.5)) *
                        eye_distance(scene_pose(pose)) / 2.0;
  return std::clamp(std::max(zoom, needed), kZoomMin, kAutoZoomMax);
}

void draw_scene(const RenderPose& pose, const ViewOptions& view) {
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

  if (view == ViewOptions{}) {
    draw_world(p);
  } else {
    draw_free_view(pose, p, view);
  }
}

void on_reshape(int width, int height) {
  if (height == 0) height = 1;
  if (width == 0) width = 1;
  glViewport(0, 0, width, height);
  set_perspective(45.0, static_cast<double>(width) / height, plain_far);
  glLoadIdentity();
}

}  // namespace rcheli
