// The raw byte stream --replay sends, as --record saved it: a file or a
// pipe, refused when it is a flight recording (those are rcheli --replay's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rcheli::tx {

struct ReplayStream {
  int fd = -1;
  std::vector<std::uint8_t> first;  // bytes read to tell what it is; they are sent first
};

// Opens `path` and reads its first bytes, as many as a recording's magic
// (a pipe may make it wait for them, or for its end). Throws
// std::runtime_error "cannot read the replay file PATH: why", or one line
// pointing to rcheli --replay when the file is a flight recording.
ReplayStream open_replay(const std::string& path);

}  // namespace rcheli::tx
