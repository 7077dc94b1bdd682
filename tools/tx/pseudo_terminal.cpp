#include "tools/tx/pseudo_terminal.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "tools/tx/system_error.h"

namespace rcheli::tx {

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

}  // namespace rcheli::tx
