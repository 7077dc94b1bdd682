#include "render/view.h"

#include <algorithm>
#include <cmath>

#include "model/angles.h"
#include "render/free_helicopter.h"

namespace rcheli {
namespace {

// The zoom grid's step nearest to a zoom, 0 at 1.
int zoom_step(double zoom) {
  return static_cast<int>(std::lround(kZoomStepsPerOctave * std::log2(zoom)));
}

double zoom_at(int step) {
  return std::clamp(std::exp2(static_cast<double>(step) / kZoomStepsPerOctave), kZoomMin, kZoomMax);
}

double valid_zoom(double zoom) {
  return std::isfinite(zoom) && zoom > 0.0 ? zoom : 1.0;
}

// Tangent of the half field of view at zoom 1: 45 degrees top to bottom.
const double kBaseHalfTangent = std::tan(deg_to_rad(22.5));
// The widest half field of view drawn, whatever the zooms ask.
const double kWidestHalfTangent = std::tan(deg_to_rad(80.0));

// The helicopter as the head sees it from the eye, in the vertical plane of
// the look: elevation of its origin and angular radius of the sphere that
// holds its rotor disc.
struct Sight {
  double elevation;  // rad
  double reach;      // rad
  double aspect;     // of the picture
};

// The pitch with the horizon kHorizonReach of the half height from the
// picture's centre.
double horizon_limit(double half_tangent) {
  return std::atan(kHorizonReach * half_tangent);
}

// The pitches that hold the disc within kModelReach of the half height;
// empty (low above high) when the disc is too large for the view.
struct Range {
  double low, high;
};
Range model_pitches(const Sight& s, double half_tangent) {
  const double model = std::atan(kModelReach * half_tangent);
  return {s.elevation + s.reach - model, s.elevation - s.reach + model};
}

// Whether a view of this half tangent can hold the disc within kModelReach
// and the horizon within its limit at once.
bool fits(const Sight& s, double half_tangent) {
  const Range model = model_pitches(s, half_tangent);
  const double horizon = horizon_limit(half_tangent);
  return model.low <= model.high && s.reach <= std::atan(kModelReach * half_tangent * s.aspect) &&
         model.low <= horizon && model.high >= -horizon;
}

// Following the model: a little toward the horizon from it.
double following_pitch(const Sight& s, double half_tangent) {
  const double lean = std::min(std::abs(s.elevation), std::atan(kTowardHorizon * half_tangent));
  return s.elevation - std::copysign(lean, s.elevation);
}

// Keeping the horizon: following, but within the horizon's limit.
double keeping_pitch(const Sight& s, double half_tangent) {
  const double horizon = horizon_limit(half_tangent);
  return std::clamp(following_pitch(s, half_tangent), -horizon, horizon);
}

// Never losing the model while the view can hold it, and never over the
// top (the picture would turn upside down).
double holding_pitch(const Sight& s, double half_tangent, double pitch) {
  const Range model = model_pitches(s, half_tangent);
  pitch = model.low <= model.high ? std::clamp(pitch, model.low, model.high) : s.elevation;
  const double straight = 0.5 * kPi - 1e-3;
  return std::clamp(pitch, -straight, straight);
}

// The zoom that keeps the rotor's diameter kAutoZoomHeightFraction of the
// picture's height, at least 1.
double distance_zoom(double distance, double rotor_radius) {
  return std::clamp(kAutoZoomHeightFraction * kBaseHalfTangent * distance / rotor_radius, 1.0,
                    kAutoZoomMax);
}

// Out from the distance's zoom as far as keeping the disc and the horizon
// together needs: the narrowest view that fits, found by halving (fitting
// only gets easier as the view widens).
double fitting_zoom(const Sight& s, double in) {
  if (fits(s, kBaseHalfTangent / in)) return in;
  if (!fits(s, kBaseHalfTangent / kAutoZoomMin)) return kAutoZoomMin;
  double fitting = std::log(kAutoZoomMin), not_fitting = std::log(in);
  for (int i = 0; i < 40; ++i) {
    const double middle = 0.5 * (fitting + not_fitting);
    if (fits(s, kBaseHalfTangent / std::exp(middle))) {
      fitting = middle;
    } else {
      not_fitting = middle;
    }
  }
  return std::exp(fitting);
}

// How much the head keeps the horizon: 1 inside the hover space, 0 beyond
// its fade, easing in and out (smoothstep) between.
double hover_space_care(const RenderPose& pose) {
  const double out = std::hypot(pose.x, pose.y) - kHoverSpaceRadius;
  const double up = -pose.z - kHoverSpaceHeight;
  const double c =
      std::clamp(1.0 - std::max(out / kHoverSpaceFadeRadius, up / kHoverSpaceFadeHeight), 0.0, 1.0);
  return c * c * (3.0 - 2.0 * c);
}

bool finite_pose(const RenderPose& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.phi) &&
         std::isfinite(p.theta) && std::isfinite(p.psi);
}

}  // namespace

ViewOptions free_flight_view() {
  ViewOptions view;
  view.auto_zoom = true;
  view.inset = true;
  view.nose_marker = true;
  return view;
}

void zoom_in(ViewOptions& view) {
  view.zoom = zoom_at(zoom_step(valid_zoom(view.zoom)) + 1);
}

void zoom_out(ViewOptions& view) {
  view.zoom = zoom_at(zoom_step(valid_zoom(view.zoom)) - 1);
}

Viewport inset_viewport(int window_width, int window_height) {
  const int side = std::max(1, static_cast<int>(std::lround(kInsetHeightFraction * window_height)));
  return {window_width - kInsetMargin - side, window_height - kInsetMargin - side, side, side};
}

float nose_marker_size(int window_height) {
  return std::max(5.0f, static_cast<float>(window_height) / 75.0f);
}

Point helicopter_origin(const RenderPose& pose, double rotor_radius) {
  return scene_point(pose.x, pose.y, kSkidDepth * rotor_radius - pose.z);
}

FreeCamera free_camera(const RenderPose& pose, const ViewOptions& view, const PilotSpot& pilot,
                       double rotor_radius, double aspect) {
  const double radius = std::isfinite(rotor_radius) && rotor_radius > 0.0 ? rotor_radius : 1.0;
  const RenderPose at = finite_pose(pose) ? pose : RenderPose{};
  const PilotSpot spot =
      std::isfinite(pilot.x) && std::isfinite(pilot.y) && std::isfinite(pilot.eye_height)
          ? pilot
          : PilotSpot{};
  FreeCamera c{};
  c.eye = scene_point(spot.x, spot.y, spot.eye_height);
  c.target = helicopter_origin(at, radius);
  c.rotor_radius = radius;
  const double dx = c.target.x - c.eye.x, dy = c.target.y - c.eye.y, dz = c.target.z - c.eye.z;
  const double level = std::hypot(dx, dz), distance = std::hypot(level, dy);
  if (level > 1e-9) {
    c.yaw = std::atan2(dz, dx);
  } else {
    // Straight above or below: face the take-off spot, or the starting heading from on it.
    c.yaw = std::hypot(spot.x, spot.y) > 1e-9 ? std::atan2(-spot.y, -spot.x) : 0.0;
  }
  Sight sight;
  sight.elevation = std::atan2(dy, level);
  sight.reach = std::asin(std::min(kDiscReach * radius / std::max(distance, 1e-9), 1.0));
  sight.aspect = std::isfinite(aspect) && aspect > 0.0 ? aspect : 1.0;

  // Inside the hover space the head keeps the horizon, beyond it follows;
  // between, both the zoom (in octaves) and the pitch go over from the one
  // to the other.
  const double care = hover_space_care(at);
  c.chosen_zoom = std::clamp(valid_zoom(view.zoom), kZoomMin, kZoomMax);
  c.automatic_zoom = 1.0;
  if (view.auto_zoom) {
    const double in = distance_zoom(distance, radius);
    c.automatic_zoom = in * std::pow(fitting_zoom(sight, in) / in, care);
  }
  const double half_tangent =
      std::min(kBaseHalfTangent / (c.chosen_zoom * c.automatic_zoom), kWidestHalfTangent);
  c.fovy = 2.0 * std::atan(half_tangent);
  const double follow = following_pitch(sight, half_tangent);
  c.pitch = holding_pitch(sight, half_tangent,
                          follow + care * (keeping_pitch(sight, half_tangent) - follow));
  c.inset_pitch = sight.elevation;
  c.inset_fovy = std::min(2.0 * std::atan2(kInsetRadius * radius, distance), deg_to_rad(100.0));
  return c;
}

Matrix4 look_matrix(Point eye, double yaw, double pitch) {
  const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  const Point forward{cp * cy, sp, cp * sy};
  const Point right{-sy, 0.0, cy};
  const Point up{-cy * sp, cp, -sy * sp};
  auto dot = [](Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  return {{right.x, up.x, -forward.x, 0.0,  //
           right.y, up.y, -forward.y, 0.0,  //
           right.z, up.z, -forward.z, 0.0,  //
           -dot(right, eye), -dot(up, eye), dot(forward, eye), 1.0}};
}

Matrix4 perspective_matrix(double fovy, double aspect, double near, double far) {
  const double f = 1.0 / std::tan(0.5 * fovy);
  return {{f / aspect, 0.0, 0.0, 0.0,                    //
           0.0, f, 0.0, 0.0,                             //
           0.0, 0.0, (far + near) / (near - far), -1.0,  //
           0.0, 0.0, 2.0 * far * near / (near - far), 0.0}};
}

Matrix4 multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 out{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + r] * b.m[c * 4 + k];
      out.m[c * 4 + r] = sum;
    }
  }
  return out;
}

bool sphere_in_view(const Matrix4& clip, Point centre, double radius) {
  // The planes are the last row plus or minus each of the others
  // (x, y, z within -w .. w).
  const double* m = clip.m;
  for (int row = 0; row < 3; ++row) {
    for (double sign : {1.0, -1.0}) {
      const double a = m[3] + sign * m[row], b = m[7] + sign * m[4 + row];
      const double c = m[11] + sign * m[8 + row], d = m[15] + sign * m[12 + row];
      const double length = std::sqrt(a * a + b * b + c * c);
      if (length > 0.0 && (a * centre.x + b * centre.y + c * centre.z + d) / length < -radius) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace rcheli
