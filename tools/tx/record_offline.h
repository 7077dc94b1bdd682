// Recordings for the headless runner, made in no time.
#pragma once

#include <cstdint>
#include <ostream>

#include "tools/tx/stick_source.h"

namespace rcheli::tx {

// Writes the frames `source` gives at `rate` frames per second straight into
// `out`, without a port and without waiting: frame i is sampled at i / rate
// seconds. Ends with the source or after `count` frames (0 = no limit).
// Makes recordings for the headless runner in no time. Returns the frames
// written; throws std::runtime_error when `out` fails.
std::uint64_t record_offline(StickSource& source, double rate, std::uint64_t count,
                             std::ostream& out);

}  // namespace rcheli::tx
