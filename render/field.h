// The field of the free view: a few things of known size around the
// take-off spot, so that distance, height and drift read from the picture.
// Drawn in this order (render/free_scene.cpp):
//   1. sky: blue at the zenith, lighter toward a hazy horizon
//   2. grass to the horizon, mown in stripes, fading into the haze
//   3. markings: the pad and its rings, the distance marks, the pilot's mat
//   4. the helicopter's shadow, straight down
//   5. scenery: trees, tree lines, bushes, a fence
//   6. the windsock (render/windsock.h), when the view has one
//   7. the helicopter; then the lesson's target (render/lesson_target.h),
//      translucent, so that the helicopter reads through it; then the
//      translucent rotor discs; then the nose marker
// Sizes and distances are in feet on the ground; positions in the earth
// axes of the flight model (x along the starting heading, y to its right),
// from the take-off spot. No OpenGL here: the meshes are built by plain
// code and drawn by the free view.
#pragma once

#include <optional>

#include "render/mesh.h"
#include "sim/field_marks.h"
#include "sim/pilot_spot.h"

namespace rcheli {

// Which of the field's parts a frame draws: all of them in the simulator;
// the tests and the cost benchmark leave some out to see what each shows
// and costs.
struct FieldParts {
  bool sky = true;
  bool grass = true;
  bool grass_texture = true;  // off: the grass in its mean colour, untextured
  bool markings = true;
  bool shadow = true;
  bool scenery = true;
  bool helicopter = true;   // the opaque body
  bool rotor_discs = true;  // the translucent discs
  bool windsock = true;     // when the view has one
  bool target = true;       // the lesson's, when the view has one

  bool operator==(const FieldParts&) const = default;
};

// What the free view is handed besides the pose and the view options.
struct FieldView {
  PilotSpot pilot;            // the eye, and the mat it stands on
  double rotor_radius = 0.0;  // ft, the flown model's main rotor: the helicopter's drawn size
                              // (1 ft is drawn if this is not a length)
  FieldParts parts;
  std::optional<WindsockView> windsock;  // none: no sock in the field
  std::optional<TargetView> target;      // none: no lesson, nothing to fly into

  bool operator==(const FieldView&) const = default;
};

// --- What the field shows the pilot (ft) -----------------------------------

// The windsock's head is kWindsockHeight up (sim/field_marks.h).
// Its mast stands this far past the take-off spot along the pilot's line
// of sight and this far to the pilot's left of it: never between the pilot
// and the model, in the picture with the pad from any stand, and clear of
// the inset's corner (top right) and the HUD's (bottom left and right).
inline constexpr double kWindsockBeyond = 15.0;
inline constexpr double kWindsockAside = 15.0;

// The pad: a mat the model stands on, ringed at its edge; a model that
// keeps its skids over the mat hovers within a rotor radius and a bit.
inline constexpr double kPadRadius = 3.0;
// A painted ring round the pad: the drift a good hover stays inside.
inline constexpr double kOuterRingRadius = 10.0;
inline constexpr double kRingWidth = 0.5;  // both rings' lines: as wide as a hand
// Marks across the pilot's line of sight to the take-off spot every 10 ft
// from the pilot out to 60 ft: how far out the model is, read off the ground.
inline constexpr double kMarkSpacing = 10.0;
inline constexpr double kMarkReach = 60.0;
inline constexpr double kMarkLength = 4.0;  // across the line of sight
inline constexpr double kMarkWidth = 0.5;   // along it
// The pilot's mat, square, where the pilot stands.
inline constexpr double kPilotMatSide = 3.0;
// A post-and-rail fence across the field beyond the pad, posts 4 ft tall
// every 8 ft: a size every pilot knows, at a distance past the marks.
inline constexpr double kFenceX = 110.0;        // ahead of the take-off spot
inline constexpr double kFenceHalfSpan = 96.0;  // to either side
inline constexpr double kFencePostSpacing = 8.0;
inline constexpr double kFencePostHeight = 4.0;
// Trees: single ones at 100 to 250 ft; tree lines about 500 ft ahead, 380
// ft to the left, 300 ft behind the take-off spot and 450 ft to its right,
// 30 to 55 ft tall; the edge of a wood 2,000 ft out, 40 to 60 ft tall,
// marks the horizon ahead, to the left and behind.
inline constexpr double kTreeLineX = 480.0;
inline constexpr double kLeftTreeLineY = -380.0;
inline constexpr double kBehindTreeLineX = -300.0;
inline constexpr double kRightTreeLineY = 450.0;
inline constexpr double kWoodsX = 2000.0;
// Grass out to where the haze has hidden it (a square this far to each
// side), in tiles of two mowing stripes each way (10 ft stripes: the ground
// itself carries a scale).
inline constexpr double kGroundRadius = 7000.0;
inline constexpr double kGrassTile = 20.0;
// The haze: linear from clear at kHazeStart to the horizon's colour at
// kHazeEnd (the grass within kHazeStart of the take-off spot is drawn
// without it).
inline constexpr double kHazeStart = 250.0;
inline constexpr double kHazeEnd = 7000.0;

// --- Light and colours -------------------------------------------------------

// The sky: blue above the haze, which lightens it toward the horizon from
// kHazeTop (deg) down.
inline constexpr Rgba kSkyColour{0.27f, 0.47f, 0.82f};
inline constexpr Rgba kHorizonColour{0.78f, 0.85f, 0.93f};  // and the haze on the ground
inline constexpr double kHazeTop = 14.0;
// Elevations (deg) where the haze's gradient bends, and how far each is
// from the horizon's colour toward the blue: most of the change low down.
struct HazeBend {
  double elevation, toward_blue;
};
inline constexpr HazeBend kHazeBends[] = {
    {0.0, 0.0}, {1.5, 0.3}, {4.0, 0.6}, {8.0, 0.85}, {kHazeTop, 1.0}};
// Toward the sun, scene axes (x ahead, y up, z right): high behind the
// pilot's left shoulder, so that the pilot sees the lit side of the model.
inline constexpr Point kSunDirection{-0.50, 0.75, -0.43};
// The sky's colour at an elevation (rad) above the horizon: the horizon's
// at and below it, blue from kHazeTop up, most of the change low down.
Rgba sky_colour(double elevation);
// kSunDirection as a unit vector, for light baked into what never moves
// (the scenery, the windsock), by this much ambient and this much sun.
Point sun_direction();
inline constexpr float kBakedAmbient = 0.55f;
inline constexpr float kBakedDiffuse = 0.6f;

// The pilot's line of sight to the take-off spot over the ground, a unit
// vector in earth axes (along the starting heading for a pilot standing on
// the spot): the distance marks lie along it, the windsock beside it.
struct GroundDirection {
  double x, y;
};
GroundDirection line_of_sight(const PilotSpot& pilot);

// --- Meshes, in scene axes (ft; x ahead, y up, z right) ----------------------

// The pad, its rings, the distance marks and the pilot's mat for a pilot
// standing at `pilot`. Unlit, flat on the ground, facing up, each to be
// painted over the ones before it.
Mesh field_markings(const PilotSpot& pilot);
// The grass: a square kHazeStart to each side of the take-off spot, and
// the square ring around it out to kGroundRadius, facing up.
Mesh near_grass();
Mesh far_grass();
// Trees, tree lines, woods, bushes and the fence, sunlight baked in, in
// chunks of neighbouring things, each with a sphere that holds it, so that
// a view draws only the chunks it can see. The same every time.
struct SceneryChunk {
  Mesh mesh;
  Point centre;   // of the sphere that holds the chunk
  double radius;  // of that sphere
};
std::vector<SceneryChunk> field_scenery();

}  // namespace rcheli
