#include "render/free_helicopter.h"

namespace rcheli {
namespace {

// The cabin, nose first: a body of eight sides, 1 long, 0.36 high, 0.26
// wide (a large model's proportions to its rotor).
const std::vector<Station> kCabin = {
    {0.64, -0.02, 0.025, 0.025},  // nose tip
    {0.54, -0.01, 0.10, 0.08},    //
    {0.36, 0.00, 0.16, 0.12},     // windscreen's lower edge
    {0.06, 0.01, 0.18, 0.13},     // widest
    {-0.20, 0.02, 0.14, 0.10},    //
    {-0.32, 0.04, 0.06, 0.05},    // into the boom
};

constexpr int kCabinSides = 8;

// The top two sides and the two next to them, where the windscreen is.
bool upper(int side) {
  return side <= 1 || side >= kCabinSides - 2;
}

Rgba cabin_colour(int segment, int side) {
  switch (segment) {
    case 0:
      return kNoseColour;
    case 1:
      return upper(side) ? kWindscreenColour : kNoseColour;
    case 2:
      return side == 0 || side == kCabinSides - 1 ? kWindscreenColour : kCabinColour;
    case 3:
      return kCabinColour;
    default:
      return kFinColour;  // the tail cone: the tail's colour, seen when the tail points at the
                          // pilot
  }
}

Rgba boom_colour(int, int) {
  return kBoomColour;
}

// A fin: a slab of thickness 2 * half_z whose rear edge runs from
// rear_bottom to rear_top and front edge from front_bottom to front_top (x, y).
void add_fin(Mesh& mesh, Point rear_bottom, Point rear_top, Point front_bottom, Point front_top,
             double half_z) {
  const Point edge[2][2] = {{rear_bottom, rear_top}, {front_bottom, front_top}};
  Point c[2][2][2];
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      for (int k = 0; k < 2; ++k) c[i][j][k] = {edge[i][j].x, edge[i][j].y, k ? half_z : -half_z};
    }
  }
  add_hexahedron(mesh, c, kFinColour);
}

}  // namespace

FreeHelicopterMeshes free_helicopter_meshes() {
  FreeHelicopterMeshes m;
  Mesh& body = m.body;
  add_loft(body, kCabin, kCabinSides, cabin_colour);
  add_loft(body, {{-0.28, 0.05, 0.045, 0.045}, {-1.14, 0.08, 0.03, 0.03}}, 8, boom_colour);

  // Upper and lower fin, swept back; the horizontal stabiliser.
  add_fin(body, {-1.20, 0.06, 0}, {-1.25, 0.36, 0}, {-1.05, 0.06, 0}, {-1.17, 0.36, 0}, 0.015);
  add_fin(body, {-1.22, -0.10, 0}, {-1.19, 0.05, 0}, {-1.16, -0.08, 0}, {-1.10, 0.05, 0}, 0.015);
  add_box(body, {-0.92, 0.055, -0.17}, {-0.82, 0.075, 0.17}, kFinColour);

  // Skids: runners with turned-up toes, two struts each.
  for (double side : {-1.0, 1.0}) {
    const double z = 0.2 * side;
    const double runner = -kSkidDepth + 0.015;
    add_beam(body, {-0.26, runner, z}, {0.36, runner, z}, 0.03, {0, 0, 1}, kSkidColour);
    add_beam(body, {0.36, runner, z}, {0.45, -0.22, z}, 0.03, {0, 0, 1}, kSkidColour);
    add_beam(body, {0.18, runner, z}, {0.16, -0.12, 0.09 * side}, 0.03, {1, 0, 0}, kSkidColour);
    add_beam(body, {-0.12, runner, z}, {-0.10, -0.12, 0.08 * side}, 0.03, {1, 0, 0}, kSkidColour);
  }

  // Mast and rotor head; the tail rotor's hub on the right of the fin.
  add_beam(body, {0.0, 0.15, 0.0}, {0.0, kHubHeight, 0.0}, 0.035, {1, 0, 0}, kMastColour);
  add_box(body, {-0.05, kHubHeight - 0.02, -0.05}, {0.05, kHubHeight + 0.02, 0.05}, kSkidColour);
  const Point tail_hub{-1.16, 0.12, 0.06};
  add_box(body, {tail_hub.x - 0.02, tail_hub.y - 0.02, 0.015},
          {tail_hub.x + 0.02, tail_hub.y + 0.02, 0.07}, kMastColour);

  // The discs the blades sweep: the main rotor's darker toward the tip path.
  add_disc(m.discs, {0.0, kHubHeight + 0.005, 0.0}, 1.0, 48, false, kMainDiscColour,
           kMainDiscRimColour);
  add_disc(m.discs, {tail_hub.x, tail_hub.y, 0.075}, 0.24, 24, true, kTailDiscColour);
  return m;
}

}  // namespace rcheli
