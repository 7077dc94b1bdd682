// How the free-flight window looks at the field: the pilot's head at the
// pilot's spot, zoom, automatic zoom, a close-up inset and a nose marker.
// The renderer only reads the options; the window's keys change them. The
// camera is worked out here from the pose alone, without OpenGL and without
// state, so that the same pose always gives the same picture.
#pragma once

#include "render/point.h"
#include "sim/pilot_spot.h"
#include "sim/pose.h"

namespace rcheli {

struct ViewOptions {
  // The pilot's own magnification: the field of view is the 45 degree
  // view's divided by it (tangent of the half angle), on top of the
  // automatic zoom's. 1 is the plain view.
  double zoom = 1.0;
  // The view picks a zoom of its own as well (FreeCamera::automatic_zoom):
  // in when the helicopter would be drawn smaller than
  // kAutoZoomHeightFraction of the window's height, out when that is what
  // keeps the helicopter and the horizon in one picture.
  bool auto_zoom = false;
  // A close-up of the helicopter in the top right corner, seen along the same
  // line of sight with a narrow field of view, so that its attitude can be
  // read wherever it flies.
  bool inset = false;
  // A bright dot at the nose, drawn over the helicopter's own parts so that it
  // shows from any side (through the cabin when the nose points away).
  bool nose_marker = false;

  bool operator==(const ViewOptions&) const = default;
};

// The free-flight window's starting view: automatic zoom, the inset and the
// nose marker.
ViewOptions free_flight_view();

// Zoom limits and the key step: zoom_in and zoom_out move on a grid of
// quarter octaves (factor 2^(1/4) a step) from 1, so stepping back always
// returns to exactly 1.
inline constexpr double kZoomMin = 0.5;
inline constexpr double kZoomMax = 16.0;
inline constexpr int kZoomStepsPerOctave = 4;
void zoom_in(ViewOptions& view);
void zoom_out(ViewOptions& view);

// Automatic zoom keeps the main rotor's diameter at least this fraction of
// the window's height: 48 pixels on a 600 pixel high window. It zooms in up
// to kAutoZoomMax and out down to kAutoZoomMin (a view about 130 degrees
// high, for a helicopter straight above the pilot's head).
inline constexpr double kAutoZoomHeightFraction = 0.08;
inline constexpr double kAutoZoomMax = 32.0;
inline constexpr double kAutoZoomMin = 0.2;

// The inset: a square of this fraction of the window's height, this many
// pixels from the top right corner, whose field of view holds a sphere of
// kInsetRadius main-rotor radii about the helicopter's origin (the tail
// rotor's rim is 1.42 from it).
inline constexpr double kInsetHeightFraction = 0.3;
inline constexpr int kInsetMargin = 8;
inline constexpr double kInsetRadius = 1.7;

struct Viewport {
  int x, y, width, height;  // window pixels, origin bottom left
};
// Where the inset lies in a window of this size.
Viewport inset_viewport(int window_width, int window_height);

// The nose marker's colour (unlit) and its size in pixels on a window of this
// height.
inline constexpr float kNoseMarkerColour[3] = {1.0f, 0.6f, 0.0f};  // orange
float nose_marker_size(int window_height);

// --- The pilot's head ---------------------------------------------------------

// The space of hovering and circuits near the pilot. While the helicopter
// is inside it the head keeps the horizon in the picture, so that drift and
// height read against the ground: the horizon stays within kHorizonReach of
// the picture's half height from its centre (sky and ground each at least a
// quarter of it) and the rotor disc within kModelReach of the half height and
// width, the automatic zoom widening the view when both need it.
inline constexpr double kHoverSpaceRadius = 50.0;  // ft from the take-off spot
inline constexpr double kHoverSpaceHeight = 25.0;  // ft above the ground
inline constexpr double kHorizonReach = 0.5;
inline constexpr double kModelReach = 0.85;
// Past the space the head lets the horizon go over these distances (ft),
// and beyond them it simply follows the model, as pilots look up too.
inline constexpr double kHoverSpaceFadeRadius = 25.0;
inline constexpr double kHoverSpaceFadeHeight = 15.0;
// The head looks a little toward the horizon from the model: the model sits
// this fraction of the half height farther from the horizon than the
// centre, so more of the field beyond it shows.
inline constexpr double kTowardHorizon = 0.2;
// Depth range of the free view, ft from the eye.
inline constexpr double kNearPlane = 0.5;
inline constexpr double kFarPlane = 12000.0;

// Scene axes of the free view, ft: x along the earth's x (the starting
// heading), y up, z along the earth's y; the ground is y = 0 and the
// take-off spot the origin.
inline Point scene_point(double earth_x, double earth_y, double height) {
  return {earth_x, height, earth_y};
}
// The helicopter's origin as drawn for a pose: it stands on its skids at
// z = 0, so its origin is the skids' depth (kSkidDepth main-rotor radii)
// above the pose.
Point helicopter_origin(const RenderPose& pose, double rotor_radius);

struct FreeCamera {
  Point eye;              // ft, scene axes: the pilot's eye
  Point target;           // ft, scene axes: the helicopter's origin as drawn
  double rotor_radius;    // ft, as drawn: the one given, or 1 if that was not a length
  double yaw;             // rad: the look's heading, 0 along x, positive toward z
  double pitch;           // rad, up positive; the head never rolls: the horizon stays level
  double fovy;            // rad: the pilot's view, top to bottom
  double chosen_zoom;     // the pilot's own factor: ViewOptions::zoom within its limits
  double automatic_zoom;  // the view's own factor, 1 with automatic zoom off
  double inset_pitch;     // rad: the inset looks straight at the target along yaw
  double inset_fovy;      // rad
};

// The camera for a pose seen from `pilot`, with the flown model's main
// rotor radius (ft) and the picture's width over height. Finite for any
// input.
FreeCamera free_camera(const RenderPose& pose, const ViewOptions& view, const PilotSpot& pilot,
                       double rotor_radius, double aspect);

// Column-major 4 x 4 matrices, as OpenGL takes them.
struct Matrix4 {
  double m[16];
};
// The eye's model-view matrix: looking along yaw and pitch, no roll.
Matrix4 look_matrix(Point eye, double yaw, double pitch);
// A perspective projection as gluPerspective makes it (fovy in rad).
Matrix4 perspective_matrix(double fovy, double aspect, double near, double far);
Matrix4 multiply(const Matrix4& a, const Matrix4& b);
// Whether any part of a sphere can lie inside the view of `clip`, the
// projection times the model-view matrix (a sphere wholly outside one of
// the six planes cannot).
bool sphere_in_view(const Matrix4& clip, Point centre, double radius);

}  // namespace rcheli
