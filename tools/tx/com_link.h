// The name the simulator finds a virtual transmitter by: a COM<n> link in
// the port folder.
#pragma once

#include <filesystem>
#include <string>

namespace rcheli::tx {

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

}  // namespace rcheli::tx
