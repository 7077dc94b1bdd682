/*
 * Copies the current OpenGL read buffer into a Frame and encodes its colour as PNG. Rows stay
 * tightly packed and bottom first in memory; the flip happens only while encoding.
 */
#include "render/capture.h"

#include <GL/gl.h>
#include <png.h>

#include <cstdio>

namespace rcheli {

Frame read_frame(int width, int height, bool with_depth) {
  Frame frame;
  frame.width = width;
  frame.height = height;
  frame.rgb.resize(std::size_t(width) * height * 3);
  glFinish();
  // At the default alignment of 4, a 5-pixel row of 15 bytes would take 16 and the read would
  // overrun rgb.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, frame.rgb.data());
  if (with_depth) {
    frame.depth.resize(std::size_t(width) * height);
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, frame.depth.data());
  }
  return frame;
}

bool write_png(std::FILE* out, const Frame& frame) {
  // Signs are tested first, as a negative size would wrap in the cast; the exact length keeps
  // libpng's reads inside rgb.
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.rgb.size() != std::size_t(frame.width) * frame.height * 3) {
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(frame.width);
  image.height = static_cast<png_uint_32>(frame.height);
  image.format = PNG_FORMAT_RGB;
  // A negative row stride writes the bottom-up OpenGL rows top row first.
  const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
  const bool ok = png_image_write_to_stdio(&image, out, 0, frame.rgb.data(), stride, nullptr) != 0;
  png_image_free(&image);
  return ok && std::ferror(out) == 0;
}

}  // namespace rcheli
