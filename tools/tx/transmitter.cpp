#include "tools/tx/transmitter.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "link/serial_port.h"

namespace rcheli::tx {
namespace {

using Clock = FramePacer::Clock;

volatile std::sig_atomic_t stop_flag = 0;

extern "C" void on_stop_signal(int) {
  stop_flag = 1;
}

std::runtime_error system_error(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// Longest sleep between looks at the stop flag.
constexpr auto kStopCheck = std::chrono::milliseconds(50);

// At a natural end, how long the receiver may take nothing before the
// transmitter gives up waiting for it, and the longest wait in all.
constexpr auto kLingerIdle = std::chrono::milliseconds(500);
constexpr auto kLingerMax = std::chrono::seconds(10);
constexpr auto kLingerSettle = std::chrono::milliseconds(50);

// Live status line refresh interval.
constexpr auto kScreenInterval = std::chrono::milliseconds(100);

}  // namespace

Frame encode_frame(const TxSticks& sticks) {
  Frame frame{};
  frame[0] = kFrameSync;
  for (int k = 0; k < 4; ++k) {
    frame[1 + 2 * k] = static_cast<std::uint8_t>(sticks.channel[k] >> 8);
    frame[2 + 2 * k] = static_cast<std::uint8_t>(sticks.channel[k] & 0xFF);
  }
  frame[9] = sticks.switches;
  return frame;
}

std::uint64_t record_offline(StickSource& source, double rate, std::uint64_t count,
                             std::ostream& out) {
  std::uint64_t written = 0;
  TxSticks sticks;
  while ((count == 0 || written < count) && !stop_requested() &&
         source.sample(static_cast<double>(written) / rate, sticks)) {
    const Frame frame = encode_frame(sticks);
    out.write(reinterpret_cast<const char*>(frame.data()), frame.size());
    if (!out) throw std::runtime_error("cannot write the recording");
    ++written;
  }
  out.flush();
  if (!out) throw std::runtime_error("cannot write the recording");
  return written;
}

std::uint64_t parse_number(const std::string& text, std::uint64_t max, const std::string& what) {
  const auto refuse = [&] {
    return std::invalid_argument(what + ": '" + text + "' is not a whole number from 0 to " +
                                 std::to_string(max));
  };
  int base = 10;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    first += 2;
  }
  if (first == last || *first == '+' || *first == '-') throw refuse();
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value, base);
  if (error != std::errc() || end != last || value > max) throw refuse();
  return value;
}

std::array<std::uint16_t, 4> parse_channels(const std::string& text) {
  std::array<std::uint16_t, 4> channels{};
  std::size_t start = 0;
  for (int k = 0; k < 4; ++k) {
    const std::size_t comma = text.find(',', start);
    if ((k < 3) != (comma != std::string::npos)) {
      throw std::invalid_argument("--sticks: '" + text + "' is not four counts C0,C1,C2,C3");
    }
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    channels[k] = static_cast<std::uint16_t>(
        parse_number(item, 65535, "--sticks channel " + std::to_string(k)));
    start = comma + 1;
  }
  return channels;
}

// --- FramePacer ----------------------------------------------------------------

FramePacer::FramePacer(double frames_per_second, Clock::time_point start)
    : period_(1.0 / frames_per_second), start_(start) {}

Clock::time_point FramePacer::next(Clock::time_point now) {
  auto due = start_ + std::chrono::duration_cast<Clock::duration>(period_ * index_);
  if (now - due > period_) {  // fell behind: start the schedule again from now
    start_ = now;
    index_ = 0;
    due = now;
  }
  ++index_;
  return due;
}

// --- PseudoTerminal ------------------------------------------------------------

PseudoTerminal::PseudoTerminal() {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) throw system_error("cannot open a pseudo-terminal");
  char name[128];
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
      ::ptsname_r(master_, name, sizeof name) != 0) {
    const auto error = system_error("cannot set up the pseudo-terminal");
    ::close(master_);
    throw error;
  }
  device_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) {
    const auto error = system_error("cannot open " + device_);
    ::close(master_);
    throw error;
  }
  // Raw before the first byte: the line discipline handles bytes as they
  // arrive, so a 0x0D must not meet CR translation even before the
  // simulator opens the device and sets its own line.
  termios t{};
  if (::tcgetattr(slave_, &t) == 0) {
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&t, B9600);
    ::cfsetospeed(&t, B9600);
    ::tcsetattr(slave_, TCSANOW, &t);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

int PseudoTerminal::unread() const {
  int n = 0;
  return ::ioctl(slave_, FIONREAD, &n) == 0 ? n : 0;
}

void PseudoTerminal::discard_input() const {
  unsigned char junk[256];
  while (::read(master_, junk, sizeof junk) > 0) {
  }
}

// --- ComLink -------------------------------------------------------------------

ComLink::ComLink(const std::string& device, int number) : device_(device) {
  const std::filesystem::path folder = port_folder();
  if (folder.empty()) throw std::runtime_error("no home folder for the port links");
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    throw std::runtime_error("cannot make the port folder " + folder.string() + ": " +
                             error.message());
  }
  if (number < 0 || number > static_cast<int>(kMaxPortNumber)) {
    throw std::invalid_argument("--com: " + std::to_string(number) + " is not from 0 to 255");
  }
  if (number != 0) {
    if (!try_take(number)) {
      const auto taken = folder / ("COM" + std::to_string(number));
      std::error_code ignored;
      throw std::runtime_error("COM" + std::to_string(number) + " is taken: " + taken.string() +
                               " -> " + std::filesystem::read_symlink(taken, ignored).string());
    }
    return;
  }
  for (int n = 1; n <= static_cast<int>(kMaxPortNumber); ++n) {
    if (try_take(n)) return;
  }
  throw std::runtime_error("every COM number in " + folder.string() + " is taken");
}

bool ComLink::try_take(int number) {
  const std::filesystem::path folder = port_folder();
  const std::filesystem::path name = folder / ("COM" + std::to_string(number));
  if (::symlink(device_.c_str(), name.c_str()) == 0) {
    path_ = name;
    number_ = number;
    return true;
  }
  if (errno != EEXIST) throw system_error("cannot make the link " + name.string());
  // Taken, unless it is a link whose target is gone (left by a transmitter
  // that did not end cleanly): replace that one in a single step.
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  if (::stat(name.c_str(), &st) == 0 || errno != ENOENT) return false;
  const std::filesystem::path temporary =
      folder / (".COM" + std::to_string(number) + "." + std::to_string(::getpid()));
  ::unlink(temporary.c_str());
  if (::symlink(device_.c_str(), temporary.c_str()) != 0) return false;
  if (::rename(temporary.c_str(), name.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  path_ = name;
  number_ = number;
  return true;
}

ComLink::~ComLink() {
  if (number_ < 0) return;
  std::error_code error;
  // Only our own link: another transmitter may have replaced it meanwhile.
  if (std::filesystem::read_symlink(path_, error) == device_ && !error) {
    std::filesystem::remove(path_, error);
  }
}

// --- Transmitter ---------------------------------------------------------------

namespace {
std::ofstream open_record(const std::filesystem::path& path) {
  std::ofstream out;
  if (path.empty()) return out;
  out.open(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write the record file " + path.string());
  return out;
}
}  // namespace

Transmitter::Transmitter(const TransmitterOptions& options)
    : options_(options), record_(open_record(options.record)), link_(pty_.device(), options.com) {
  if (!(options_.rate > 0)) throw std::invalid_argument("--rate must be above 0");
}

Transmitter::~Transmitter() {
  if (record_.is_open()) record_.flush();
}

// Writes what the line takes of `bytes`, keeping the rest for later.
// Returns false (and sends nothing) while an earlier frame is unfinished.
bool Transmitter::send(const std::uint8_t* bytes, std::size_t size) {
  flush_pending();
  if (!pending_.empty()) return false;
  ssize_t n;
  do {
    n = ::write(pty_.master(), bytes, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
    throw system_error("cannot write to " + pty_.device());
  }
  const auto taken = static_cast<std::size_t>(n);
  if (record_.is_open()) record_.write(reinterpret_cast<const char*>(bytes), n);
  pending_.assign(bytes + taken, bytes + size);
  return true;
}

void Transmitter::flush_pending() {
  if (pending_.empty()) return;
  const ssize_t n = ::write(pty_.master(), pending_.data(), pending_.size());
  if (n <= 0) return;
  if (record_.is_open()) record_.write(reinterpret_cast<const char*>(pending_.data()), n);
  pending_.erase(pending_.begin(), pending_.begin() + n);
}

void Transmitter::sleep_until(Clock::time_point due) const {
  for (auto now = Clock::now(); now < due && !stop_requested(); now = Clock::now()) {
    std::this_thread::sleep_for(std::min<Clock::duration>(due - now, kStopCheck));
  }
}

void Transmitter::linger() {
  const auto give_up = Clock::now() + kLingerMax;
  auto last_change = Clock::now();
  int last_unread = -1;
  while (!stop_requested()) {
    flush_pending();
    const int unread = pty_.unread() + static_cast<int>(pending_.size());
    const auto now = Clock::now();
    if (unread != last_unread) {
      last_unread = unread;
      last_change = now;
    }
    // Empty for a while: the last bytes written have passed the pseudo-
    // terminal's hand-over (which is asynchronous) and been read.
    if (unread == 0 && now - last_change >= kLingerSettle) return;
    if (unread != 0 && now - last_change > kLingerIdle) return;  // nobody is reading
    if (now > give_up) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Transmitter::show(const TxSticks& sticks, const std::string& status, bool force) {
  if (!options_.screen) return;
  const auto now = Clock::now();
  if (!force && now - last_shown_ < kScreenInterval) return;
  last_shown_ = now;
  const std::string line =
      "\r" + screen_line(sticks, frames_sent_, frames_dropped_, status) + "\x1b[K";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void Transmitter::run(StickSource& source) {
  const auto start = Clock::now();
  FramePacer pacer(options_.rate, start);
  TxSticks sticks = kNeutralSticks;
  while (!stop_requested()) {
    if (options_.count != 0 && frames_sent_ >= options_.count) break;
    sleep_until(pacer.next(Clock::now()));
    if (stop_requested()) break;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!source.sample(seconds, sticks)) break;
    const Frame frame = encode_frame(sticks);
    if (send(frame.data(), frame.size())) {
      ++frames_sent_;
    } else {
      ++frames_dropped_;
    }
    pty_.discard_input();
    show(sticks, source.status(), false);
  }
  show(sticks, source.status(), true);
  if (options_.screen) std::fputs("\n", stderr);
  if (!stop_requested()) linger();  // a natural end: let the receiver catch up
}

void Transmitter::replay(const std::vector<std::uint8_t>& bytes) {
  FramePacer pacer(options_.rate, Clock::now());
  std::size_t offset = 0;
  while (offset < bytes.size() && !stop_requested()) {
    if (options_.count != 0 && frames_sent_ >= options_.count) break;
    sleep_until(pacer.next(Clock::now()));
    if (stop_requested()) break;
    const std::size_t size = std::min<std::size_t>(kFrameLength, bytes.size() - offset);
    if (send(bytes.data() + offset, size)) {
      // Raw bytes are never dropped: a full line just holds the replay back.
      offset += size;
      ++frames_sent_;
    }
    pty_.discard_input();
  }
  if (!stop_requested()) linger();
}

// --- Signals and screen ----------------------------------------------------------

void install_stop_signals() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void request_stop() {
  stop_flag = 1;
}

bool stop_requested() {
  return stop_flag != 0;
}

std::string screen_line(const TxSticks& sticks, std::uint64_t sent, std::uint64_t dropped,
                        const std::string& status) {
  char text[160];
  std::snprintf(text, sizeof text, "CH0 %5u  CH1 %5u  CH2 %5u  CH3 %5u  SW 0x%02X  frames %llu",
                sticks.channel[0], sticks.channel[1], sticks.channel[2], sticks.channel[3],
                sticks.switches, static_cast<unsigned long long>(sent));
  std::string line = text;
  if (dropped != 0) line += " (" + std::to_string(dropped) + " not taken)";
  if (!status.empty()) line += "  " + status;
  return line;
}

}  // namespace rcheli::tx
