#include "render/free_scene.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "model/angles.h"
#include "render/free_helicopter.h"
#include "render/grass.h"
#include "render/helicopter.h"
#include "render/lesson_target.h"
#include "render/windsock.h"

namespace rcheli {
namespace {

// The helicopter's light: the sun, and the sky all round.
constexpr GLfloat kSunDiffuse[4] = {0.72f, 0.72f, 0.70f, 1.0f};
constexpr GLfloat kSkyAmbient[4] = {0.45f, 0.46f, 0.50f, 1.0f};
constexpr GLfloat kNone[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// The shadow: nearly black, a little of the grass's green; the rotor
// disc's, translucent.
constexpr GLfloat kShadowColour[4] = {0.09f, 0.11f, 0.08f, 1.0f};
constexpr GLfloat kDiscShadowColour[4] = {0.0f, 0.0f, 0.0f, 0.18f};
// The sky's strips meet where the haze bends: few, wide strips (Mesa's
// software renderer pays for every row of blocks an edge crosses), the
// colour linear in each.
constexpr int kSkyCorners = 2 * (static_cast<int>(std::size(kHazeBends)) + 1);

struct Chunk {
  GLuint list;
  Point centre;
  double radius;
  bool hazy;  // far enough out for the haze to show
};

// Scenery nearer than this (ft from the eye to a chunk's centre) is drawn
// without the haze: it would be under a tenth there, and it costs a third of
// what a tree's pixel does.
constexpr double kHazyFrom = 1000.0;

// Display lists and the texture of the current context, built on the first
// free frame.
struct Prepared {
  bool ready = false;
  GLuint near_ground = 0, far_ground = 0, body = 0, body_shape = 0, discs = 0, discs_shape = 0;
  GLuint grass = 0;
  std::vector<Chunk> scenery;
  GLuint markings = 0;
  PilotSpot markings_for;
  // Rebuilt when what they show changes.
  GLuint windsock = 0;
  WindsockView windsock_for;
  PilotSpot windsock_pilot;
  GLuint target = 0;
  TargetView target_for;
};

Prepared prepared;

// One display list of one vertex array: positions, and normals and colours
// if asked.
GLuint compile(const Mesh& mesh, bool normals, bool colours, GLuint list = 0) {
  if (list == 0) list = glGenLists(1);
  // Client arrays are not part of a display list: glDrawArrays copies them in.
  if (!mesh.vertices.empty()) {
    const Vertex& first = mesh.vertices.front();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), first.position);
    if (normals) {
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, sizeof(Vertex), first.normal);
    }
    if (colours) {
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), first.colour);
    }
  }
  glNewList(list, GL_COMPILE);
  if (!mesh.vertices.empty()) {
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(mesh.vertices.size()));
  }
  glEndList();
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  return list;
}

GLuint grass_texture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  // Mipmapped, so that far grass averages to its colour instead of
  // shimmering, from the nearest level's nearest texel: the grass is most of
  // the picture and texturing most of what it costs Mesa's software renderer
  // (blending two levels, or four texels, costs more and looks the same on
  // grass this fine). Nearest too where it is magnified (only the grass a
  // few feet from the eye): with one filter for both the renderer skips
  // choosing between them, 5 % of the frame's instructions.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const std::vector<Image> chain = mip_chain(grass_tile());
  for (std::size_t level = 0; level < chain.size(); ++level) {
    glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGB8, chain[level].size,
                 chain[level].size, 0, GL_RGB, GL_UNSIGNED_BYTE, chain[level].rgb.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// The windsock and the target change with the wind and the flight: a few
// hundred triangles, built again only when what they show does.
void prepare_sock_and_target(const FieldView& field) {
  if (field.windsock &&
      (!(*field.windsock == prepared.windsock_for) || !(field.pilot == prepared.windsock_pilot))) {
    compile(windsock_mesh(*field.windsock, field.pilot), false, true, prepared.windsock);
    prepared.windsock_for = *field.windsock;
    prepared.windsock_pilot = field.pilot;
  }
  if (field.target && !(*field.target == prepared.target_for)) {
    compile(target_mesh(*field.target), false, true, prepared.target);
    prepared.target_for = *field.target;
  }
}

void prepare(const FieldView& field) {
  if (!prepared.ready) {
    prepared.near_ground = compile(near_grass(), false, false);
    prepared.far_ground = compile(far_grass(), false, false);
    const FreeHelicopterMeshes helicopter = free_helicopter_meshes();
    prepared.body = compile(helicopter.body, true, true);
    prepared.body_shape = compile(helicopter.body, false, false);
    prepared.discs = compile(helicopter.discs, false, true);
    prepared.discs_shape = compile(helicopter.discs, false, false);
    for (const SceneryChunk& chunk : field_scenery()) {
      prepared.scenery.push_back(
          {compile(chunk.mesh, false, true), chunk.centre, chunk.radius, false});
    }
    prepared.grass = grass_texture();
    prepared.markings = compile(field_markings(field.pilot), false, true);
    prepared.windsock_pilot = field.pilot;
    prepared.windsock = compile(windsock_mesh(prepared.windsock_for, field.pilot), false, true);
    prepared.target = compile(target_mesh(prepared.target_for), false, true);
    prepared.ready = true;
  } else if (!(prepared.markings_for == field.pilot)) {
    compile(field_markings(field.pilot), false, true, prepared.markings);
  } else {
    prepare_sock_and_target(field);
    return;
  }
  prepare_sock_and_target(field);
  // For this pilot: the scenery nearest first, and which of it is hazy.
  prepared.markings_for = field.pilot;
  const Point eye = scene_point(field.pilot.x, field.pilot.y, field.pilot.eye_height);
  const auto distance = [&eye](const Chunk& c) {
    return std::hypot(c.centre.x - eye.x, c.centre.y - eye.y, c.centre.z - eye.z);
  };
  std::sort(prepared.scenery.begin(), prepared.scenery.end(),
            [&](const Chunk& a, const Chunk& b) { return distance(a) < distance(b); });
  for (Chunk& chunk : prepared.scenery) chunk.hazy = distance(chunk) > kHazyFrom;
}

// The pose as drawn: the model frame's place and attitude.
void place(const FreeCamera& camera, const RenderPose& pose) {
  place_helicopter(static_cast<float>(camera.target.x), static_cast<float>(camera.target.y),
                   static_cast<float>(camera.target.z), static_cast<float>(pose.phi),
                   static_cast<float>(pose.theta), static_cast<float>(pose.psi));
  glScaled(camera.rotor_radius, camera.rotor_radius, camera.rotor_radius);
}

// The haze over the sky's blue (the clear colour), in strips across the
// picture from the grass's far edge to kHazeTop: the head never rolls, so
// the horizon is a row and the elevation of a row (at the centre column)
// sets its colour.
void draw_sky(const FreeCamera& camera, double pitch, double fovy) {
  const double t = std::tan(0.5 * fovy);
  // Height in the picture, -1 .. 1 from bottom to top, of an elevation (rad).
  const auto row = [&](double elevation) {
    // At or past a right angle from the look: off the picture's edge.
    const double off = elevation - pitch;
    if (std::cos(off) <= 0.0) return off > 0.0 ? 1.0 : -1.0;
    return std::clamp(std::tan(off) / t, -1.0, 1.0);
  };
  // The grass's nearest far edge, seen from the eye just below the horizon.
  const double edge = kGroundRadius - std::max(std::abs(camera.eye.x), std::abs(camera.eye.z));
  const double bottom = row(-std::atan2(camera.eye.y, std::max(edge, 1.0)) - deg_to_rad(0.1));
  const double top = row(deg_to_rad(kHazeTop));
  if (bottom >= 1.0 || top <= -1.0) return;
  GLfloat corners[kSkyCorners][2];
  GLfloat colours[kSkyCorners][3];
  int n = 0;
  const auto strip_edge = [&](double y) {
    const Rgba c = sky_colour(pitch + std::atan(y * t));
    for (int side = 0; side < 2; ++side, ++n) {
      corners[n][0] = side ? 1.0f : -1.0f;
      corners[n][1] = static_cast<GLfloat>(y);
      colours[n][0] = c.r;
      colours[n][1] = c.g;
      colours[n][2] = c.b;
    }
  };
  strip_edge(bottom);
  for (const HazeBend& bend : kHazeBends) {
    const double y = row(deg_to_rad(bend.elevation));
    if (y > bottom && y < top) strip_edge(y);
  }
  strip_edge(top);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, corners);
  glColorPointer(3, GL_FLOAT, 0, colours);
  glDrawArrays(GL_QUAD_STRIP, 0, n);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

// One picture of the field into the current viewport: eye, look and field
// of view as given.
void draw_view(const FreeCamera& camera, const RenderPose& pose, double pitch, double fovy,
               double aspect, const FieldView& field, bool nose_marker, float marker_size,
               bool close_up) {
  const FieldParts& parts = field.parts;
  const Matrix4 projection = perspective_matrix(fovy, aspect, kNearPlane, kFarPlane);
  const Matrix4 look = look_matrix(camera.eye, camera.yaw, pitch);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(projection.m);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(look.m);

  // World-fixed: the sun's direction and the grass's texture planes (eye
  // planes are taken through the model-view matrix current now).
  const GLfloat sun[4] = {static_cast<GLfloat>(kSunDirection.x),
                          static_cast<GLfloat>(kSunDirection.y),
                          static_cast<GLfloat>(kSunDirection.z), 0.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, sun);
  const GLdouble s_plane[4] = {1.0 / kGrassTile, 0.0, 0.0, 0.0};
  const GLdouble t_plane[4] = {0.0, 0.0, 1.0 / kGrassTile, 0.0};
  glTexGendv(GL_S, GL_EYE_PLANE, s_plane);
  glTexGendv(GL_T, GL_EYE_PLANE, t_plane);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // The flat layers (sky, grass, markings, shadow) are painted in order
  // without the depth buffer: each lies over the one before, and everything
  // standing on the ground is drawn after them with depth. That spares the
  // software renderer a depth test and write for most of the picture.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);

  // 1. Sky: the clear colour's blue, the haze low over the horizon.
  if (parts.sky) {
    glShadeModel(GL_SMOOTH);
    draw_sky(camera, pitch, fovy);
    glShadeModel(GL_FLAT);
  }

  // 2. Grass to the horizon: the far ring hazy, the near square clear (the
  // haze starts only past it).
  if (parts.grass) {
    if (parts.grass_texture) {
      glEnable(GL_TEXTURE_2D);
      glEnable(GL_TEXTURE_GEN_S);
      glEnable(GL_TEXTURE_GEN_T);
      glColor3f(1.0f, 1.0f, 1.0f);
    } else {
      glColor3f(kGrassColour.r, kGrassColour.g, kGrassColour.b);
    }
    glCallList(prepared.near_ground);
    glEnable(GL_FOG);
    glCallList(prepared.far_ground);
    glDisable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  }

  // 3. Markings on the grass.
  if (parts.markings) glCallList(prepared.markings);

  // 4. The shadow, straight down: the rotor disc's translucent, the body's
  // shape solid over it.
  if (parts.shadow) {
    glPushMatrix();
    glMultMatrixf(kShadowMatrix);
    place(camera, pose);
    if (parts.rotor_discs) {
      glEnable(GL_BLEND);
      glColor4fv(kDiscShadowColour);
      glCallList(prepared.discs_shape);
      glDisable(GL_BLEND);
    }
    if (parts.helicopter) {
      // The body is closed solids, so the faces turned up alone cover its
      // shadow; squashed flat, those turned down face away from the eye,
      // which is always above the ground: culled, half the shadow's pixels.
      glEnable(GL_CULL_FACE);
      glColor4fv(kShadowColour);
      glCallList(prepared.body_shape);
      glDisable(GL_CULL_FACE);
    }
    glPopMatrix();
  }
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);

  // 5. Scenery, the chunks in view, nearest first so that what stands
  // behind fails the depth test before it is shaded; hazy only far out.
  glEnable(GL_CULL_FACE);
  if (parts.scenery && !close_up) {
    const Matrix4 clip = multiply(projection, look);
    for (const Chunk& chunk : prepared.scenery) {
      if (!sphere_in_view(clip, chunk.centre, chunk.radius)) continue;
      if (chunk.hazy) glEnable(GL_FOG);
      glCallList(chunk.list);
      if (chunk.hazy) glDisable(GL_FOG);
    }
  }

  // 6. The windsock, both sides of its cloth; not in the close-up, which
  // shows the helicopter alone against the sky and the ground.
  glDisable(GL_CULL_FACE);
  if (parts.windsock && field.windsock && !close_up) glCallList(prepared.windsock);
  glEnable(GL_CULL_FACE);

  // 7. The helicopter, lit; the lesson's target over it, translucent and
  // tested against its depth, so that the helicopter reads through the
  // faces in front of it and hides those behind (not in the close-up,
  // whose view its walls would fill); its rotor discs over everything
  // opaque; the nose marker over all.
  if (parts.helicopter) {
    glEnable(GL_LIGHTING);
    glPushMatrix();
    place(camera, pose);
    glCallList(prepared.body);
    glPopMatrix();
    glDisable(GL_LIGHTING);
  }
  glDisable(GL_CULL_FACE);
  if (parts.target && field.target && !close_up) {
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glCallList(prepared.target);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  if (parts.rotor_discs) {
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glPushMatrix();
    place(camera, pose);
    glShadeModel(GL_SMOOTH);  // the main disc darkens toward its tips
    glCallList(prepared.discs);
    glShadeModel(GL_FLAT);
    glPopMatrix();
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
  }
  if (nose_marker) {
    glDisable(GL_DEPTH_TEST);
    glPushMatrix();
    place(camera, pose);
    glPointSize(marker_size);
    glColor3fv(kNoseMarkerColour);
    glBegin(GL_POINTS);
    glVertex3d(kNoseTip.x, kNoseTip.y, kNoseTip.z);
    glEnd();
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
  }
}

// The state every free picture starts from (the caller saved the old).
void set_free_state(bool sky) {
  // Every face but the sky's and the rotor disc's is one colour: flat
  // shading spares the renderer interpolating it.
  glShadeModel(GL_FLAT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_LIGHTING);
  glDisable(GL_LIGHT1);
  glEnable(GL_LIGHT0);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, kSunDiffuse);
  glLightfv(GL_LIGHT0, GL_AMBIENT, kNone);
  glLightfv(GL_LIGHT0, GL_SPECULAR, kNone);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, kSkyAmbient);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
  glMaterialfv(GL_FRONT, GL_SPECULAR, kNone);
  glEnable(GL_NORMALIZE);  // the helicopter is scaled to its size
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  glBindTexture(GL_TEXTURE_2D, prepared.grass);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, static_cast<GLfloat>(kHazeStart));
  glFogf(GL_FOG_END, static_cast<GLfloat>(kHazeEnd));
  const GLfloat haze[4] = {kHorizonColour.r, kHorizonColour.g, kHorizonColour.b, 1.0f};
  glFogfv(GL_FOG_COLOR, haze);
  // The sky's blue; black where the sky is left out.
  if (sky) {
    glClearColor(kSkyColour.r, kSkyColour.g, kSkyColour.b, 1.0f);
  } else {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  }
  glDisable(GL_SCISSOR_TEST);
}

// A white frame around the inset, in window pixels.
void draw_inset_frame(const Viewport& inset, int width, int height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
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
}

}  // namespace

FreeCamera draw_free_scene(const RenderPose& pose, const ViewOptions& view,
                           const FieldView& field) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int x = viewport[0], y = viewport[1], width = viewport[2], height = viewport[3];
  const double aspect = static_cast<double>(width) / std::max(height, 1);
  const FreeCamera camera = free_camera(pose, view, field.pilot, field.rotor_radius, aspect);

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();

  prepare(field);
  set_free_state(field.parts.sky);
  const float marker = nose_marker_size(height);
  draw_view(camera, pose, camera.pitch, camera.fovy, aspect, field, view.nose_marker, marker,
            false);
  if (view.inset) {
    const Viewport inset = inset_viewport(width, height);
    glViewport(x + inset.x, y + inset.y, inset.width, inset.height);
    glScissor(x + inset.x, y + inset.y, inset.width, inset.height);
    glEnable(GL_SCISSOR_TEST);
    draw_view(camera, pose, camera.inset_pitch, camera.inset_fovy, 1.0, field, view.nose_marker,
              marker, true);
    glDisable(GL_SCISSOR_TEST);
    glViewport(x, y, width, height);
    draw_inset_frame(inset, width, height);
  }

  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
  return camera;
}

}  // namespace rcheli
