// Reading a rendered frame back and saving it as a PNG file, for the
// screenshot tool and the renderer's tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace rcheli {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, bottom row first (OpenGL order)
  std::vector<float> depth;       // window depth in [0, 1], same order; empty if not read

  const std::uint8_t* pixel(int x, int y) const { return &rgb[3 * (std::size_t(y) * width + x)]; }
  float depth_at(int x, int y) const { return depth[std::size_t(y) * width + x]; }
};

// Reads the colour (and, if asked, depth) of the current read buffer over
// (0, 0)..(width, height) of the current context.
Frame read_frame(int width, int height, bool with_depth = false);

// Writes the frame's colour as an 8-bit RGB PNG, top row first, to `out`.
// False when the frame is empty or the stream takes the bytes badly. A file
// is written whole or not at all through link/safe_files.h's replace_file.
bool write_png(std::FILE* out, const Frame& frame);

}  // namespace rcheli
