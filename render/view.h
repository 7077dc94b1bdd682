// How the free-flight window looks at the scene: zoom, automatic zoom, a
// close-up inset and a nose marker. The renderer only reads this record; the
// window's keys change it. A default-constructed record is the simulator's
// own view, drawn exactly as without it.
#pragma once

#include "sim/pose.h"

namespace rcheli {

struct ViewOptions {
  // Magnification of the pilot's view: the field of view is the 45 degree
  // view's divided by it (tangent of the half angle). 1 is the plain view.
  double zoom = 1.0;
  // Zoom in further whenever the helicopter would be drawn shorter than
  // kAutoZoomHeightFraction of the window's height; the camera stays at the
  // pilot's spot.
  bool auto_zoom = false;
  // A close-up of the helicopter in the top right corner, seen along the same
  // line of sight with a narrow field of view, so that its attitude can be
  // read wherever it flies.
  bool inset = false;
  // A bright dot at the nose, drawn over the helicopter's own parts so that it
  // shows from any side (through the cabin when the nose points away).
  bool nose_marker = false;
  // Draw the whole ground square: the far plane beyond its farthest corner
  // (the plain view cuts the scene off 100 units from the eye).
  bool whole_ground = false;

  bool operator==(const ViewOptions&) const = default;
};

// The free-flight window's starting view: automatic zoom, the inset, the
// nose marker and the whole ground square.
ViewOptions free_flight_view();

// Zoom limits and the key step: zoom_in and zoom_out move on a grid of
// quarter octaves (factor 2^(1/4) a step) from 1, so stepping back always
// returns to exactly 1.
inline constexpr double kZoomMin = 0.5;
inline constexpr double kZoomMax = 16.0;
inline constexpr int kZoomStepsPerOctave = 4;
void zoom_in(ViewOptions& view);
void zoom_out(ViewOptions& view);

// Automatic zoom keeps the rotor's diameter (2 scene units, the helicopter's
// width from any side and about its length) at least this fraction of the
// window's height: 48 pixels on a 600 pixel high window. It zooms up to
// kAutoZoomMax, enough for the far corners of the ground square.
inline constexpr double kAutoZoomHeightFraction = 0.08;
inline constexpr double kAutoZoomMax = 32.0;

// The zoom the pilot's view is drawn with for this pose: `zoom`, raised by
// the automatic zoom when it is on. For the HUD.
double effective_zoom(const ViewOptions& view, const RenderPose& pose);

// The inset: a square of this fraction of the window's height, this many
// pixels from the top right corner, whose field of view holds a sphere of
// kInsetRadius scene units about the helicopter's origin (the tail rotor's
// rim is 1.53 from it).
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

}  // namespace rcheli
