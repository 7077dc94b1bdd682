/*
 * Reports are made from within the caller's count and wake calls, with no timer here, so a loop
 * that stops calling gets no lines. The counters do nothing until run_stats_open has opened the
 * file, which also sets the zero of the time column.
 */
#include "app/run_stats.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "link/safe_files.h"

namespace rcheli {
namespace {

using Clock = std::chrono::steady_clock;

std::FILE* stats_file = nullptr;
Clock::time_point start;
double next_report_s = 1.0;
unsigned long long ticks = 0;
unsigned long long redraws = 0;

void maybe_report() {
  const double t = std::chrono::duration<double>(Clock::now() - start).count();
  if (t < next_report_s) return;
  // Counted from this report, not from the second that was due: after a stall of 5 s one line
  // follows, not five.
  next_report_s = t + 1.0;
  std::fprintf(stats_file, "%.3f %llu %llu\n", t, ticks, redraws);
  std::fflush(stats_file);
}

}  // namespace

void run_stats_open() {
  const char* path = std::getenv("RCHELI_STATS");
  if (path == nullptr || *path == '\0') return;
  std::string error;
  stats_file = open_log(path, true, &error);  // a FIFO without a reader never hangs the start
  if (stats_file == nullptr) {
    std::fprintf(stderr, "rcheli: RCHELI_STATS: %s\n", error.c_str());
    return;
  }
  start = Clock::now();
}

void run_stats_count_tick() {
  if (stats_file == nullptr) return;
  ++ticks;
  maybe_report();
}

void run_stats_count_redraw() {
  if (stats_file == nullptr) return;
  ++redraws;
  maybe_report();
}

void run_stats_wake() {
  if (stats_file == nullptr) return;
  maybe_report();
}

}  // namespace rcheli
