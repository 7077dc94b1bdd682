// Watches regions of a window's pixels, as a camera on the screen would:
// polls each region about 2,000 times a second (XGetImage) and prints one
// line when its pixels change, flushed at once:
//   <monotonic ns> <region index>
// The latency benchmark (free_flight_latency.py) times stick changes to
// these lines.
//   rcheli_bench_pixels WINDOW_ID SECONDS WxH+X+Y...
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

struct Watched {
  int x, y;
  unsigned width, height;
  std::vector<char> last;
  bool seen = false;
};

long long monotonic_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: rcheli_bench_pixels WINDOW_ID SECONDS WxH+X+Y...\n", stderr);
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const double seconds = std::strtod(argv[2], nullptr);
  std::vector<Watched> regions;
  for (int i = 3; i < argc; ++i) {
    Watched r{};
    if (std::sscanf(argv[i], "%ux%u+%d+%d", &r.width, &r.height, &r.x, &r.y) != 4 || r.width == 0 ||
        r.height == 0 || r.width > 4096 || r.height > 4096) {
      std::fprintf(stderr, "rcheli_bench_pixels: not a region: %s\n", argv[i]);
      return 2;
    }
    regions.push_back(r);
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("rcheli_bench_pixels: no display\n", stderr);
    return 1;
  }
  const long long end = monotonic_ns() + static_cast<long long>(seconds * 1e9);
  const timespec pause{0, 500000};  // 0.5 ms between polls
  while (monotonic_ns() < end) {
    for (std::size_t i = 0; i < regions.size(); ++i) {
      Watched& r = regions[i];
      XImage* image = XGetImage(display, window, r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
      if (image == nullptr) {
        std::fputs("rcheli_bench_pixels: the window is gone\n", stderr);
        return 1;
      }
      const long long now = monotonic_ns();
      const std::size_t size = static_cast<std::size_t>(image->bytes_per_line) * r.height;
      if (r.seen && (r.last.size() != size || std::memcmp(r.last.data(), image->data, size) != 0)) {
        if (std::printf("%lld %zu\n", now, i) < 0 || std::fflush(stdout) != 0) return 1;
      }
      r.last.assign(image->data, image->data + size);
      r.seen = true;
      XDestroyImage(image);
    }
    nanosleep(&pause, nullptr);
  }
  XCloseDisplay(display);
  return 0;
}
