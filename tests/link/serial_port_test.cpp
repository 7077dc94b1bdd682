#include "link/serial_port.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <termios.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/link/pty_fixture.h"

namespace rcheli {
namespace {

using test::Pty;
using test::TempPortFolder;

class SerialPortTest : public ::testing::Test {
 protected:
  TempPortFolder folder_;
  Pty pty_;
};

TEST_F(SerialPortTest, PortFolderFollowsXdgConfigHomeThenHome) {
  EXPECT_EQ(port_folder(), folder_.root() / "rcheli" / "ports");
  const char* home = std::getenv("HOME");
  const std::optional<std::string> saved_home =
      home ? std::optional<std::string>(home) : std::nullopt;
  ::setenv("HOME", "/home/pilot", 1);
  ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored
  EXPECT_EQ(port_folder(), std::filesystem::path("/home/pilot/.config/rcheli/ports"));
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(port_folder(), std::filesystem::path("/home/pilot/.config/rcheli/ports"));
  if (saved_home) {
    ::setenv("HOME", saved_home->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

TEST_F(SerialPortTest, DeviceNameRule) {
  EXPECT_EQ(port_device_path(1), "/dev/ttyS0");
  EXPECT_EQ(port_device_path(255), "/dev/ttyS254");
  EXPECT_EQ(port_device_path(0), "");  // COM0 has no platform port
  EXPECT_EQ(port_device_path(256), "");
  folder_.link(0, pty_.slave_path());
  folder_.link(3, "/dev/nonexistent-adapter");  // a dangling link still wins
  EXPECT_EQ(port_device_path(0), (folder_.ports() / "COM0").string());
  EXPECT_EQ(port_device_path(3), (folder_.ports() / "COM3").string());
}

TEST_F(SerialPortTest, RefusesNumbersAbove255WithoutTouchingADevice) {
  folder_.link(255, pty_.slave_path());
  folder_.link(256, pty_.slave_path());
  const int before = test::open_descriptor_count();
  for (std::uint32_t port : {256u, 1000u, 0xFFFFFFFFu}) {
    errno = 0;
    EXPECT_EQ(open_port(port, 9600), -1) << port;
    EXPECT_EQ(errno, EINVAL) << port;
  }
  errno = 0;
  EXPECT_EQ(open_stick_port(-1), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(test::open_descriptor_count(), before);

  const PortHandle handle = open_port(255, 9600);  // the last number is accepted
  EXPECT_GE(handle, 3);
  close_port(handle);
}

TEST_F(SerialPortTest, AcceptedSpeedsSetTheLineAndOthersOpenNothing) {
  folder_.link(1, pty_.slave_path());
  const struct {
    std::uint32_t baud;
    speed_t speed;
  } accepted[] = {{110, B110},     {300, B300},     {600, B600},      {1200, B1200},
                  {2400, B2400},   {4800, B4800},   {9600, B9600},    {19200, B19200},
                  {38400, B38400}, {57600, B57600}, {115200, B115200}};
  for (const auto& c : accepted) {
    const PortHandle handle = open_port(1, c.baud);
    ASSERT_GE(handle, 3) << c.baud;
    termios t{};
    ASSERT_EQ(::tcgetattr(handle, &t), 0);
    EXPECT_EQ(::cfgetispeed(&t), c.speed) << c.baud;
    EXPECT_EQ(::cfgetospeed(&t), c.speed) << c.baud;
    close_port(handle);
  }
  const int before = test::open_descriptor_count();
  for (std::uint32_t baud : {0u, 1000u, 9601u, 230400u}) {
    errno = 0;
    EXPECT_EQ(open_port(1, baud), -1) << baud;
    EXPECT_EQ(errno, EINVAL) << baud;
  }
  EXPECT_EQ(test::open_descriptor_count(), before);
}

TEST_F(SerialPortTest, LineIsRaw8N1WithoutFlowControl) {
  folder_.link(1, pty_.slave_path());
  const PortHandle handle = open_stick_port(1);
  ASSERT_GE(handle, 3);
  termios t{};
  ASSERT_EQ(::tcgetattr(handle, &t), 0);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
  EXPECT_EQ(t.c_iflag & (IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                         ICRNL | IXON | IXOFF | IXANY),
            0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B9600));
  close_port(handle);
}

TEST_F(SerialPortTest, EveryByteValueArrivesUnchanged) {
  folder_.link(1, pty_.slave_path());
  const PortHandle handle = open_stick_port(1);
  ASSERT_GE(handle, 3);
  // 0x0D (no CR translation), 0x00, XON/XOFF, interrupt characters, 8th bit.
  std::vector<std::uint8_t> sent(256);
  for (int i = 0; i < 256; ++i) sent[i] = static_cast<std::uint8_t>(i);
  pty_.write(sent);
  ASSERT_TRUE(test::wait_queued(handle, 256));
  std::vector<std::uint8_t> got(300, 0xAA);
  std::uint32_t count = 0;
  EXPECT_EQ(read_port(handle, &count, 300, got.data()), 1);
  ASSERT_EQ(count, 256u);
  got.resize(count);
  EXPECT_EQ(got, sent);
  close_port(handle);
}

TEST_F(SerialPortTest, MissingDeviceIsRefused) {
  folder_.link(2, "/dev/nonexistent-adapter");
  errno = 0;
  EXPECT_EQ(open_port(2, 9600), -1);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(open_port(0, 9600), -1);  // COM0 without a link
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(SerialPortTest, PortInUseIsRefused) {
  folder_.link(1, pty_.slave_path());
  {
    // Another program holding the device.
    const int other = ::open(pty_.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    errno = 0;
    EXPECT_EQ(open_port(1, 9600), -1);
    EXPECT_EQ(errno, EBUSY);
    ::close(other);
  }
  const PortHandle first = open_port(1, 9600);
  ASSERT_GE(first, 3);
  // The same device again, here, also under another number.
  folder_.link(7, pty_.slave_path());
  for (std::uint32_t port : {1u, 7u}) {
    errno = 0;
    EXPECT_EQ(open_port(port, 9600), -1) << port;
    EXPECT_EQ(errno, EBUSY) << port;
  }
  // Another program cannot take it either.
  const int other = ::open(pty_.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);

  close_port(first);
  const PortHandle again = open_port(1, 9600);
  EXPECT_GE(again, 3);
  close_port(again);
}

TEST_F(SerialPortTest, HandleIsNeverAStandardDescriptor) {
  folder_.link(1, pty_.slave_path());
  int saved[3];
  for (int fd = 0; fd < 3; ++fd) saved[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  for (int fd = 0; fd < 3; ++fd) ::close(fd);
  const PortHandle handle = open_stick_port(1);
  const bool zero_free = ::fcntl(0, F_GETFD) < 0;  // nothing was left on stdin's number
  for (int fd = 0; fd < 3; ++fd) {
    if (saved[fd] >= 0) {
      ::dup2(saved[fd], fd);
      ::close(saved[fd]);
    }
  }
  EXPECT_GE(handle, 3);
  EXPECT_TRUE(zero_free);
  close_port(handle);
}

class ReadPortTest : public SerialPortTest {
 protected:
  void SetUp() override {
    folder_.link(1, pty_.slave_path());
    handle_ = open_stick_port(1);
    ASSERT_GE(handle_, 3);
  }
  void TearDown() override { close_port(handle_); }
  PortHandle handle_ = -1;
};

TEST_F(ReadPortTest, TakesAtMostMaxCountAndLeavesTheRestQueued) {
  pty_.write({1, 2, 3, 4, 5});
  ASSERT_TRUE(test::wait_queued(handle_, 5));
  unsigned char buffer[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  std::uint32_t count = 99;
  EXPECT_EQ(read_port(handle_, &count, 1, buffer), 1);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[1], 0xAA);
  EXPECT_EQ(test::queued_bytes(handle_), 4);
  // Asking for more than is queued takes what is there.
  EXPECT_EQ(read_port(handle_, &count, 8, buffer), 1);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(buffer[0], 2);
  EXPECT_EQ(buffer[3], 5);
  EXPECT_EQ(buffer[4], 0xAA);
}

TEST_F(ReadPortTest, EmptyQueueReadsNothingAndDoesNotWait) {
  unsigned char buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  std::uint32_t count = 99;
  EXPECT_EQ(read_port(handle_, &count, 4, buffer), 1);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buffer[0], 0xAA);
}

TEST_F(ReadPortTest, NoPortHandlesWriteNothing) {
  for (PortHandle none : {0, -1}) {
    unsigned char buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    std::uint32_t count = 99;
    EXPECT_EQ(read_port(none, &count, 4, buffer), 0) << none;
    EXPECT_EQ(count, 99u) << none;
    EXPECT_EQ(buffer[0], 0xAA) << none;
  }
}

TEST_F(ReadPortTest, FailedStatusQueryReportsNothingRead) {
  // A descriptor that is no terminal and not a port: the queue query fails.
  const int not_a_port = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(not_a_port, 3);
  unsigned char buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  std::uint32_t count = 99;
  EXPECT_EQ(read_port(not_a_port, &count, 4, buffer), 1);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buffer[0], 0xAA);
  ::close(not_a_port);
}

}  // namespace
}  // namespace rcheli
