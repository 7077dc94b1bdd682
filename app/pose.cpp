#include "app/pose.h"

namespace rcheli {

RenderPose render_pose{};

}  // namespace rcheli
