// The virtual transmitter's core: a pseudo-terminal that plays the
// transmitter interface's serial device, linked as COM<n> in the simulator's
// port folder, fed with 10-byte frames paced at the line rate.
//
//   Transmitter tx(options);     // opens the pseudo-terminal, makes the link
//   std::cout << "COM" << tx.com() << "\n";
//   tx.run(source);              // frames from a StickSource, or
//   tx.replay(fd, name, first);  // a raw byte stream saved by --record
//
// A failed write of the record file is reported too, with the file's name.
// Everything here reports failures by throwing std::runtime_error (or
// std::invalid_argument for bad option values) with a message for the user.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tools/tx/com_link.h"
#include "tools/tx/frame_pacer.h"
#include "tools/tx/pseudo_terminal.h"
#include "tools/tx/record_file.h"
#include "tools/tx/stick_source.h"

namespace rcheli::tx {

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

  // Sends `first` (bytes already read from `fd`) and then the bytes read
  // from `fd` (the file `name`) as they are, 10 bytes per period (so at the
  // same line rate), until its end, `count` periods, or a stop. The file is
  // read as it is sent, a few kilobytes at a time, so it may be of any
  // length or still being written (a pipe).
  void replay(int fd, const std::string& name, std::span<const std::uint8_t> first = {});

 private:
  bool send(const std::uint8_t* bytes, std::size_t size);
  void flush_pending();
  void sleep_until(FramePacer::Clock::time_point due) const;
  void linger();
  void show(const TxSticks& sticks, const std::string& status, bool force);
  class ScreenGuard;

  TransmitterOptions options_;
  RecordFile record_;  // opened first: a bad path fails before any link is made
  PseudoTerminal pty_;
  ComLink link_;
  std::vector<std::uint8_t> pending_;  // tail of a frame the line did not take yet
  std::uint64_t frames_sent_ = 0;
  std::uint64_t frames_dropped_ = 0;
  FramePacer::Clock::time_point last_shown_{};
};

}  // namespace rcheli::tx
