// Recordings for the headless runner, made in no time.
#pragma once

#include <cstdint>
#include <optional>

#include "tools/tx/record_file.h"
#include "tools/tx/stick_source.h"

namespace rcheli::tx {

// The most frames an offline recording holds: 100 MB of frames, over 28
// hours at the line rate. A script time or --count beyond it is refused, so
// a mistyped time cannot fill the disk.
inline constexpr std::uint64_t kMaxOfflineFrames = 10'000'000;

// Throws std::invalid_argument, saying why, when a recording of a script
// that ends at `end_seconds` (none: fixed sticks) at `rate` frames per
// second, cut after `count` frames (0 = no cut), would exceed
// kMaxOfflineFrames.
void check_offline_length(std::optional<double> end_seconds, double rate, std::uint64_t count);

// Writes the frames `source` gives at `rate` frames per second straight into
// `out`, without a port and without waiting: frame i is sampled at i / rate
// seconds. Ends with the source or after `count` frames (0 = no limit).
// Makes recordings for the headless runner in no time. Returns the frames
// written; throws std::runtime_error when `out` fails.
std::uint64_t record_offline(StickSource& source, double rate, std::uint64_t count,
                             RecordFile& out);

}  // namespace rcheli::tx
