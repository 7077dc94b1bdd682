#include "link/serial_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "link/user_dirs.h"

namespace rcheli {
namespace {

using Clock = std::chrono::steady_clock;

// Pause between attempts to reopen a device that has hung up.
constexpr auto kReopenInterval = std::chrono::milliseconds(100);

// What open_port remembers of each port it opened, so that a device that
// hangs up can be opened again under the same descriptor number.
struct OpenPort {
  std::string path;            // what COM<n> resolved to at open: the link, or the numbered port
  std::string owner_record;    // the link's owner record; empty for the numbered port
  speed_t speed = B9600;       // line speed constant
  bool live = true;            // false: the device is gone, a placeholder holds the number
  bool failed = false;         // a read or status query failed: treat as hung up
  Clock::time_point opened{};  // when the device now (or last) under the number was opened
  Clock::time_point next_reopen{};
};

std::mutex registry_mutex;
std::map<int, OpenPort>& registry() {
  static std::map<int, OpenPort> ports;
  return ports;
}

std::optional<speed_t> speed_constant(std::uint32_t baud) {
  switch (baud) {
    case 110:
      return B110;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return std::nullopt;
  }
}

void sleep_ms(int ms) {
  if (ms > 0) ::poll(nullptr, 0, ms);
}

// Raw 8N1: no flow control, receiver on, modem-control lines ignored, and
// no translation of any byte (0x0D stays 0x0D, 0x00 is delivered, 8 bits
// kept). Reads never wait (VMIN = VTIME = 0, and the descriptor is
// non-blocking). Settings a device refuses are left as they are.
void configure_line(int fd, speed_t speed) {
  termios t{};
  if (::tcgetattr(fd, &t) == 0) {
    t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                   IUCLC | IXON | IXANY | IXOFF | IMAXBEL | IUTF8);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | NOFLSH | TOSTOP);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    ::tcsetattr(fd, TCSANOW, &t);
  }
  int dtr = TIOCM_DTR;
  ::ioctl(fd, TIOCMBIS, &dtr);
  int rts = TIOCM_RTS;
  ::ioctl(fd, TIOCMBIC, &rts);
}

// What a device's settings were before open_device changed them, kept in
// a fixed table that a signal handler can read: every line is put back as
// it was found when the port is closed, hangs up or the program ends.
struct SavedLine {
  std::atomic<int> fd{-1};  // -1: slot free
  termios settings{};
  bool had_settings = false;
  bool was_exclusive = false;
};
constexpr int kSavedLines = 16;
SavedLine saved_lines[kSavedLines];

void save_line(int fd) {
  for (SavedLine& line : saved_lines) {
    int expected = -1;
    if (!line.fd.compare_exchange_strong(expected, -2)) continue;  // -2: being filled in
    line.had_settings = ::tcgetattr(fd, &line.settings) == 0;
    int exclusive = 0;
    line.was_exclusive = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
    line.fd.store(fd);
    return;
  }
}

// Async-signal-safe: only tcsetattr and ioctl.
void put_back(const SavedLine& line, int fd) {
  if (line.had_settings) ::tcsetattr(fd, TCSANOW, &line.settings);
  if (!line.was_exclusive) ::ioctl(fd, TIOCNXCL);
}

void restore_line(int fd) {
  for (SavedLine& line : saved_lines) {
    if (line.fd.load() != fd) continue;
    put_back(line, fd);
    line.fd.store(-1);
    return;
  }
}

void restore_all_lines() {
  for (SavedLine& line : saved_lines) {
    const int fd = line.fd.load();
    if (fd >= 0) put_back(line, fd);
  }
}

void restore_and_reraise(int signal_number) {
  const int error = errno;
  restore_all_lines();
  errno = error;
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Once, at the first open: lines are restored at exit (also when the window
// is closed, which exits) and on the signals that end a program by default.
// A program's own handlers and ignored signals are left alone.
void restore_lines_at_end() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit(restore_all_lines);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      struct sigaction current {};
      if (::sigaction(signal_number, nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction ours {};
      ours.sa_handler = restore_and_reraise;
      sigemptyset(&ours.sa_mask);
      ::sigaction(signal_number, &ours, nullptr);
    }
  });
}

std::string what_file_is(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return "a regular file";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISBLK(st.st_mode)) return "a block device";
  return "not a device";
}

bool pseudo_terminal(dev_t device) {
  const unsigned dev_major = major(device);
  return dev_major >= 136 && dev_major <= 143;  // Unix 98 slaves
}

// A process whose controlling terminal is the device `dev`, or 0. Reads
// the tty_nr field of every /proc/<pid>/stat the system lets us see.
pid_t controlling_process(dev_t dev) {
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  pid_t found = 0;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%ld/stat", pid);
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) continue;
    text[got] = '\0';
    // The command name may hold anything, so fields are counted after its last ')'.
    const char* after_name = std::strrchr(text, ')');
    char state = 0;
    int ppid = 0, pgrp = 0, session = 0;
    unsigned long tty_nr = 0;
    if (after_name == nullptr ||
        std::sscanf(after_name + 1, " %c %d %d %d %lu", &state, &ppid, &pgrp, &session, &tty_nr) !=
            5 ||
        tty_nr == 0) {
      continue;
    }
    const unsigned tty_major = (tty_nr >> 8) & 0xfff;
    const unsigned tty_minor = (tty_nr & 0xff) | ((tty_nr >> 12) & 0xfff00);
    if (::makedev(tty_major, tty_minor) == dev) {
      found = static_cast<pid_t>(pid);
      break;
    }
  }
  ::closedir(proc);
  return found;
}

// Why the open descriptor cannot be a port, or empty when it can. Only a
// serial line (a terminal with hardware behind it) or a pseudo-terminal of
// this user that is nobody's controlling terminal is taken: the name of a
// pseudo-terminal that has gone is soon given to a terminal window or a
// login, and those must never be set raw and read from.
std::string refusal(int fd, const std::string& path) {
  std::error_code ignored;
  const std::filesystem::path target = std::filesystem::canonical(path, ignored);
  const std::string name = target.empty() ? path : target.string();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return name + " cannot be looked at: " + std::strerror(errno);
  if (!S_ISCHR(st.st_mode)) return name + " is " + what_file_is(st) + ", not a terminal";
  if (!::isatty(fd)) return name + " is a character device that is not a terminal";
  const unsigned dev_major = major(st.st_rdev);
  const unsigned dev_minor = minor(st.st_rdev);
  if (dev_major == 5 && dev_minor == 2) {
    return name + " is the pseudo-terminal multiplexer, not a serial line";
  }
  pid_t holder = ::tcgetsid(fd);  // succeeds only for our own controlling terminal
  if (holder < 0) holder = controlling_process(st.st_rdev);
  if (holder > 0) {
    return name + " is the terminal of a session (process " + std::to_string(holder) +
           "), not a serial line";
  }
  if (pseudo_terminal(st.st_rdev)) {
    if (st.st_uid != ::geteuid()) return name + " is another user's pseudo-terminal";
    return {};
  }
  // A serial line has a device (a UART, a USB adapter) behind it; consoles,
  // virtual terminals and /dev/tty have none.
  char device[64];
  std::snprintf(device, sizeof device, "/sys/dev/char/%u:%u/device", dev_major, dev_minor);
  if (::access(device, F_OK) == 0) return {};
  return name + " is a terminal that is not a serial line";
}

// Whether a running transmitter vouches for the device `device`: its owner
// record at `record` is a file of this user that someone holds locked (a
// lock taken here for a moment means nobody does) and names a link target
// that is that device.
bool vouched_for(const std::string& record, dev_t device) {
  constexpr std::size_t kMaxRecordBytes = 4096;  // a few short lines
  const int fd = ::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool vouched = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
      ::flock(fd, LOCK_UN);  // stale: its transmitter has gone
    } else if (errno == EWOULDBLOCK) {
      char text[kMaxRecordBytes + 1];
      const ssize_t n = ::pread(fd, text, sizeof text, 0);
      std::size_t start = 0;
      bool first = true;
      for (ssize_t i = 0; n > 0 && static_cast<std::size_t>(n) <= kMaxRecordBytes && i < n; ++i) {
        if (text[i] != '\n') continue;
        const std::string target(text + start, text + i);
        start = static_cast<std::size_t>(i) + 1;
        if (first) {
          first = false;  // "rcheli-tx PID"
          continue;
        }
        struct stat named {};
        if (::stat(target.c_str(), &named) == 0 && S_ISCHR(named.st_mode) &&
            named.st_rdev == device) {
          vouched = true;
          break;
        }
      }
    }
  }
  ::close(fd);
  return vouched;
}

// Opens the device at `path` exclusively. Returns a descriptor >= 3, or
// -1 with errno set (ENOTTY: not a device that can be a port).
int open_device(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  // Files, FIFOs and sockets are refused unopened: opening a FIFO would
  // wake a program waiting at its other end.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISCHR(st.st_mode)) {
    errno = ENOTTY;
    return -1;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if (!refusal(fd, path).empty()) {
    ::close(fd);
    errno = ENOTTY;
    return -1;
  }
  // read_port takes 0 for "no port", and a caller may have closed stdin.
  if (fd < 3) {
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    ::close(fd);
    if (high < 0) {
      errno = error;
      return -1;
    }
    fd = high;
  }
  // Exclusive access: the lock refuses any other open of the device, ours
  // included, and also holds against root, whom TIOCEXCL does not stop.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error == EWOULDBLOCK ? EBUSY : error;
    return -1;
  }
  return fd;
}

// Takes the line over: remembers its settings, then makes it exclusive and
// raw. `fd` is the number the caller keeps.
void take_line(int fd, speed_t speed) {
  restore_lines_at_end();
  save_line(fd);
  ::ioctl(fd, TIOCEXCL);
  configure_line(fd, speed);
}

// Closes the dead device at once but keeps its number taken, by putting
// /dev/null (which reads nothing) under it.
void drop_device(int handle) {
  restore_line(handle);  // a line that only paused its carrier is left as found
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd >= 0) {
    ::dup3(null_fd, handle, O_CLOEXEC);
    ::close(null_fd);
  }
  std::lock_guard lock(registry_mutex);
  auto it = registry().find(handle);
  if (it != registry().end()) {
    it->second.live = false;
    it->second.failed = false;
    // At once, but never more often than every interval: a device that
    // opens and hangs up again at once must not become a busy loop.
    it->second.next_reopen = std::max(Clock::now(), it->second.opened + kReopenInterval);
  }
}

void mark_failed(int handle) {
  std::lock_guard lock(registry_mutex);
  auto it = registry().find(handle);
  if (it != registry().end() && it->second.live) it->second.failed = true;
}

// One attempt to bring a dropped port back, waiting first for the next
// attempt to be due (but no longer than timeout_ms).
int try_reopen(int handle, const OpenPort& entry, int timeout_ms) {
  const auto now = Clock::now();
  if (now < entry.next_reopen) {
    const auto due = std::chrono::ceil<std::chrono::milliseconds>(entry.next_reopen - now).count();
    const int wait = timeout_ms < 0 ? static_cast<int>(due)
                                    : static_cast<int>(std::min<long long>(due, timeout_ms));
    sleep_ms(wait);
    if (wait < due) return -1;
  }
  // A pseudo-terminal behind a link only while a running transmitter vouches for it.
  struct stat named {};
  const bool unvouched = !entry.owner_record.empty() && ::stat(entry.path.c_str(), &named) == 0 &&
                         S_ISCHR(named.st_mode) && pseudo_terminal(named.st_rdev) &&
                         !vouched_for(entry.owner_record, named.st_rdev);
  int fd = unvouched ? -1 : open_device(entry.path);
  struct stat opened {};
  if (fd >= 0 && !entry.owner_record.empty() && ::fstat(fd, &opened) == 0 &&
      pseudo_terminal(opened.st_rdev) && opened.st_rdev != named.st_rdev) {
    ::close(fd);  // the link moved between the check and the open: next time
    fd = -1;
  }
  std::lock_guard lock(registry_mutex);
  auto it = registry().find(handle);
  if (it == registry().end()) {  // closed meanwhile
    if (fd >= 0) ::close(fd);
    return 0;
  }
  if (fd < 0) {
    it->second.next_reopen = Clock::now() + kReopenInterval;
    return -1;
  }
  ::dup3(fd, handle, O_CLOEXEC);
  ::close(fd);
  take_line(handle, entry.speed);
  it->second.live = true;
  it->second.failed = false;
  it->second.opened = Clock::now();
  return 1;
}

}  // namespace

std::filesystem::path port_folder() {
  const std::optional<std::filesystem::path> config = config_dir();
  return config ? *config / "ports" : std::filesystem::path();
}

std::string owner_record_name(int number) {
  return ".COM" + std::to_string(number) + ".owner";
}

std::string port_device_path(std::uint32_t port) {
  if (port > kMaxPortNumber) return {};
  const std::filesystem::path folder = port_folder();
  if (!folder.empty()) {
    const std::filesystem::path link = folder / ("COM" + std::to_string(port));
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0) return link.string();
    // Only a missing folder or link falls back: a folder that cannot be
    // looked in may well hold the link, so another device must not be tried.
    if (errno != ENOENT) return {};
  }
  if (port == 0) {
    errno = ENOENT;
    return {};
  }
  return "/dev/ttyS" + std::to_string(port - 1);
}

PortHandle open_port(std::uint32_t port, std::uint32_t baud) {
  if (port > kMaxPortNumber) {
    errno = EINVAL;
    return -1;
  }
  const std::optional<speed_t> speed = speed_constant(baud);
  if (!speed) {
    errno = EINVAL;
    return -1;
  }
  errno = 0;
  const std::string path = port_device_path(port);
  if (path.empty()) return -1;  // errno says why
  const int fd = open_device(path);
  if (fd < 0) return -1;
  take_line(fd, *speed);
  std::lock_guard lock(registry_mutex);
  OpenPort entry;
  entry.path = path;
  const std::filesystem::path folder = port_folder();
  if (!folder.empty() && path == (folder / ("COM" + std::to_string(port))).string()) {
    entry.owner_record = (folder / owner_record_name(static_cast<int>(port))).string();
  }
  entry.speed = *speed;
  entry.opened = Clock::now();
  registry()[fd] = entry;
  return fd;
}

std::string port_refusal(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  if (!S_ISCHR(st.st_mode)) {
    std::error_code ignored;
    const std::filesystem::path target = std::filesystem::canonical(path, ignored);
    return (target.empty() ? path : target.string()) + " is " + what_file_is(st) +
           ", not a terminal";
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string why = refusal(fd, path);
  ::close(fd);
  return why;
}

PortHandle open_stick_port(int port) {
  // A negative number becomes a large unsigned one, which open_port refuses.
  return open_port(static_cast<std::uint32_t>(port), kStickBaud);
}

int read_port(PortHandle handle, std::uint32_t* count_read, std::uint32_t max_count,
              unsigned char* buffer) {
  if (handle == 0 || handle == -1) return 0;
  int queued = 0;
  if (::ioctl(handle, FIONREAD, &queued) != 0) {
    *count_read = 0;
    if (errno == EIO || errno == ENXIO || errno == ENODEV) mark_failed(handle);
    return 1;
  }
  if (queued <= 0 || max_count == 0) {
    *count_read = 0;
    return 1;
  }
  const std::size_t wanted = std::min<std::size_t>(max_count, static_cast<std::size_t>(queued));
  ssize_t got;
  do {
    got = ::read(handle, buffer, wanted);
  } while (got < 0 && errno == EINTR);
  *count_read = got > 0 ? static_cast<std::uint32_t>(got) : 0;
  // Bytes were queued, so an end of file or a hard error means the device is gone.
  if (got == 0 || (got < 0 && errno != EAGAIN)) mark_failed(handle);
  return 1;
}

int wait_port(PortHandle handle, int timeout_ms) {
  if (handle == 0 || handle == -1) return 0;
  // The simulator comes here for nearly every frame it waits for, so only
  // the flags are looked at; the entry (and its path string, which would
  // be allocated) is copied only while the device is gone.
  bool known = false;
  bool failed = false;
  std::optional<OpenPort> dropped;
  {
    std::lock_guard lock(registry_mutex);
    auto it = registry().find(handle);
    if (it != registry().end()) {
      known = true;
      failed = it->second.failed;
      if (!it->second.live) dropped = it->second;
    }
  }
  if (dropped) return try_reopen(handle, *dropped, timeout_ms);
  if (failed) {
    drop_device(handle);
    return -1;
  }

  pollfd watch{handle, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&watch, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR && timeout_ms < 0);
  if (ready <= 0) return 0;

  int queued = 0;
  const bool status_ok = ::ioctl(handle, FIONREAD, &queued) == 0;
  if (status_ok && queued > 0) return 1;  // drain what came before any hang-up
  if ((watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 || !status_ok) {
    if (known) {
      drop_device(handle);
    } else {
      // Not ours to close: wait the hang-up out without spinning.
      sleep_ms(timeout_ms < 0 ? 100 : std::min(timeout_ms, 100));
    }
    return -1;
  }
  // Readable yet nothing queued (an end of file): do not spin on it.
  sleep_ms(timeout_ms < 0 ? 10 : std::min(timeout_ms, 10));
  return 0;
}

void close_port(PortHandle handle) {
  std::lock_guard lock(registry_mutex);
  auto it = registry().find(handle);
  if (it == registry().end()) return;
  registry().erase(it);
  restore_line(handle);
  ::close(handle);
}

}  // namespace rcheli
