#include "tools/tx/com_link.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "link/serial_port.h"
#include "tools/tx/system_error.h"

namespace rcheli::tx {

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

}  // namespace rcheli::tx
