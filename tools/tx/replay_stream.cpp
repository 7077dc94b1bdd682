/*
 * Opens a replay input and reads its first bytes to tell a raw stream from a recording. On success
 * the descriptor stays open just past those bytes, so the caller must send first before reading
 * on, and then owns the close.
 */
#include "tools/tx/replay_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "record/recording_file.h"
#include "tools/tx/system_error.h"

namespace rcheli::tx {

ReplayStream open_replay(const std::string& path) {
  ReplayStream stream;
  stream.fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (stream.fd < 0) throw system_error("cannot read the replay file " + path);
  stream.first.resize(sizeof kRecordingMagic);
  std::size_t got = 0;
  while (got < stream.first.size()) {
    const ssize_t n = ::read(stream.fd, stream.first.data() + got, stream.first.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Built before the close, which could change errno.
      const std::runtime_error error = system_error("cannot read the replay file " + path);
      ::close(stream.fd);
      throw error;
    }
    if (n == 0) break;  // shorter than the magic: a stream, and all of it
    got += static_cast<std::size_t>(n);
  }
  // Drops the unfilled tail, so a short stream does not gain zero bytes.
  stream.first.resize(got);
  if (looks_like_recording(stream.first)) {
    ::close(stream.fd);
    throw std::runtime_error(path + " is a flight recording, not a raw byte stream; to watch it: " +
                             "rcheli --replay " + path);
  }
  return stream;
}

}  // namespace rcheli::tx
