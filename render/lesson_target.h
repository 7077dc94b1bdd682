// The lesson's target in the field: where the helicopter must stay, drawn
// translucent so that the helicopter and the field read through it, amber
// while the helicopter is outside and green while it is inside.
//   height: a band round the target's centre, a wall kHeightBandRadius out
//           from the band's bottom to its top
//   ring:   the ring painted on the ground and its height band above it, a
//           wall at the ring's radius
//   box:    the box's faces and edges, and its footprint on the ground
// Plain geometry; the free view draws it after the helicopter's body with
// the depth test on and no depth writes (render/free_scene.cpp).
#pragma once

#include "render/field.h"
#include "render/mesh.h"

namespace rcheli {

// A height band's wall: far enough out that the model hovering at its
// centre (a 2.25 ft rotor radius) is inside it whole.
inline constexpr double kHeightBandRadius = 5.0;
// The edges' width: about two pixels from the pilot's spot.
inline constexpr double kTargetEdge = 0.08;

// Outside and inside: the faces faint, the edges and the paint on the
// ground strong.
inline constexpr Rgba kTargetOutside{1.0f, 0.62f, 0.08f};
inline constexpr Rgba kTargetInside{0.15f, 0.85f, 0.25f};
inline constexpr float kTargetFaceAlpha = 0.22f;
inline constexpr float kTargetEdgeAlpha = 0.85f;
inline constexpr float kTargetPaintAlpha = 0.6f;
inline constexpr float kTargetFootprintAlpha = 0.2f;

// The target's triangles in scene axes (ft), coloured for `inside`, alpha
// in the colours. Empty for sizes that are not lengths.
Mesh target_mesh(const TargetView& target);

}  // namespace rcheli
