#include "render/windsock.h"

#include <algorithm>
#include <cmath>

#include "model/angles.h"
#include "render/view.h"

namespace rcheli {
namespace {

constexpr Rgba kMastColour{0.78f, 0.78f, 0.76f};  // galvanised steel
constexpr int kSides = 12;                        // round the sock

Point along(Point p, Point d, double s) {
  return {p.x + s * d.x, p.y + s * d.y, p.z + s * d.z};
}

}  // namespace

Point windsock_mast(const PilotSpot& pilot) {
  const GroundDirection u = line_of_sight(pilot);
  // The pilot's left of the line of sight: a quarter turn anticlockwise
  // seen from above (earth y is to the right of x).
  return scene_point(kWindsockBeyond * u.x + kWindsockAside * u.y,
                     kWindsockBeyond * u.y - kWindsockAside * u.x, 0.0);
}

double windsock_droop(double speed) {
  const double filled = std::isnan(speed) ? 0.0 : std::clamp(speed / kWindsockFullSpeed, 0.0, 1.0);
  return 0.5 * kPi * (1.0 - filled);
}

Mesh windsock_mesh(const WindsockView& wind, const PilotSpot& pilot) {
  Mesh mesh;
  const Point foot = windsock_mast(pilot);
  add_post(mesh, foot, kWindsockMastRadius, kWindsockHeight + kWindsockMouthRadius, 6, true,
           kMastColour);

  // Downwind over the ground, scene axes: the wind blows toward the
  // opposite of where it comes from.
  const double from = std::isfinite(wind.from_deg) ? deg_to_rad(wind.from_deg) : 0.0;
  const Point downwind{-std::cos(from), 0.0, -std::sin(from)};
  const Point up{0.0, 1.0, 0.0};
  const double droop = windsock_droop(wind.speed);
  // The sock's axis, downwind and down by the droop; `side` and `lift`
  // span its cross-sections (side level, lift up-and-downwind).
  const Point axis = along({std::cos(droop) * downwind.x, 0.0, std::cos(droop) * downwind.z}, up,
                           -std::sin(droop));
  const Point side{-downwind.z, 0.0, downwind.x};
  const Point lift =
      along({std::sin(droop) * downwind.x, 0.0, std::sin(droop) * downwind.z}, up, std::cos(droop));
  const Point mouth = along({foot.x, kWindsockHeight, foot.z}, downwind, kWindsockArm);

  // Limp, the cloth falls in on itself toward the tail; the hoop keeps
  // the mouth round.
  const double filled = 1.0 - droop / (0.5 * kPi);
  const double tail = kWindsockTailRadius * (0.35 + 0.65 * filled);
  const auto ring_point = [&](double s, int k) {
    const double r = kWindsockMouthRadius + (tail - kWindsockMouthRadius) * s / kWindsockLength;
    const double a = 2.0 * kPi * (k % kSides) / kSides;
    const Point centre = along(mouth, axis, s);
    return along(along(centre, side, r * std::cos(a)), lift, r * std::sin(a));
  };
  for (int band = 0; band < kWindsockBands; ++band) {
    const double s0 = kWindsockLength * band / kWindsockBands;
    const double s1 = kWindsockLength * (band + 1) / kWindsockBands;
    const Rgba colour = band % 2 == 0 ? kWindsockOrange : kWindsockWhite;
    for (int k = 0; k < kSides; ++k) {
      // Counter-clockwise seen from outside the cloth.
      mesh.quad(ring_point(s0, k), ring_point(s1, k), ring_point(s1, k + 1), ring_point(s0, k + 1),
                colour);
    }
  }
  bake_light(mesh, sun_direction(), kBakedAmbient, kBakedDiffuse);
  return mesh;
}

}  // namespace rcheli
