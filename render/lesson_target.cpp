/*
 * Turns a lesson's target into translucent triangles in scene axes. target_mesh checks the
 * figures, picks one colour by whether the helicopter is inside, and hands the shape to add_band
 * or add_box_target. Both cut the shape off at the ground and append the faint faces before the
 * strong edges, so that with blending and no depth writes the edges lie over the faces.
 */
#include "render/lesson_target.h"

#include <algorithm>
#include <cmath>

#include "model/angles.h"
#include "render/view.h"

namespace rcheli {
namespace {

constexpr int kSegments = 48;  // round a wall or a ring

Rgba with_alpha(Rgba colour, float alpha) {
  colour.a = alpha;
  return colour;
}

// A vertical wall round (x, y) of `radius` from `low` to `high` ft.
void add_wall(Mesh& mesh, double x, double y, double radius, double low, double high, Rgba colour) {
  const auto at = [&](int k, double h) {
    // The remainder brings k = 48 back to angle 0 exactly, so the last panel meets the first.
    const double a = 2.0 * kPi * (k % kSegments) / kSegments;
    return scene_point(x + radius * std::cos(a), y + radius * std::sin(a), h);
  };
  for (int k = 0; k < kSegments; ++k) {
    mesh.quad(at(k, low), at(k, high), at(k + 1, high), at(k + 1, low), colour);
  }
}

// The band's wall, faint, edged strong along its top and bottom.
void add_band(Mesh& mesh, const TargetView& t, double radius, Rgba colour) {
  // With height 3 and half height 4 the band runs from 0 to 7 ft, not from -1; the low > 0 test
  // below then leaves out the bottom edge.
  const double low = std::max(0.0, t.height - t.half_height);
  const double high = t.height + t.half_height;
  add_wall(mesh, t.x, t.y, radius, low, high, with_alpha(colour, kTargetFaceAlpha));
  const Rgba edge = with_alpha(colour, kTargetEdgeAlpha);
  add_wall(mesh, t.x, t.y, radius, high - kTargetEdge, high, edge);
  if (low > 0.0) add_wall(mesh, t.x, t.y, radius, low, low + kTargetEdge, edge);
}

void add_box_target(Mesh& mesh, const TargetView& t, Rgba colour) {
  const double low = std::max(0.0, t.height - t.half_height);
  const double high = t.height + t.half_height;
  const double x0 = t.x - t.half_x, x1 = t.x + t.half_x;
  const double y0 = t.y - t.half_y, y1 = t.y + t.half_y;
  add_box(mesh, scene_point(x0, y0, low), scene_point(x1, y1, high),
          with_alpha(colour, kTargetFaceAlpha));
  // Its footprint on the ground: where over the field the box is, read as
  // the shadow is.
  mesh.quad(scene_point(x0, y0, 0.0), scene_point(x1, y0, 0.0), scene_point(x1, y1, 0.0),
            scene_point(x0, y1, 0.0), with_alpha(colour, kTargetFootprintAlpha));
  const Rgba edge = with_alpha(colour, kTargetEdgeAlpha);
  // add_beam needs a direction that is not along the beam: the upright posts take `ahead`, the
  // level bars `up`.
  const Point up{0.0, 1.0, 0.0}, ahead{1.0, 0.0, 0.0};
  for (double x : {x0, x1}) {
    for (double y : {y0, y1}) {
      add_beam(mesh, scene_point(x, y, low), scene_point(x, y, high), kTargetEdge, ahead, edge);
    }
  }
  for (double h : {low, high}) {
    for (double x : {x0, x1}) {
      add_beam(mesh, scene_point(x, y0, h), scene_point(x, y1, h), kTargetEdge, up, edge);
    }
    for (double y : {y0, y1}) {
      add_beam(mesh, scene_point(x0, y, h), scene_point(x1, y, h), kTargetEdge, up, edge);
    }
  }
}

// Zero counts as a length; NaN, infinity and negative sizes do not.
bool length(double v) {
  return std::isfinite(v) && v >= 0.0;
}

}  // namespace

Mesh target_mesh(const TargetView& t) {
  Mesh mesh;
  // NaN corners would pass the area test in Mesh::triangle, since comparing with NaN gives false,
  // so they are stopped here.
  if (!std::isfinite(t.x) || !std::isfinite(t.y) || !std::isfinite(t.height) ||
      !length(t.half_height)) {
    return mesh;
  }
  const Rgba colour = t.inside ? kTargetInside : kTargetOutside;
  switch (t.shape) {
    case TargetView::Shape::height:
      add_band(mesh, t, kHeightBandRadius, colour);
      break;
    case TargetView::Shape::ring:
      if (!length(t.radius)) break;
      // For a radius under half of kRingWidth the inner edge stays at 0 and the ring fills in to a
      // disc.
      add_ring(mesh, scene_point(t.x, t.y, 0.0), std::max(0.0, t.radius - 0.5 * kRingWidth),
               t.radius + 0.5 * kRingWidth, kSegments, with_alpha(colour, kTargetPaintAlpha));
      add_band(mesh, t, t.radius, colour);
      break;
    case TargetView::Shape::box:
      if (!length(t.half_x) || !length(t.half_y)) break;
      add_box_target(mesh, t, colour);
      break;
  }
  return mesh;
}

}  // namespace rcheli
