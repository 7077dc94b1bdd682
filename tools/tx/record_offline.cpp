#include "tools/tx/record_offline.h"

#include <stdexcept>

#include "link/stick_frame.h"
#include "tools/tx/stop_signals.h"

namespace rcheli::tx {

std::uint64_t record_offline(StickSource& source, double rate, std::uint64_t count,
                             std::ostream& out) {
  std::uint64_t written = 0;
  TxSticks sticks;
  while ((count == 0 || written < count) && !stop_requested() &&
         source.sample(static_cast<double>(written) / rate, sticks)) {
    const FrameBytes frame = encode_frame(sticks);
    out.write(reinterpret_cast<const char*>(frame.data()), frame.size());
    if (!out) throw std::runtime_error("cannot write the recording");
    ++written;
  }
  out.flush();
  if (!out) throw std::runtime_error("cannot write the recording");
  return written;
}

}  // namespace rcheli::tx
