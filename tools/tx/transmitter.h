// The virtual transmitter's core: a pseudo-terminal that plays the
// transmitter interface's serial device, linked as COM<n> in the simulator's
// port folder, fed with 10-byte frames paced at the line rate.
//
//   Transmitter tx(options);     // opens the pseudo-terminal, makes the link
//   std::cout << "COM" << tx.com() << "\n";
//   tx.run(source);              // frames from a StickSource, or
//   tx.replay(bytes);            // a recorded raw byte stream
//
// Everything here reports failures by throwing std::runtime_error (or
// std::invalid_argument for bad option values) with a message for the user.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/stick_frame.h"
#include "tools/tx/stick_source.h"

namespace rcheli::tx {

inline constexpr double kLineBaud = 9600;  // the interface's line rate, bit/s
inline constexpr int kBitsPerByte = 10;    // start bit, 8 data bits, stop bit
// Frames per second the line carries: 9600 / (10 bits x 10 bytes) = 96.
inline constexpr double kLineFrameRate = kLineBaud / (kBitsPerByte * kFrameLength);

using Frame = std::array<std::uint8_t, kFrameLength>;

// Sync byte, four big-endian channels, switch byte.
Frame encode_frame(const TxSticks& sticks);

// --- Option values -----------------------------------------------------------

// A whole number from 0 to `max`, decimal or 0x-hexadecimal (no octal: a
// leading zero is decimal). Throws std::invalid_argument naming `what`.
std::uint64_t parse_number(const std::string& text, std::uint64_t max, const std::string& what);

// "C0,C1,C2,C3": four channel counts 0..65535.
std::array<std::uint16_t, 4> parse_channels(const std::string& text);

// --- Pacing ------------------------------------------------------------------

// Due times of successive frames at a fixed rate, from a start time, without
// drift. When the sender falls more than one period behind (suspended,
// overloaded) the schedule starts again from then: a line never bursts.
class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  FramePacer(double frames_per_second, Clock::time_point start);
  // The due time of the next frame, given the time now.
  Clock::time_point next(Clock::time_point now);

 private:
  std::chrono::duration<double> period_;
  Clock::time_point start_;
  std::uint64_t index_ = 0;  // frames scheduled since start_
};

// --- The device and its name -------------------------------------------------

// A pseudo-terminal in raw mode. The master is where frames are written; the
// slave device is what the simulator opens. The slave is also held open here,
// so the device lives (and keeps what was sent) while no simulator has it.
class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }  // non-blocking
  const std::string& device() const { return device_; }
  // Bytes sent but not yet taken by the receiver.
  int unread() const;
  // Throws away whatever the receiver wrote back (nothing reads it).
  void discard_input() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string device_;
};

// The link COM<n> -> device in port_folder(). With number 0 it takes the
// first free number from 1; a given number must be free. A link whose target
// is gone counts as free and is replaced. The link is removed on destruction
// when it still points at `device`.
class ComLink {
 public:
  ComLink(const std::string& device, int number);
  ~ComLink();
  ComLink(const ComLink&) = delete;
  ComLink& operator=(const ComLink&) = delete;

  int number() const { return number_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  bool try_take(int number);

  std::string device_;
  std::filesystem::path path_;
  int number_ = -1;
};

// --- The transmitter ---------------------------------------------------------

struct TransmitterOptions {
  int com = 0;                   // COM number to take; 0 = first free from 1
  double rate = kLineFrameRate;  // frames per second
  std::uint64_t count = 0;       // frames to send; 0 = no limit
  std::filesystem::path record;  // where to save the raw bytes sent; empty = nowhere
  bool screen = false;           // keep a live status line on standard error
};

class Transmitter {
 public:
  explicit Transmitter(const TransmitterOptions& options);
  ~Transmitter();

  int com() const { return link_.number(); }
  const std::string& device() const { return pty_.device(); }
  std::uint64_t frames_sent() const { return frames_sent_; }
  std::uint64_t frames_dropped() const { return frames_dropped_; }

  // Sends one frame per period, sampled from `source`, until the source
  // ends, `count` frames have gone, or a stop is requested. A frame that
  // does not fit because the receiver is not reading is dropped whole, as
  // on a serial line nobody reads. At a natural end it waits for the
  // receiver to take what was sent, while it keeps taking it.
  void run(StickSource& source);

  // Sends `bytes` as they are, 10 bytes per period (so at the same line
  // rate), until the end, `count` periods, or a stop.
  void replay(const std::vector<std::uint8_t>& bytes);

 private:
  bool send(const std::uint8_t* bytes, std::size_t size);
  void flush_pending();
  void sleep_until(FramePacer::Clock::time_point due) const;
  void linger();
  void show(const TxSticks& sticks, const std::string& status, bool force);

  TransmitterOptions options_;
  std::ofstream record_;  // opened first: a bad path fails before any link is made
  PseudoTerminal pty_;
  ComLink link_;
  std::vector<std::uint8_t> pending_;  // tail of a frame the line did not take yet
  std::uint64_t frames_sent_ = 0;
  std::uint64_t frames_dropped_ = 0;
  FramePacer::Clock::time_point last_shown_{};
};

// Writes the frames `source` gives at `rate` frames per second straight into
// `out`, without a port and without waiting: frame i is sampled at i / rate
// seconds. Ends with the source or after `count` frames (0 = no limit).
// Makes recordings for the headless runner in no time. Returns the frames
// written; throws std::runtime_error when `out` fails.
std::uint64_t record_offline(StickSource& source, double rate, std::uint64_t count,
                             std::ostream& out);

// SIGINT, SIGTERM and SIGHUP ask a running transmitter to stop; it then
// ends its loop and removes its link.
void install_stop_signals();
void request_stop();
bool stop_requested();

// The live status line: channel values, switch byte, frame counts, and the
// source's own status.
std::string screen_line(const TxSticks& sticks, std::uint64_t sent, std::uint64_t dropped,
                        const std::string& status);

}  // namespace rcheli::tx
