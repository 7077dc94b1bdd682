#include "tools/tx/com_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "link/serial_port.h"
#include "tools/tx/system_error.h"

namespace rcheli::tx {
namespace {

// An owner record is a few short lines; more is not one of ours.
constexpr std::size_t kMaxRecordBytes = 4096;
// Attempts to lock a record that its owner removes meanwhile.
constexpr int kLockAttempts = 16;
// A simulator waiting on the link takes the record's lock for a moment to
// see whether anyone holds it: a lock held that briefly is tried again.
constexpr int kBusyAttempts = 3;
constexpr int kBusyPauseMs = 2;

// Opens and locks the owner record at `path`, making it when missing.
// Returns the descriptor, or -1 with errno EWOULDBLOCK while a running
// transmitter holds it, or another errno when it cannot be used (it is a
// link, someone else's file, ...).
int lock_record(const std::filesystem::path& path) {
  for (int attempt = 0, busy = 0; attempt < kLockAttempts; ++attempt) {
    // No link followed and nothing that could block: only a plain file of ours.
    const int fd = ::open(path.c_str(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK && ++busy < kBusyAttempts) {
        ::poll(nullptr, 0, kBusyPauseMs);
        continue;
      }
      errno = error;
      return -1;
    }
    struct stat held {
    }, named{};
    const bool same = ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                      held.st_dev == named.st_dev && held.st_ino == named.st_ino;
    if (same && S_ISREG(held.st_mode)) return fd;
    ::close(fd);
    if (same) {
      errno = EINVAL;  // not a plain file
      return -1;
    }
    // Its owner removed it between our open and our lock: take the new one.
  }
  errno = EWOULDBLOCK;
  return -1;
}

// The lines of a record: "rcheli-tx PID", then the link targets it vouches
// for. Empty when unreadable or too long to be one.
std::vector<std::string> read_record(int fd) {
  char text[kMaxRecordBytes + 1];
  const ssize_t n = ::pread(fd, text, sizeof text, 0);
  std::vector<std::string> lines;
  if (n <= 0 || static_cast<std::size_t>(n) > kMaxRecordBytes) return lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    if (text[i] != '\n') continue;
    lines.emplace_back(text + start, text + i);
    start = i + 1;
  }
  return lines;
}

std::vector<std::string> read_record(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  std::vector<std::string> lines = read_record(fd);
  ::close(fd);
  return lines;
}

void write_record(int fd, const std::filesystem::path& path,
                  const std::vector<std::string>& targets) {
  std::string text = "rcheli-tx " + std::to_string(::getpid()) + "\n";
  for (const std::string& target : targets) text += target + "\n";
  if (::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    throw system_error("cannot write the owner record " + path.string());
  }
}

// Drops a record that vouches for nothing; the lock makes removing it safe.
void drop_record(int fd, const std::filesystem::path& path) {
  ::unlink(path.c_str());
  ::close(fd);
}

std::string link_target(const std::filesystem::path& path) {
  char target[4096];
  const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof target) return {};
  return std::string(target, static_cast<std::size_t>(n));
}

}  // namespace

ComLink::ComLink(const std::string& device, int number) : device_(device) {
  folder_ = port_folder();
  if (folder_.empty()) throw std::runtime_error("no home folder for the port links");
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (error) {
    throw std::runtime_error("cannot make the port folder " + folder_.string() + ": " +
                             error.message());
  }
  if (number < 0 || number > static_cast<int>(kMaxPortNumber)) {
    throw std::invalid_argument("--com: " + std::to_string(number) + " is not from 0 to 255");
  }
  if (number != 0) {
    if (try_take(number, false) != Refusal::none) throw std::runtime_error(refusal_text_);
    return;
  }
  // A stale link first: a simulator may still be waiting on it.
  for (int n = 1; n <= static_cast<int>(kMaxPortNumber); ++n) {
    if (try_take(n, true) == Refusal::none) return;
  }
  for (int n = 1; n <= static_cast<int>(kMaxPortNumber); ++n) {
    if (try_take(n, false) == Refusal::none) return;
  }
  throw std::runtime_error("every COM number in " + folder_.string() + " is taken");
}

ComLink::Refusal ComLink::try_take(int number, bool stale_only) {
  const std::string com = "COM" + std::to_string(number);
  const std::filesystem::path name = folder_ / com;
  const std::filesystem::path record = folder_ / owner_record_name(number);
  struct stat st {};
  if (stale_only && (::lstat(record.c_str(), &st) != 0 || ::lstat(name.c_str(), &st) != 0 ||
                     !S_ISLNK(st.st_mode))) {
    return Refusal::not_ours;
  }
  const int fd = lock_record(record);
  if (fd < 0) {
    if (errno == EWOULDBLOCK) {
      const std::vector<std::string> lines = read_record(record);
      refusal_text_ = com + " is taken by a running transmitter" +
                      (lines.empty() ? "" : " (" + lines.front() + ")");
      return Refusal::running;
    }
    refusal_text_ = com + " is taken: its owner record " + record.string() +
                    " cannot be used: " + std::strerror(errno);
    return Refusal::not_ours;
  }
  // Under the lock: no running transmitter has this number.
  const std::vector<std::string> lines = read_record(fd);
  const std::string target = link_target(name);
  const bool exists = ::lstat(name.c_str(), &st) == 0;
  const bool ours = exists && S_ISLNK(st.st_mode) && lines.size() >= 2 &&
                    std::find(lines.begin() + 1, lines.end(), target) != lines.end();
  try {
    if (!exists && !stale_only) {
      write_record(fd, record, {device_});
      if (::symlink(device_.c_str(), name.c_str()) != 0) {
        if (errno != EEXIST) throw system_error("cannot make the link " + name.string());
        drop_record(fd, record);  // made by someone else just now
        refusal_text_ = com + " is taken: " + name.string() + " -> " + link_target(name);
        return Refusal::not_ours;
      }
    } else if (ours) {
      // Vouch for both targets while the link changes, so that a crash in
      // between leaves a link that is still known to be ours.
      write_record(fd, record, {device_, target});
      const std::filesystem::path temporary =
          folder_ / ("." + com + "." + std::to_string(::getpid()));
      ::unlink(temporary.c_str());
      if (::symlink(device_.c_str(), temporary.c_str()) != 0) {
        throw system_error("cannot make the link " + temporary.string());
      }
      if (::rename(temporary.c_str(), name.c_str()) != 0) {
        const auto failure = system_error("cannot replace the link " + name.string());
        ::unlink(temporary.c_str());
        throw failure;
      }
      write_record(fd, record, {device_});
    } else {
      drop_record(fd, record);
      refusal_text_ = com + " is taken: " + name.string() +
                      (target.empty() ? std::string(" is not a link")
                                      : " -> " + target + " is not a link that rcheli-tx made");
      return Refusal::not_ours;
    }
  } catch (...) {
    drop_record(fd, record);
    throw;
  }
  record_ = fd;
  record_path_ = record;
  path_ = name;
  number_ = number;
  return Refusal::none;
}

void ComLink::release() {
  if (number_ < 0) return;
  // Only our own link: someone may have pointed it elsewhere meanwhile.
  if (link_target(path_) == device_) ::unlink(path_.c_str());
  drop_record(record_, record_path_);
  number_ = -1;
  record_ = -1;
}

ComLink::~ComLink() {
  release();
}

}  // namespace rcheli::tx
