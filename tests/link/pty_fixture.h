// Test helpers: a private port folder and pseudo-terminals standing in for
// the transmitter interface's serial device.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace rcheli::test {

// Points XDG_CONFIG_HOME at a fresh temporary directory for the life of the
// object, so tests never touch the user's own port folder.
class TempPortFolder {
 public:
  TempPortFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rcheli-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    std::filesystem::create_directories(ports());
  }
  ~TempPortFolder() {
    if (had_old_) {
      ::setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    } else {
      ::unsetenv("XDG_CONFIG_HOME");
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempPortFolder(const TempPortFolder&) = delete;
  TempPortFolder& operator=(const TempPortFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path ports() const { return root_ / "rcheli" / "ports"; }

  // Makes (or re-points) the link COM<n> to `target`.
  void link(unsigned n, const std::filesystem::path& target) const {
    const auto name = ports() / ("COM" + std::to_string(n));
    std::error_code ignored;
    std::filesystem::remove(name, ignored);
    std::filesystem::create_symlink(target, name);
  }

 private:
  std::filesystem::path root_;
  std::string old_;
  bool had_old_ = false;
};

// A pseudo-terminal: the test writes on the master side, the code under
// test opens the slave device by path.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname failed");
    slave_path_ = name;
  }
  ~Pty() { close_master(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& slave_path() const { return slave_path_; }
  int master() const { return master_; }

  void write(const std::vector<std::uint8_t>& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n < 0) throw std::runtime_error("write to pseudo-terminal failed");
      done += static_cast<std::size_t>(n);
    }
  }
  // Ends the "device": the slave side sees a hang-up.
  void close_master() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string slave_path_;
};

// Bytes queued for reading on `fd`, or -1 when the query fails.
inline int queued_bytes(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Waits (up to 5 s) until at least `n` bytes are queued on `fd`: the
// pseudo-terminal hands written bytes over asynchronously.
inline bool wait_queued(int fd, int n) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (queued_bytes(fd) < n) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Number of open descriptors of this process.
inline int open_descriptor_count() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count - 1;  // the iterator's own
}

// What descriptor `fd` refers to, as /proc shows it.
inline std::string descriptor_target(int fd) {
  std::error_code error;
  const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  return error ? std::string() : target.string();
}

}  // namespace rcheli::test
