#include "tools/tx/transmitter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "link/stick_frame.h"
#include "tools/tx/screen_line.h"
#include "tools/tx/stop_signals.h"
#include "tools/tx/system_error.h"

namespace rcheli::tx {
namespace {

using Clock = FramePacer::Clock;

// Longest sleep between looks at the stop flag.
constexpr auto kStopCheck = std::chrono::milliseconds(50);

// At a natural end, how long the receiver may take nothing before the
// transmitter gives up waiting for it, and the longest wait in all.
constexpr auto kLingerIdle = std::chrono::milliseconds(500);
constexpr auto kLingerMax = std::chrono::seconds(10);
constexpr auto kLingerSettle = std::chrono::milliseconds(50);

// Live status line refresh interval.
constexpr auto kScreenInterval = std::chrono::milliseconds(100);

RecordFile open_record(const std::filesystem::path& path) {
  return path.empty() ? RecordFile() : RecordFile(path);
}

// Bytes of a replay read at a time.
constexpr std::size_t kReplayChunk = 4096;

}  // namespace

Transmitter::Transmitter(const TransmitterOptions& options)
    : options_(options), record_(open_record(options.record)), link_(pty_.device(), options.com) {
  if (!(options_.rate > 0)) throw std::invalid_argument("--rate must be above 0");
}

Transmitter::~Transmitter() = default;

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
  record_.write(bytes, taken);
  pending_.assign(bytes + taken, bytes + size);
  return true;
}

void Transmitter::flush_pending() {
  if (pending_.empty()) return;
  const ssize_t n = ::write(pty_.master(), pending_.data(), pending_.size());
  if (n <= 0) return;
  record_.write(pending_.data(), static_cast<std::size_t>(n));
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

// Ends the live status line with a newline however the loop ends, so that
// no later message runs into it.
class Transmitter::ScreenGuard {
 public:
  explicit ScreenGuard(const Transmitter& tx) : tx_(tx) {}
  ~ScreenGuard() {
    if (tx_.options_.screen && tx_.last_shown_ != Clock::time_point{}) std::fputs("\n", stderr);
  }
  ScreenGuard(const ScreenGuard&) = delete;
  ScreenGuard& operator=(const ScreenGuard&) = delete;

 private:
  const Transmitter& tx_;
};

void Transmitter::run(StickSource& source) {
  const ScreenGuard screen(*this);
  const auto start = Clock::now();
  FramePacer pacer(options_.rate, start);
  TxSticks sticks = kNeutralSticks;
  while (!stop_requested()) {
    if (options_.count != 0 && frames_sent_ >= options_.count) break;
    sleep_until(pacer.next(Clock::now()));
    if (stop_requested()) break;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!source.sample(seconds, sticks)) break;
    const FrameBytes frame = encode_frame(sticks);
    if (send(frame.data(), frame.size())) {
      ++frames_sent_;
    } else {
      ++frames_dropped_;
    }
    pty_.discard_input();
    show(sticks, source.status(), false);
  }
  show(sticks, source.status(), true);
  if (!stop_requested()) linger();  // a natural end: let the receiver catch up
  record_.close();
}

void Transmitter::replay(int fd, const std::string& name, std::span<const std::uint8_t> first) {
  FramePacer pacer(options_.rate, Clock::now());
  std::vector<std::uint8_t> chunk(std::max(kReplayChunk, first.size()));
  std::copy(first.begin(), first.end(), chunk.begin());
  std::size_t offset = 0, size = first.size();
  while (!stop_requested()) {
    if (options_.count != 0 && frames_sent_ >= options_.count) break;
    if (offset == size) {
      const ssize_t n = ::read(fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw system_error("cannot read the replay file " + name);
      if (n == 0) break;
      offset = 0;
      size = static_cast<std::size_t>(n);
    }
    sleep_until(pacer.next(Clock::now()));
    if (stop_requested()) break;
    const std::size_t part = std::min<std::size_t>(kFrameLength, size - offset);
    if (send(chunk.data() + offset, part)) {
      // Raw bytes are never dropped: a full line just holds the replay back.
      offset += part;
      ++frames_sent_;
    }
    pty_.discard_input();
  }
  if (!stop_requested()) linger();
  record_.close();
}

}  // namespace rcheli::tx
