// The helicopter's pose: what the ticks leave for the renderer to draw.
// The exact tick writes render_pose after each model step; free flight
// keeps its own, and the windows draw between two. Free of OpenGL and of the model's records, so
// that the renderer and a headless build can both take it.
#pragma once

namespace rcheli {

struct HeliState;

struct RenderPose {
  double phi;    // roll angle, rad (positive: right side down)
  double theta;  // pitch angle, rad (positive: nose up)
  double psi;    // yaw (heading) angle, rad (positive: nose toward earth y)
  double x;      // earth-axis position, ft
  double y;      // earth-axis position, ft
  double z;      // earth-axis position, ft, positive down (ground at 0)

  bool operator==(const RenderPose&) const = default;
};

// The exact mode's pose, zero at program start: the first redraw shows the
// helicopter at rest at the earth origin.
extern RenderPose render_pose;

// The pose of a model state: its attitude and earth position as they are.
RenderPose pose_of(const HeliState& s);

// The pose a fraction `f` of the way from `from` to `to`, exactly `from` at
// 0 and `to` at 1 (and beyond them: f is clamped, NaN counts as 0). The
// heading is never wrapped, so the straight blend is the short way round.
RenderPose interpolated_pose(const RenderPose& from, const RenderPose& to, double f);

}  // namespace rcheli
