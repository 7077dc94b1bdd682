// The free view's helicopter, built to be read from the pilot's spot: a
// yellow nose, a red cabin with a dark windscreen, a white tail boom, a
// blue fin and stabiliser, black skids, and translucent main and tail rotor
// discs. Sizes are in main-rotor radii, in the exact scene's model frame (x
// nose, y mast, z right), origin at the centre of mass; the drawing scales
// it by the flown model's rotor radius. No OpenGL here.
#pragma once

#include "render/mesh.h"

namespace rcheli {

// The skid runners' underside below the origin: the model stands on the
// ground (pose z = 0) with its origin this high.
inline constexpr double kSkidDepth = 0.30;
inline constexpr double kHubHeight = 0.38;  // the main rotor's plane above the origin
// The nose's tip, where the nose marker goes.
inline constexpr Point kNoseTip{0.64, -0.02, 0.0};
// A sphere about the origin that holds the main rotor disc whatever the
// attitude (sqrt(1 + hub height^2), rounded up).
inline constexpr double kDiscReach = 1.08;
// A sphere about the origin that holds the whole helicopter, tail rotor
// included (its rim is about 1.42 from the origin).
inline constexpr double kHelicopterReach = 1.45;

// The colours the pilot reads the orientation by (RGB 0..1, before lighting).
inline constexpr Rgba kNoseColour{0.98f, 0.78f, 0.08f};
inline constexpr Rgba kCabinColour{0.80f, 0.10f, 0.08f};
inline constexpr Rgba kWindscreenColour{0.08f, 0.10f, 0.16f};
inline constexpr Rgba kBoomColour{0.92f, 0.92f, 0.90f};
inline constexpr Rgba kFinColour{0.10f, 0.30f, 0.85f};
inline constexpr Rgba kSkidColour{0.10f, 0.10f, 0.10f};
inline constexpr Rgba kMastColour{0.45f, 0.45f, 0.47f};
inline constexpr Rgba kMainDiscColour{0.12f, 0.12f, 0.12f, 0.25f};     // at the hub
inline constexpr Rgba kMainDiscRimColour{0.12f, 0.12f, 0.12f, 0.50f};  // at the tips
inline constexpr Rgba kTailDiscColour{0.90f, 0.90f, 0.90f, 0.45f};

struct FreeHelicopterMeshes {
  Mesh body;   // opaque and closed: cabin, boom, fins, skids, mast, hub
  Mesh discs;  // translucent and flat: the main and the tail rotor discs
};

FreeHelicopterMeshes free_helicopter_meshes();

}  // namespace rcheli
