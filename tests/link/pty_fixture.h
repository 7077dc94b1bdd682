// Test helpers: a private port folder and pseudo-terminals standing in for
// the transmitter interface's serial device.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/deadline.h"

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

// What a running virtual transmitter keeps beside its COM<n> link: the
// owner record, locked for the life of the object and naming `target`, so
// that a port waiting on the link may reopen onto that pseudo-terminal.
class OwnerRecord {
 public:
  OwnerRecord(const std::filesystem::path& ports, int n, const std::string& target) {
    path_ = ports / (".COM" + std::to_string(n) + ".owner");
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    const std::string text = "rcheli-tx " + std::to_string(::getpid()) + "\n" + target + "\n";
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0 ||
        ::write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      throw std::runtime_error("cannot make the owner record " + path_.string());
    }
  }
  ~OwnerRecord() { release(); }
  OwnerRecord(const OwnerRecord&) = delete;
  OwnerRecord& operator=(const OwnerRecord&) = delete;
  // The transmitter dies: the record stays, its lock goes (a stale record).
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// Bytes queued for reading on `fd`, or -1 when the query fails.
inline int queued_bytes(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Waits (up to the deadline) until at least `n` bytes are queued on `fd`:
// the pseudo-terminal hands written bytes over asynchronously.
inline bool wait_queued(int fd, int n) {
  const Deadline deadline;
  while (queued_bytes(fd) < n) {
    if (deadline.passed()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits (up to the deadline) until nothing is left queued on `fd`: the
// code under test has taken every byte.
inline bool wait_drained(int fd) {
  const Deadline deadline;
  while (queued_bytes(fd) != 0) {
    if (deadline.passed()) return false;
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

// A process that holds the pseudo-terminal's slave as the controlling
// terminal of its own session, as a shell in a terminal window does. It
// sits until the object goes.
class SessionOnTerminal {
 public:
  explicit SessionOnTerminal(const std::string& slave_path) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::setsid();
      const int fd = ::open(slave_path.c_str(), O_RDWR);  // no O_NOCTTY: it becomes ours
      const bool ok = fd >= 0 && ::ioctl(fd, TIOCSCTTY, 0) == 0;
      const char answer = ok ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 'n';
    const bool got = ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
    if (pid_ < 0 || !got || answer != 'y') throw std::runtime_error("no session on terminal");
  }
  ~SessionOnTerminal() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  SessionOnTerminal(const SessionOnTerminal&) = delete;
  SessionOnTerminal& operator=(const SessionOnTerminal&) = delete;

 private:
  pid_t pid_ = -1;
};

// The line settings that show whether a terminal was left as it was.
inline bool same_line(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

inline constexpr int kCannotDropRoot = 77;

// Runs `body` in a child process without root: as root it becomes the
// user nobody (and hands `owned`, a test folder, to that user first);
// others run it as themselves. Returns body's result (0 = passed), or
// kCannotDropRoot. Failures are for `body` to print on standard error.
inline int run_unprivileged(const std::filesystem::path& owned, const std::function<int()>& body) {
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
  if (uid == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    uid = nobody != nullptr ? nobody->pw_uid : 65534;
    gid = nobody != nullptr ? nobody->pw_gid : 65534;
    std::error_code error;
    if (::chown(owned.c_str(), uid, gid) != 0) return kCannotDropRoot;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(owned, error)) {
      if (::lchown(entry.path().c_str(), uid, gid) != 0) return kCannotDropRoot;
    }
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                             ::setresuid(uid, uid, uid) != 0)) {
      ::_exit(kCannotDropRoot);
    }
    if (::geteuid() == 0) ::_exit(kCannotDropRoot);
    int result = 1;
    try {
      result = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "exception: %s\n", e.what());
    }
    std::fflush(nullptr);
    ::_exit(result);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return kCannotDropRoot;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace rcheli::test
