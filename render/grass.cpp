#include "render/grass.h"

#include <algorithm>
#include <cmath>

namespace rcheli {
namespace {

// How far each layer moves the grass's colour.
constexpr double kStripe = 0.07;  // light and dark squares: +-7 % (the mower's two directions)
constexpr double kPatch = 0.06;   // patches of about 5 ft: +-6 %
constexpr double kTuft = 0.07;    // tufts of about 8 in: +-7 %
constexpr double kBlade = 0.08;   // single texels: +-8 %, a little toward yellow when light

// A well-mixed 32-bit hash of a lattice point and a layer.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t layer) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ layer * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// -1 .. 1 at a lattice point.
double lattice(int x, int y, std::uint32_t layer) {
  return hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), layer) / 2147483647.5 -
         1.0;
}

// Smooth value noise, -1 .. 1, with lattice points every `cell` texels;
// periodic over the tile because the lattice wraps.
double value_noise(int x, int y, int cell, int size, std::uint32_t layer) {
  const int cells = size / cell;
  const int i = x / cell, j = y / cell;
  const double fx = static_cast<double>(x % cell) / cell, fy = static_cast<double>(y % cell) / cell;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const int i1 = (i + 1) % cells, j1 = (j + 1) % cells;
  const double top = lattice(i, j, layer) * (1 - sx) + lattice(i1, j, layer) * sx;
  const double bottom = lattice(i, j1, layer) * (1 - sx) + lattice(i1, j1, layer) * sx;
  return top * (1 - sy) + bottom * sy;
}

}  // namespace

Image grass_tile() {
  Image image;
  image.size = kGrassTexels;
  const int n = kGrassTexels;
  const double grass[3] = {kGrassColour.r, kGrassColour.g, kGrassColour.b};
  image.rgb.resize(std::size_t(n) * n * 3);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const bool light = ((x * 2 / n) + (y * 2 / n)) % 2 == 0;
      const double blade = lattice(x, y, 3);
      const double shade = 1.0 + (light ? kStripe : -kStripe) +
                           kPatch * value_noise(x, y, 128, n, 1) +
                           kTuft * value_noise(x, y, 16, n, 2) + kBlade * blade;
      // Light blades lean yellow, dark ones blue-green.
      const double tint[3] = {1.0 + 0.5 * kBlade * blade, 1.0, 1.0 - 0.5 * kBlade * blade};
      for (int c = 0; c < 3; ++c) {
        const double value = std::clamp(grass[c] * shade * tint[c], 0.0, 1.0);
        image.rgb[(std::size_t(y) * n + x) * 3 + c] =
            static_cast<std::uint8_t>(std::lround(value * 255.0));
      }
    }
  }
  return image;
}

std::vector<Image> mip_chain(const Image& image) {
  std::vector<Image> chain{image};
  while (chain.back().size > 1) {
    const Image& above = chain.back();
    Image level;
    level.size = above.size / 2;
    level.rgb.resize(std::size_t(level.size) * level.size * 3);
    for (int y = 0; y < level.size; ++y) {
      for (int x = 0; x < level.size; ++x) {
        for (int c = 0; c < 3; ++c) {
          auto at = [&](int dx, int dy) {
            return int{above.rgb[((std::size_t(2 * y + dy) * above.size) + 2 * x + dx) * 3 + c]};
          };
          level.rgb[(std::size_t(y) * level.size + x) * 3 + c] =
              static_cast<std::uint8_t>((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
        }
      }
    }
    chain.push_back(std::move(level));
  }
  return chain;
}

}  // namespace rcheli
