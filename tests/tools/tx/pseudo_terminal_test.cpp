/*
 * Checks that a new pseudo-terminal passes bytes through unaltered without its user setting any
 * mode. The test opens the device side itself, looks at the mode flags, then sends bytes from the
 * master and compares what arrives.
 */
#include "tools/tx/pseudo_terminal.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>

#include "tests/link/pty_fixture.h"

namespace rcheli::tx {
namespace {

TEST(PseudoTerminalTest, RawFromTheStart) {
  PseudoTerminal pty;
  EXPECT_EQ(pty.device().rfind("/dev/pts/", 0), 0u) << pty.device();
  termios t{};
  const int slave = ::open(pty.device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  ASSERT_EQ(::tcgetattr(slave, &t), 0);
  // Each of these flags would alter or swallow bytes: ICRNL turns 0x0D into 0x0A, and IXON takes
  // 0x11 and 0x13 as flow control.
  EXPECT_EQ(t.c_iflag & (ICRNL | IGNCR | INLCR | ISTRIP | IXON), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  // Bytes sent before anyone opens the device arrive unchanged.
  const std::uint8_t sent[] = {0x0D, 0x00, 0x0A, 0x11, 0x13, 0x03, 0xFF};
  ASSERT_EQ(::write(pty.master(), sent, sizeof sent), static_cast<ssize_t>(sizeof sent));
  ASSERT_TRUE(test::wait_queued(slave, sizeof sent));
  // Must come before the read below, which empties the queue.
  EXPECT_EQ(pty.unread(), static_cast<int>(sizeof sent));
  std::uint8_t got[16];
  ASSERT_EQ(::read(slave, got, sizeof got), static_cast<ssize_t>(sizeof sent));
  EXPECT_TRUE(std::equal(sent, sent + sizeof sent, got));
  ::close(slave);
}

}  // namespace
}  // namespace rcheli::tx
