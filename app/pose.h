// The helicopter's pose: the tick's output. The tick writes it after each
// model step; the renderer's display callback and the headless runner only
// read it. Free of OpenGL, so that a headless build can link it.
#pragma once

namespace rcheli {

struct RenderPose {
  double phi;    // roll angle, rad (positive: right side down)
  double theta;  // pitch angle, rad (positive: nose up)
  double psi;    // yaw (heading) angle, rad (positive: nose toward earth y)
  double x;      // earth-axis position, ft
  double y;      // earth-axis position, ft
  double z;      // earth-axis position, ft, positive down (ground at 0)
};

// Zero at program start: the first redraw shows the helicopter at rest at
// the earth origin.
extern RenderPose render_pose;

}  // namespace rcheli
