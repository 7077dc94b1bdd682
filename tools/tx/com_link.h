// The name the simulator finds a virtual transmitter by: a COM<n> link in
// the port folder.
//
// Each link a transmitter makes has an owner record beside it, .COM<n>.owner
// (link/serial_port.h's owner_record_name, which a simulator reopening a
// pseudo-terminal checks):
// the transmitter holds an flock on it for as long as it runs and writes the
// link's target in it. So a number is claimed atomically under that lock; a
// link is one that rcheli-tx made when its record names the link's target;
// such a link whose record nobody holds is stale (its transmitter died
// without cleaning up, e.g. on SIGKILL) and is taken over; and any other
// link, such as a user's own link to an unplugged adapter, is never
// replaced or removed.
#pragma once

#include <filesystem>
#include <string>

namespace rcheli::tx {

// The link COM<n> -> device in port_folder(). With number 0 it takes over
// the first stale link, else the first free number from 1, so a transmitter
// restarted after a crash gets the number a waiting simulator still uses. A
// given number must be free or stale. On destruction the link is removed
// when it still points at `device`, and the owner record with it.
class ComLink {
 public:
  ComLink(const std::string& device, int number);
  ~ComLink();
  ComLink(const ComLink&) = delete;
  ComLink& operator=(const ComLink&) = delete;

  int number() const { return number_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  // Why try_take left a number: a running transmitter has it, or it is a
  // link that rcheli-tx did not make (or its record cannot be used).
  enum class Refusal { none, running, not_ours };
  Refusal try_take(int number, bool stale_only);
  void release();

  std::filesystem::path folder_;
  std::string device_;
  std::filesystem::path path_;
  std::filesystem::path record_path_;
  int record_ = -1;  // the locked owner record
  int number_ = -1;
  std::string refusal_text_;  // what try_take found, for the message
};

}  // namespace rcheli::tx
