#include "sim/pose.h"

#include "model/records.h"

namespace rcheli {

RenderPose render_pose{};

RenderPose pose_of(const HeliState& s) {
  return RenderPose{s.phi, s.theta, s.psi, s.x, s.y, s.z};
}

}  // namespace rcheli
