// Counters of a running simulator, for benchmarks and end-to-end tests.
//
// When the environment variable RCHELI_STATS names a file, the simulator
// appends one line to it about once a second:
//   <seconds since start> <ticks> <redraws>
// (running totals), also while nothing ticks or redraws. Without it nothing
// is counted or written. A FIFO must find its reader within a few seconds
// and a link is not followed (link/safe_files.h's open_log); a file that
// cannot be used is said on stderr and the simulator runs on without the
// counts.
#pragma once

namespace rcheli {

void run_stats_open();
void run_stats_count_tick();
void run_stats_count_redraw();
// A loop's wake that neither ticked nor redrew: the line is still due.
void run_stats_wake();

}  // namespace rcheli
