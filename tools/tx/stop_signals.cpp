/*
 * The signal handler only sets a flag, which the transmitter's loops poll between steps.
 */
#include "tools/tx/stop_signals.h"

#include <csignal>
#include <initializer_list>

namespace rcheli::tx {
namespace {

volatile std::sig_atomic_t stop_flag = 0;

extern "C" void on_stop_signal(int) {
  stop_flag = 1;
}

}  // namespace

void install_stop_signals() {
  // Zeroed flags leave out SA_RESTART, so a signal interrupts replay's blocked read with EINTR and
  // its loop rechecks the flag.
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

bool stop_requested() {
  return stop_flag != 0;
}

}  // namespace rcheli::tx
