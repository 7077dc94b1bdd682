// The link's own cost: reads frames from COM<n> with read_stick_frame, as
// the simulator does, for a number of seconds, and prints how many came and
// the processor time the reading took (getrusage). Built against the
// ordinary link it shows what waiting for frames costs; built with
// RCHELI_LINK_BUSY_POLL, what a busy poll costs.
//   rcheli_bench_link COM SECONDS
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "link/serial_port.h"
#include "link/stick_frame.h"

namespace {

double processor_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: rcheli_bench_link COM SECONDS\n", stderr);
    return 2;
  }
  const rcheli::PortHandle port = rcheli::open_stick_port(std::atoi(argv[1]));
  if (port == -1) {
    std::perror("rcheli_bench_link: COM port");
    return 1;
  }
  const double seconds = std::atof(argv[2]);
  using Clock = std::chrono::steady_clock;
  rcheli::StickFrame frame{};
  rcheli::read_stick_frame(port, &frame);  // in step with the stream from here
  const double cpu0 = processor_seconds();
  const auto start = Clock::now();
  long frames = 0;
  while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
    rcheli::read_stick_frame(port, &frame);
    ++frames;
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = processor_seconds() - cpu0;
  std::printf(
      "%ld frames in %.1f s (%.1f per s), reading took %.3f s of processor time: %.2f %% of "
      "one core\n",
      frames, wall, frames / wall, cpu, 100.0 * cpu / wall);
  rcheli::close_port(port);
  return 0;
}
