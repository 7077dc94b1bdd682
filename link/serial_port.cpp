#include "link/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
  std::string path;       // what COM<n> resolved to at open: the link, or the numbered port
  speed_t speed = B9600;  // line speed constant
  bool live = true;       // false: the device is gone, a placeholder holds the number
  bool failed = false;    // a read or status query failed: treat as hung up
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

// Opens and configures the device at `path`. Returns a descriptor >= 3, or
// -1 with errno set.
int open_device(const std::string& path, speed_t speed) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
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
  ::ioctl(fd, TIOCEXCL);
  configure_line(fd, speed);
  return fd;
}

// Closes the dead device at once but keeps its number taken, by putting
// /dev/null (which reads nothing) under it.
void drop_device(int handle) {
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
    it->second.next_reopen = Clock::now();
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
  const int fd = open_device(entry.path, entry.speed);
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
  it->second.live = true;
  it->second.failed = false;
  return 1;
}

}  // namespace

std::filesystem::path port_folder() {
  const std::optional<std::filesystem::path> config = config_dir();
  return config ? *config / "ports" : std::filesystem::path();
}

std::string port_device_path(std::uint32_t port) {
  if (port > kMaxPortNumber) return {};
  const std::filesystem::path folder = port_folder();
  if (!folder.empty()) {
    const std::filesystem::path link = folder / ("COM" + std::to_string(port));
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0) return link.string();
  }
  if (port == 0) return {};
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
  const std::string path = port_device_path(port);
  const int fd = open_device(path, *speed);
  if (fd < 0) return -1;
  std::lock_guard lock(registry_mutex);
  OpenPort entry;
  entry.path = path;
  entry.speed = *speed;
  registry()[fd] = entry;
  return fd;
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
  ::close(handle);
}

}  // namespace rcheli
