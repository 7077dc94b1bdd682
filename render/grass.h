// The mown grass of the free view's field, made by code at start-up: one
// square tile that repeats without a seam, and its chain of smaller copies
// for mipmapping, so that far grass averages to its colour instead of
// shimmering. No OpenGL here.
#pragma once

#include <cstdint>
#include <vector>

#include "render/mesh.h"

namespace rcheli {

struct Image {
  int size = 0;                   // pixels on a side
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, row by row
};

// Mown grass in daylight: the tile's mean colour, and the grass's colour
// where it is drawn without its texture.
inline constexpr Rgba kGrassColour{0.33f, 0.52f, 0.20f};

// Texels on a side of the grass tile: 512 over a 20 ft tile is about half an
// inch a texel, finer than the screen shows the grass at the pad.
inline constexpr int kGrassTexels = 512;

// The tile: a checker of four mowing stripes (two light, two dark squares,
// each half the tile on a side), fine blade-scale noise and patches a few
// inches across, all periodic over the tile. The same every time.
Image grass_tile();

// The mipmap chain of a square image whose side is a power of two: the image
// itself, then each level the 2 x 2 average of the one before, down to 1 x 1.
std::vector<Image> mip_chain(const Image& image);

}  // namespace rcheli
