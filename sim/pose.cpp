/*
 * Copies a model state into a pose and blends two poses field by field, angles included.
 */
#include "sim/pose.h"

#include "model/records.h"

namespace rcheli {

RenderPose render_pose{};

RenderPose pose_of(const HeliState& s) {
  return RenderPose{s.phi, s.theta, s.psi, s.x, s.y, s.z};
}

RenderPose interpolated_pose(const RenderPose& from, const RenderPose& to, double f) {
  if (!(f > 0.0)) return from;  // NaN too
  // Returned whole because a + (b - a) can round to something other than b.
  if (f >= 1.0) return to;
  const auto blend = [f](double a, double b) { return a + (b - a) * f; };
  return RenderPose{blend(from.phi, to.phi), blend(from.theta, to.theta), blend(from.psi, to.psi),
                    blend(from.x, to.x),     blend(from.y, to.y),         blend(from.z, to.z)};
}

}  // namespace rcheli
