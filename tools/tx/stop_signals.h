// SIGINT, SIGTERM and SIGHUP ask a running transmitter to stop; it then
// ends its loop and removes its link.
#pragma once

namespace rcheli::tx {

void install_stop_signals();
bool stop_requested();

}  // namespace rcheli::tx
