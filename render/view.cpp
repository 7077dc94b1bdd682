#include "render/view.h"

#include <algorithm>
#include <cmath>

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

}  // namespace

ViewOptions free_flight_view() {
  ViewOptions view;
  view.auto_zoom = true;
  view.inset = true;
  view.nose_marker = true;
  view.whole_ground = true;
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

}  // namespace rcheli
