// The transmitter's live status line.
#pragma once

#include <cstdint>
#include <string>

#include "link/stick_frame.h"

namespace rcheli::tx {

// Channel values, switch byte, frame counts, and the source's own status.
std::string screen_line(const TxSticks& sticks, std::uint64_t sent, std::uint64_t dropped,
                        const std::string& status);

}  // namespace rcheli::tx
