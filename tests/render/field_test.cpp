#include "render/field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "model/angles.h"
#include "render/free_helicopter.h"
#include "render/grass.h"
#include "render/lesson_target.h"
#include "render/mesh.h"
#include "render/windsock.h"

// The field's and the free helicopter's geometry and the grass texture,
// without a window: the shapes' sizes and facing, where each marking lies,
// the scenery's chunks, the grass's stripes and mipmaps.

namespace rcheli {
namespace {

// --- Shapes -----------------------------------------------------------------

// Closed shapes enclose their volume with their faces turned outward (a face
// turned inward vanishes when back faces are culled).
TEST(Mesh, ClosedShapesFaceOutwardAndEncloseTheirVolume) {
  struct Case {
    const char* name;
    Mesh mesh;
    double volume, tolerance;
  };
  Mesh box, beam, skewed, blob, loft;
  add_box(box, {1, 2, 3}, {3, 3, 7}, {1, 1, 1});
  add_beam(beam, {0, 0, 0}, {3, 4, 0}, 0.5, {0, 0, 1}, {1, 1, 1});
  const Point c[2][2][2] = {{{{0, 0, 0}, {0, 0, 1}}, {{-1, 2, 0}, {-1, 2, 1}}},
                            {{{2, 0, 0}, {2, 0, 1}}, {{1, 2, 0}, {1, 2, 1}}}};
  add_hexahedron(skewed, c, {1, 1, 1});
  add_blob(blob, {5, 5, 5}, {2, 1, 3}, 12, 24, {1, 1, 1});
  add_loft(loft, {{2, 0, 1, 1}, {0, 0, 1, 1}}, 32, [](int, int) { return Rgba{1, 1, 1}; });
  const Case cases[] = {
      // Exact but for the vertices' single precision.
      {"box", box, 2.0 * 1 * 4, 1e-5},
      {"beam", beam, 5.0 * 0.25, 1e-5},
      {"skewed box", skewed, 2.0 * 2 * 1, 1e-5},
      {"blob", blob, 4.0 / 3 * kPi * 6, 0.05 * 4.0 / 3 * kPi * 6},  // polygons inside the ellipsoid
      {"loft", loft, kPi * 2, 0.01 * kPi * 2},                      // a 32-sided cylinder
  };
  for (const Case& k : cases) {
    const double v = signed_volume(k.mesh);
    EXPECT_NEAR(v, k.volume, k.tolerance) << k.name;
    EXPECT_LE(v, k.volume + 1e-5) << k.name << ": polygons never enclose more than the shape";
  }
}

TEST(FreeHelicopter, MeshMatchesTheSizesTheViewUses) {
  const FreeHelicopterMeshes m = free_helicopter_meshes();
  ASSERT_FALSE(m.body.vertices.empty());
  EXPECT_GT(signed_volume(m.body), 0.0);
  double low_y = 1e9, front = -1e9, reach = 0.0, disc_reach = 0.0, disc_radius = 0.0;
  for (const Vertex& v : m.body.vertices) {
    low_y = std::min(low_y, double{v.position[1]});
    front = std::max(front, double{v.position[0]});
    reach = std::max(reach, double{std::hypot(v.position[0], v.position[1], v.position[2])});
  }
  for (const Vertex& v : m.discs.vertices) {
    reach = std::max(reach, double{std::hypot(v.position[0], v.position[1], v.position[2])});
    if (std::abs(v.position[1] - kHubHeight) < 0.01) {
      disc_radius = std::max(disc_radius, double{std::hypot(v.position[0], v.position[2])});
      disc_reach =
          std::max(disc_reach, double{std::hypot(v.position[0], v.position[1], v.position[2])});
    }
    EXPECT_LT(v.colour[3], 255) << "the discs are translucent";
  }
  EXPECT_NEAR(low_y, -kSkidDepth, 1e-6);  // standing on its skids at z = 0
  EXPECT_NEAR(front, kNoseTip.x, 1e-6);   // the marker at the nose's tip
  EXPECT_NEAR(disc_radius, 1.0, 1e-6);    // the main rotor: one rotor radius
  EXPECT_LE(disc_reach, kDiscReach);
  EXPECT_LE(reach, kHelicopterReach);
  EXPECT_GE(reach, 0.95 * kHelicopterReach);
}

// --- Markings ---------------------------------------------------------------------

// What the markings paint last at a point of the ground (earth x, y): the
// colour of the last triangle covering it, or none.
std::optional<Rgba> painted(const Mesh& mesh, double x, double y) {
  std::optional<Rgba> colour;
  for (std::size_t i = 0; i + 2 < mesh.vertices.size(); i += 3) {
    auto corner = [&](int k) {
      const float* p = mesh.vertices[i + k].position;
      return Point{p[0], 0.0, p[2]};  // scene z is earth y
    };
    const Point a = corner(0), b = corner(1), c = corner(2);
    auto side = [&](Point p, Point q) { return (q.x - p.x) * (y - p.z) - (q.z - p.z) * (x - p.x); };
    const double s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
    if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) {
      const std::uint8_t* c8 = mesh.vertices[i].colour;
      colour = Rgba{c8[0] / 255.0f, c8[1] / 255.0f, c8[2] / 255.0f};
    }
  }
  return colour;
}

bool paint(const std::optional<Rgba>& c) {
  return c && c->r > 0.9f && c->g > 0.9f && c->b > 0.9f;
}

TEST(FieldMarkings, PadRingsMarksAndMatLieWhereTheirSizesSay) {
  struct Pilot {
    const char* name;
    PilotSpot spot;
  };
  PilotSpot right;
  right.x = 0.0;
  right.y = 30.0;
  for (const Pilot& p : {Pilot{"behind", PilotSpot{}}, Pilot{"to the right", right}}) {
    const Mesh m = field_markings(p.spot);
    // The pad: its mat and the ring at its edge, the outer ring.
    EXPECT_TRUE(painted(m, 1.5, 1.5) && !paint(painted(m, 1.5, 1.5))) << p.name << ": the mat";
    EXPECT_TRUE(paint(painted(m, kPadRadius - 0.1, 0.4))) << p.name;
    EXPECT_FALSE(painted(m, -(kPadRadius + 0.2) * 0.6, (kPadRadius + 0.2) * 0.8)) << p.name;
    EXPECT_TRUE(paint(painted(m, 0.6 * kOuterRingRadius, -0.8 * kOuterRingRadius))) << p.name;
    EXPECT_FALSE(painted(m, 0.6 * (kOuterRingRadius + 0.4), 0.8 * (kOuterRingRadius + 0.4)))
        << p.name;
    // Marks across the line of sight every 10 ft from the pilot out to 60,
    // none in between.
    const double ux = -p.spot.x / std::hypot(p.spot.x, p.spot.y);
    const double uy = -p.spot.y / std::hypot(p.spot.x, p.spot.y);
    for (double d = kMarkSpacing; d <= kMarkReach; d += kMarkSpacing) {
      const double x = p.spot.x + d * ux, y = p.spot.y + d * uy;
      EXPECT_TRUE(paint(painted(m, x - 0.4 * kMarkLength * uy, y + 0.4 * kMarkLength * ux)))
          << p.name << ": mark at " << d << " ft";
      const double between = d + 0.5 * kMarkSpacing;
      const double bx = p.spot.x + between * ux, by = p.spot.y + between * uy;
      if (std::hypot(bx, by) > kOuterRingRadius + 1.0) {
        EXPECT_FALSE(painted(m, bx, by)) << p.name << ": nothing at " << between << " ft";
      }
    }
    EXPECT_FALSE(painted(m, p.spot.x + (kMarkReach + kMarkSpacing) * ux,
                         p.spot.y + (kMarkReach + kMarkSpacing) * uy))
        << p.name << ": no mark past " << kMarkReach << " ft";
    // The pilot's mat under the pilot, 3 ft square.
    const auto mat = painted(m, p.spot.x - 0.2 * ux, p.spot.y - 0.2 * uy);
    EXPECT_TRUE(mat && mat->b > mat->r + 0.1f) << p.name;
    EXPECT_FALSE(painted(m, p.spot.x - (0.5 * kPilotMatSide + 0.1) * ux,
                         p.spot.y - (0.5 * kPilotMatSide + 0.1) * uy))
        << p.name;
  }
}

// --- Scenery and sky ---------------------------------------------------------------

TEST(FieldScenery, ChunksHoldTheirThingsWhichStandOffTheFlyingArea) {
  const std::vector<SceneryChunk> chunks = field_scenery();
  ASSERT_GT(chunks.size(), 10u);
  double nearest = 1e9, tallest = 0.0;
  for (const SceneryChunk& c : chunks) {
    for (const Vertex& v : c.mesh.vertices) {
      const Point p{v.position[0], v.position[1], v.position[2]};
      // Culling a chunk by its sphere must never cull what it holds.
      EXPECT_LE(std::hypot(p.x - c.centre.x, p.y - c.centre.y, p.z - c.centre.z), c.radius + 1e-6);
      nearest = std::min(nearest, std::hypot(p.x, p.z));
      tallest = std::max(tallest, p.y);
      EXPECT_GE(p.y, -1e-6) << "nothing below the ground";
    }
  }
  // Bushes and trees tens of feet out at the nearest, none on the pad's 60 ft.
  EXPECT_GT(nearest, 60.0);
  EXPECT_LT(nearest, 100.0);
  EXPECT_GT(tallest, 45.0);
  EXPECT_LT(tallest, 75.0);
}

// The windsock and the target take what the program hands them: any wind
// or size gives finite geometry (nothing for a size that is no length),
// and the sock's droop runs from hanging to straight out.
TEST(FieldWindsockAndTarget, AnyInputGivesFiniteGeometry) {
  const double nan = std::nan(""), inf = INFINITY;
  struct Droop {
    double speed, degrees;
  };
  for (const Droop d : {Droop{0.0, 90.0}, Droop{-3.0, 90.0}, Droop{nan, 90.0}, Droop{12.5, 45.0},
                        Droop{25.0, 0.0}, Droop{inf, 0.0}}) {
    EXPECT_NEAR(rad_to_deg(windsock_droop(d.speed)), d.degrees, 1e-9) << d.speed;
  }
  const auto finite = [](const Mesh& m) {
    return std::all_of(m.vertices.begin(), m.vertices.end(), [](const Vertex& v) {
      return std::isfinite(v.position[0]) && std::isfinite(v.position[1]) &&
             std::isfinite(v.position[2]);
    });
  };
  for (const WindsockView w : {WindsockView{nan, 0.0}, WindsockView{10.0, nan},
                               WindsockView{inf, -inf}, WindsockView{1e300, 1e300}}) {
    const Mesh m = windsock_mesh(w, PilotSpot{nan, inf});
    EXPECT_FALSE(m.vertices.empty());
    EXPECT_TRUE(finite(m)) << w.speed << " " << w.from_deg;
  }
  using Shape = TargetView::Shape;
  struct Target {
    TargetView view;
    bool drawn;
  };
  const Target targets[] = {
      {{Shape::height, 0, 0, 5, 1}, true},          {{Shape::ring, 7, -7, 5, 2, 3}, true},
      {{Shape::box, 10, 0, 5, 2, 0, 2, 2}, true},   {{Shape::height, nan, 0, 5, 1}, false},
      {{Shape::ring, 0, 0, 5, 1, -1}, false},       {{Shape::box, 0, 0, 5, 1, 0, inf, 2}, false},
      {{Shape::box, 0, 0, inf, 1, 0, 2, 2}, false},
  };
  for (const Target& t : targets) {
    const Mesh m = target_mesh(t.view);
    EXPECT_EQ(!m.vertices.empty(), t.drawn) << int(t.view.shape) << " " << t.view.x;
    EXPECT_TRUE(finite(m));
  }
}

TEST(FieldSky, HazeLightensTheBlueTowardTheHorizon) {
  const Rgba horizon = sky_colour(0.0), below = sky_colour(-0.1), top = sky_colour(kPi / 2);
  EXPECT_FLOAT_EQ(horizon.b, kHorizonColour.b);
  EXPECT_FLOAT_EQ(below.r, kHorizonColour.r);
  EXPECT_FLOAT_EQ(top.r, kSkyColour.r);
  EXPECT_FLOAT_EQ(sky_colour(deg_to_rad(kHazeTop)).g, kSkyColour.g);
  Rgba last = horizon;
  for (double degrees = 0.25; degrees <= kHazeTop; degrees += 0.25) {
    const Rgba c = sky_colour(deg_to_rad(degrees));
    EXPECT_LE(c.r, last.r) << degrees;  // the red of the haze fades
    EXPECT_LE(c.g, last.g) << degrees;
    EXPECT_GT(c.b - c.r, 0.1f) << degrees;  // always a blue
    last = c;
  }
  EXPECT_GT(horizon.r - top.r, 0.3f);
}

// --- Grass ------------------------------------------------------------------------

double mean(const Image& image, int channel, int x0, int y0, int x1, int y1) {
  double sum = 0.0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) sum += image.rgb[(std::size_t(y) * image.size + x) * 3 + channel];
  }
  return sum / ((x1 - x0) * (y1 - y0)) / 255.0;
}

// Mean step in green from one column to the next at column x (wrapping).
double seam(const Image& image, int x) {
  double sum = 0.0;
  for (int y = 0; y < image.size; ++y) {
    const int a = image.rgb[(std::size_t(y) * image.size + x) * 3 + 1];
    const int b = image.rgb[(std::size_t(y) * image.size + (x + 1) % image.size) * 3 + 1];
    sum += std::abs(a - b);
  }
  return sum / image.size;
}

TEST(Grass, TileRepeatsWithoutASeamAndShowsItsStripes) {
  const Image tile = grass_tile();
  ASSERT_EQ(tile.size, kGrassTexels);
  const int n = tile.size, h = n / 2;
  // The wrap is a stripe's edge like the one in the middle, no sharper;
  // both stand out from the columns inside a square.
  EXPECT_NEAR(seam(tile, n - 1), seam(tile, h - 1), 0.25 * seam(tile, h - 1));
  EXPECT_GT(seam(tile, h - 1), 1.5 * seam(tile, h / 2));
  // Light and dark squares of the checker, a seventh apart.
  const double light = mean(tile, 1, 0, 0, h, h) + mean(tile, 1, h, h, n, n);
  const double dark = mean(tile, 1, h, 0, n, h) + mean(tile, 1, 0, h, h, n);
  EXPECT_NEAR(light / dark, 1.07 / 0.93, 0.03);
  // Its mean is the untextured grass's colour.
  EXPECT_NEAR(mean(tile, 0, 0, 0, n, n), kGrassColour.r, 0.01);
  EXPECT_NEAR(mean(tile, 1, 0, 0, n, n), kGrassColour.g, 0.01);
  EXPECT_NEAR(mean(tile, 2, 0, 0, n, n), kGrassColour.b, 0.01);
}

TEST(Grass, MipChainHalvesToOneTexelKeepingTheMean) {
  const Image tile = grass_tile();
  const std::vector<Image> chain = mip_chain(tile);
  ASSERT_EQ(chain.size(), 10u);  // 512 .. 1
  for (std::size_t i = 1; i < chain.size(); ++i) {
    ASSERT_EQ(chain[i].size, chain[i - 1].size / 2);
    ASSERT_EQ(chain[i].rgb.size(), std::size_t(chain[i].size) * chain[i].size * 3);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(mean(chain[i], c, 0, 0, chain[i].size, chain[i].size),
                  mean(chain[i - 1], c, 0, 0, chain[i - 1].size, chain[i - 1].size), 1.0 / 255)
          << "level " << i;
    }
  }
  // A texel of a level is the average of the four under it.
  const Image& one = chain[1];
  int sum = 0;
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) sum += tile.rgb[(std::size_t(6 + dy) * tile.size + 8 + dx) * 3];
  }
  EXPECT_EQ(one.rgb[(std::size_t(3) * one.size + 4) * 3], (sum + 2) / 4);
}

}  // namespace
}  // namespace rcheli
