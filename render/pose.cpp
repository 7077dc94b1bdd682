#include "render/pose.h"

namespace rcheli {

RenderPose render_pose{};

}  // namespace rcheli
