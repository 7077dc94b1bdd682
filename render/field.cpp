#include "render/field.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model/angles.h"

namespace rcheli {
namespace {

constexpr Rgba kMatColour{0.58f, 0.58f, 0.55f};       // the pad: a grey mat
constexpr Rgba kPaintColour{0.94f, 0.94f, 0.92f};     // rings and marks
constexpr Rgba kPilotMatColour{0.22f, 0.28f, 0.42f};  // blue-grey
constexpr Rgba kWoodColour{0.55f, 0.45f, 0.33f};      // the fence
constexpr Rgba kBarkColour{0.34f, 0.25f, 0.16f};

Point scene(double x, double y, double height = 0.0) {
  return {x, height, y};
}

// A flat rectangle on the ground about (x, y), `along` ft in the direction
// (ux, uy) and `across` ft at right angles to it.
void add_patch(Mesh& mesh, double x, double y, double ux, double uy, double along, double across,
               Rgba colour) {
  const double ax = 0.5 * along * ux, ay = 0.5 * along * uy;
  const double cx = -0.5 * across * uy, cy = 0.5 * across * ux;
  // Corners counter-clockwise seen from above (scene y up, earth y as scene z).
  const Point a = scene(x - ax - cx, y - ay - cy);
  const Point b = scene(x - ax + cx, y - ay + cy);
  const Point c = scene(x + ax + cx, y + ay + cy);
  const Point d = scene(x + ax - cx, y + ay - cy);
  mesh.quad(a, b, c, d, colour);
}

// A small seeded generator, so that the scenery is the same every run.
class Scatter {
 public:
  explicit Scatter(std::uint32_t seed) : state_(seed) {}
  // Uniform in [low, high).
  double between(double low, double high) {
    state_ = state_ * 1664525u + 1013904223u;
    return low + (high - low) * (state_ >> 8) / 16777216.0;
  }

 private:
  std::uint32_t state_;
};

Rgba leaf(Scatter& scatter) {
  const float shade = static_cast<float>(scatter.between(0.8, 1.15));
  return {0.17f * shade, 0.34f * shade, 0.12f * static_cast<float>(scatter.between(0.8, 1.2))};
}

// The scenery in chunks of kChunkSize ft squares of the ground, by where
// each thing stands.
constexpr double kChunkSize = 200.0;

class Chunks {
 public:
  Mesh& at(double x, double y) {
    const long i = std::lround(std::floor(x / kChunkSize));
    const long j = std::lround(std::floor(y / kChunkSize));
    for (Cell& cell : cells_) {
      if (cell.i == i && cell.j == j) return cell.mesh;
    }
    cells_.push_back({i, j, {}});
    return cells_.back().mesh;
  }
  std::vector<SceneryChunk> finish(Point sun) {
    std::vector<SceneryChunk> chunks;
    for (Cell& cell : cells_) {
      bake_light(cell.mesh, sun, kBakedAmbient, kBakedDiffuse);
      Point low{1e30, 1e30, 1e30}, high{-1e30, -1e30, -1e30};
      for (const Vertex& v : cell.mesh.vertices) {
        low = {std::min(low.x, double{v.position[0]}), std::min(low.y, double{v.position[1]}),
               std::min(low.z, double{v.position[2]})};
        high = {std::max(high.x, double{v.position[0]}), std::max(high.y, double{v.position[1]}),
                std::max(high.z, double{v.position[2]})};
      }
      const Point centre{(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
      const double radius = 0.5 * std::sqrt((high.x - low.x) * (high.x - low.x) +
                                            (high.y - low.y) * (high.y - low.y) +
                                            (high.z - low.z) * (high.z - low.z));
      chunks.push_back({std::move(cell.mesh), centre, radius});
    }
    return chunks;
  }

 private:
  struct Cell {
    long i, j;
    Mesh mesh;
  };
  std::vector<Cell> cells_;
};

// A broad-leaved tree: a trunk and a crown, of two blobs for a tall tree
// near enough to show it; far ones a simpler shape.
void add_tree(Chunks& chunks, double x, double y, double height, double crown, bool near,
              Scatter& scatter) {
  Mesh& mesh = chunks.at(x, y);
  add_post(mesh, scene(x, y), 0.04 * height, 0.55 * height, near ? 5 : 4, false, kBarkColour);
  const double middle = 0.62 * height;
  add_blob(mesh, scene(x, y, middle), {crown, 0.38 * height, crown}, 3, near ? 6 : 5,
           leaf(scatter));
  if (near && height > 35.0) {
    add_blob(mesh, scene(x + 0.3 * crown, y - 0.35 * crown, middle + 0.15 * height),
             {0.7 * crown, 0.25 * height, 0.7 * crown}, 3, 6, leaf(scatter));
  }
}

// Trees along a line from (x0, y0) to (x1, y1) about every `spacing` ft,
// `low` to `high` ft tall, leaving out those whose y falls in the gap.
void add_tree_line(Chunks& chunks, double x0, double y0, double x1, double y1, double spacing,
                   double low, double high, Scatter& scatter, double gap_low = 0.0,
                   double gap_high = 0.0) {
  const double length = std::hypot(x1 - x0, y1 - y0);
  const int count = static_cast<int>(length / spacing);
  for (int i = 0; i <= count; ++i) {
    const double t = (i + scatter.between(-0.3, 0.3)) / count;
    const double x = x0 + t * (x1 - x0) + scatter.between(-0.3, 0.3) * spacing;
    const double y = y0 + t * (y1 - y0) + scatter.between(-0.3, 0.3) * spacing;
    const double height = scatter.between(low, high);
    const double crown = scatter.between(0.28, 0.38) * height;
    if (y > gap_low && y < gap_high) continue;
    add_tree(chunks, x, y, height, crown, false, scatter);
  }
}

// The edge of a wood far out, from (x0, y0) to (x1, y1): at that distance
// single trees are a pixel or two, so it is one wall with a ragged top,
// 40 to 60 ft tall, facing the take-off spot.
void add_wood_edge(Chunks& chunks, double x0, double y0, double x1, double y1, Scatter& scatter) {
  constexpr double step = 25.0;  // ft between the top's corners
  const double length = std::hypot(x1 - x0, y1 - y0);
  const int count = static_cast<int>(length / step);
  const double phase1 = scatter.between(0, 6.3), phase2 = scatter.between(0, 6.3);
  auto top = [&](int i) {
    const double s = i * step;
    return 50.0 + 7.0 * std::sin(s / 37.0 + phase1) + 4.0 * std::sin(s / 13.0 + phase2);
  };
  // Facing the take-off spot: the wall's normal (scene axes) toward the origin.
  const double dx = (x1 - x0) / count, dy = (y1 - y0) / count;
  const bool flip = (x0 * dy - y0 * dx) > 0.0;
  double height = top(0);
  for (int i = 0; i < count; ++i) {
    const double next = top(i + 1) + scatter.between(-2.5, 2.5);
    const double xa = x0 + i * dx, ya = y0 + i * dy, xb = xa + dx, yb = ya + dy;
    const float shade = static_cast<float>(scatter.between(0.85, 1.1));
    const Rgba colour{0.14f * shade, 0.27f * shade, 0.10f * shade};
    Mesh& mesh = chunks.at(xa, ya);
    if (flip) {
      mesh.quad(scene(xa, ya), scene(xb, yb), scene(xb, yb, next), scene(xa, ya, height), colour);
    } else {
      mesh.quad(scene(xa, ya), scene(xa, ya, height), scene(xb, yb, next), scene(xb, yb), colour);
    }
    height = next;
  }
}

}  // namespace

Rgba sky_colour(double elevation) {
  const double degrees = rad_to_deg(elevation);
  double t = degrees >= kHazeTop ? 1.0 : 0.0;
  for (std::size_t i = 0; i + 1 < std::size(kHazeBends); ++i) {
    const HazeBend &low = kHazeBends[i], &high = kHazeBends[i + 1];
    if (degrees >= low.elevation && degrees < high.elevation) {
      t = low.toward_blue + (high.toward_blue - low.toward_blue) * (degrees - low.elevation) /
                                (high.elevation - low.elevation);
    }
  }
  const auto mix = [t](float h, float z) { return static_cast<float>(h + t * (z - h)); };
  return {mix(kHorizonColour.r, kSkyColour.r), mix(kHorizonColour.g, kSkyColour.g),
          mix(kHorizonColour.b, kSkyColour.b)};
}

Point sun_direction() {
  const Point& s = kSunDirection;
  const double length = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
  return {s.x / length, s.y / length, s.z / length};
}

GroundDirection line_of_sight(const PilotSpot& pilot) {
  const double reach = std::hypot(pilot.x, pilot.y);
  if (!(reach > 1e-6) || !std::isfinite(reach)) return {1.0, 0.0};
  return {-pilot.x / reach, -pilot.y / reach};
}

Mesh near_grass() {
  Mesh mesh;
  const double r = kHazeStart;
  mesh.quad(scene(-r, -r), scene(-r, r), scene(r, r), scene(r, -r), {1.0f, 1.0f, 1.0f});
  return mesh;
}

Mesh far_grass() {
  Mesh mesh;
  const double r = kHazeStart, g = kGroundRadius;
  const Rgba white{1.0f, 1.0f, 1.0f};
  mesh.quad(scene(r, -r), scene(r, r), scene(g, g), scene(g, -g), white);      // ahead
  mesh.quad(scene(-r, r), scene(-r, -r), scene(-g, -g), scene(-g, g), white);  // behind
  mesh.quad(scene(-r, -r), scene(r, -r), scene(g, -g), scene(-g, -g), white);  // left
  mesh.quad(scene(r, r), scene(-r, r), scene(-g, g), scene(g, g), white);      // right
  return mesh;
}

Mesh field_markings(const PilotSpot& pilot) {
  Mesh mesh;
  add_disc(mesh, scene(0, 0), kPadRadius, 32, false, kMatColour);
  add_ring(mesh, scene(0, 0), kPadRadius - kRingWidth, kPadRadius, 32, kPaintColour);
  add_ring(mesh, scene(0, 0), kOuterRingRadius - 0.5 * kRingWidth,
           kOuterRingRadius + 0.5 * kRingWidth, 64, kPaintColour);
  // A cross on the pad along the starting heading and across it.
  add_patch(mesh, 0, 0, 1, 0, 2.0, 0.25, kPaintColour);
  add_patch(mesh, 0, 0, 0, 1, 2.0, 0.25, kPaintColour);

  const GroundDirection sight = line_of_sight(pilot);
  const double ux = sight.x, uy = sight.y;
  for (double d = kMarkSpacing; d <= kMarkReach + 1e-9; d += kMarkSpacing) {
    add_patch(mesh, pilot.x + d * ux, pilot.y + d * uy, ux, uy, kMarkWidth, kMarkLength,
              kPaintColour);
  }
  add_patch(mesh, pilot.x, pilot.y, ux, uy, kPilotMatSide, kPilotMatSide, kPilotMatColour);
  // Its front edge, toward the line of sight.
  add_patch(mesh, pilot.x + 0.5 * kPilotMatSide * ux, pilot.y + 0.5 * kPilotMatSide * uy, ux, uy,
            0.2, kPilotMatSide, kPaintColour);
  return mesh;
}

std::vector<SceneryChunk> field_scenery() {
  Chunks chunks;
  Scatter scatter(20);

  // Single trees at 100 to 250 ft: (x, y, height).
  struct Tree {
    double x, y, height;
  };
  constexpr Tree trees[] = {{140, -95, 38},  {175, 62, 45},  {95, 135, 30},  {-40, -150, 42},
                            {240, -175, 50}, {60, -215, 35}, {-95, 125, 28}, {20, 190, 40}};
  for (const Tree& t : trees) add_tree(chunks, t.x, t.y, t.height, 0.3 * t.height, true, scatter);

  // The tree line ahead, with a gap straight out that shows the wood
  // beyond; the one on the left; the wood's edge ahead and to the left.
  add_tree_line(chunks, kTreeLineX, -520, kTreeLineX + 40, 420, 30, 35, 55, scatter, -70, 60);
  add_tree_line(chunks, -120, kLeftTreeLineY, 440, kLeftTreeLineY - 30, 26, 30, 50, scatter);
  // Behind the pilot and to the right, farther off, with gaps.
  add_tree_line(chunks, kBehindTreeLineX, -420, kBehindTreeLineX - 30, 380, 34, 30, 50, scatter,
                -40, 90);
  add_tree_line(chunks, -200, kRightTreeLineY, 300, kRightTreeLineY + 40, 34, 30, 45, scatter);
  add_wood_edge(chunks, kWoodsX, -2600, kWoodsX + 200, 2600, scatter);
  add_wood_edge(chunks, -800, -2300, kWoodsX, -2600, scatter);
  add_wood_edge(chunks, -1800, 2400, -1900, -2300, scatter);

  // Bushes along the fence and here and there, 3 to 5 ft high.
  struct Bush {
    double x, y, size;
  };
  constexpr Bush bushes[] = {{104, -78, 5}, {100, -66, 4}, {106, 72, 5},  {98, 84, 3.5},
                             {45, -105, 4}, {-20, 95, 3},  {150, -140, 5}};
  for (const Bush& b : bushes) {
    add_blob(chunks.at(b.x, b.y), scene(b.x, b.y, 0.5 * b.size),
             {0.7 * b.size, 0.5 * b.size, 0.6 * b.size}, 3, 6, {0.20f, 0.36f, 0.13f});
  }

  // The fence: posts every 8 ft and two rails.
  Mesh& fence = chunks.at(kFenceX, 0.0);
  for (double y = -kFenceHalfSpan; y <= kFenceHalfSpan + 1e-9; y += kFencePostSpacing) {
    add_post(fence, scene(kFenceX, y), 0.22, kFencePostHeight, 4, true, kWoodColour);
  }
  for (double rail : {1.6, 3.3}) {
    add_box(fence, scene(kFenceX - 0.1, -kFenceHalfSpan, rail - 0.15),
            scene(kFenceX + 0.1, kFenceHalfSpan, rail + 0.15), kWoodColour);
  }

  return chunks.finish(sun_direction());
}

}  // namespace rcheli
