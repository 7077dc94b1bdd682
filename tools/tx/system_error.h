// The failure of a system call, for the user: what was being done and why
// it failed (errno).
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace rcheli::tx {

inline std::runtime_error system_error(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace rcheli::tx
