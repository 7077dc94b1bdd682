/*
 * Makes a recording at computed times instead of in real time. record_offline does not check the
 * length itself, so a caller that wants the limit runs check_offline_length first.
 */
#include "tools/tx/record_offline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "link/stick_frame.h"
#include "tools/tx/stop_signals.h"

namespace rcheli::tx {

// A script of 2 s at 50 frames/s makes floor(2 * 50) + 1 = 101 frames, and a count of 60 cuts that
// to 60. A script beyond the limit therefore passes when count cuts it short enough.
void check_offline_length(std::optional<double> end_seconds, double rate, std::uint64_t count) {
  const auto limit = static_cast<double>(kMaxOfflineFrames);
  // Frames at 0, 1 / rate, ... up to the script's end, that end included.
  double frames = end_seconds ? std::floor(*end_seconds * rate) + 1 : static_cast<double>(count);
  if (count != 0) frames = std::min(frames, static_cast<double>(count));
  if (frames <= limit) return;
  char text[256];
  if (end_seconds) {
    std::snprintf(text, sizeof text,
                  "--offline: the script runs to %g s, %.0f frames at %g frames/s; at most %llu "
                  "frames (%g s at that rate) are written offline",
                  *end_seconds, frames, rate, static_cast<unsigned long long>(kMaxOfflineFrames),
                  (limit - 1) / rate);
  } else {
    std::snprintf(
        text, sizeof text, "--offline: --count %llu is more than the %llu frames written offline",
        static_cast<unsigned long long>(count), static_cast<unsigned long long>(kMaxOfflineFrames));
  }
  throw std::invalid_argument(text);
}

std::uint64_t record_offline(StickSource& source, double rate, std::uint64_t count,
                             RecordFile& out) {
  std::uint64_t written = 0;
  TxSticks sticks;
  // The time comes from the frame number, not from a running sum, so rounding errors do not add
  // up.
  while ((count == 0 || written < count) && !stop_requested() &&
         source.sample(static_cast<double>(written) / rate, sticks)) {
    const FrameBytes frame = encode_frame(sticks);
    out.write(frame.data(), frame.size());
    ++written;
  }
  // Reached after a stop request too, so the frames made so far are flushed and a failure is
  // reported.
  out.close();
  return written;
}

}  // namespace rcheli::tx
