#include "link/serial_port.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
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

// Checks that also work in a child process without GoogleTest: each failed
// one is printed and counted.
struct Checks {
  int failed = 0;
  void operator()(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "check failed: %s\n", what.c_str());
    ++failed;
  }
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Makes or re-points the link: scenarios run twice in one folder.
void relink(const std::filesystem::path& link, const std::filesystem::path& target) {
  std::filesystem::remove(link);
  std::filesystem::create_symlink(target, link);
}

// Runs a scenario here and, where the rules differ for root (who opens
// any device and passes every permission check), again without root.
class PortAcceptanceTest : public ::testing::Test {
 protected:
  void run_both_ways(int (*scenario)()) {
    EXPECT_EQ(scenario(), 0) << "as uid " << ::geteuid();
    const int unprivileged = test::run_unprivileged(folder_.root(), scenario);
    if (unprivileged == test::kCannotDropRoot) {
      GTEST_SKIP() << "cannot run as a user without root here";
    }
    EXPECT_EQ(unprivileged, 0) << "without root";
  }
  TempPortFolder folder_;
};

// Files, FIFOs, folders and devices that are no terminal open "fine" but
// can never carry frames: refused, saying what the link points at.
int non_terminals_are_refused() {
  Checks check;
  const std::filesystem::path ports = port_folder();
  const std::filesystem::path file = ports.parent_path() / "recording.bin";
  std::ofstream(file) << "not a port";
  const std::filesystem::path fifo = ports.parent_path() / "fifo";
  std::filesystem::remove(fifo);
  ::mkfifo(fifo.c_str(), 0600);
  const struct {
    std::filesystem::path target;
    std::string said;
  } cases[] = {
      {file, file.string() + " is a regular file, not a terminal"},
      {"/dev/null", "/dev/null is a character device that is not a terminal"},
      {"/dev/zero", "/dev/zero is a character device that is not a terminal"},
      {fifo, fifo.string() + " is a FIFO, not a terminal"},
      {ports.parent_path(), ports.parent_path().string() + " is a folder, not a terminal"},
  };
  const std::filesystem::path link = ports / "COM1";
  for (const auto& c : cases) {
    relink(link, c.target);
    errno = 0;
    const PortHandle handle = open_port(1, 9600);
    check(handle == -1 && errno == ENOTTY, c.target.string() + " refused with ENOTTY");
    if (handle != -1) close_port(handle);
    const std::string said = port_refusal(link.string());
    check(said == c.said, "said '" + said + "'");
  }
  return check.failed;
}

TEST_F(PortAcceptanceTest, NonTerminalsAreRefusedSayingWhatTheyAre) {
  run_both_ways(non_terminals_are_refused);
}

// A terminal that a session controls (a terminal window, a login) is never
// taken over, whichever name it is reached by, and is left as it was.
int session_terminals_are_refused() {
  Checks check;
  const std::filesystem::path ports = port_folder();
  Pty pty;
  termios before{};
  const int watcher = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  check(watcher >= 0 && ::tcgetattr(watcher, &before) == 0, "watch the terminal");
  test::SessionOnTerminal shell(pty.slave_path());
  relink(ports / "COM1", pty.slave_path());
  errno = 0;
  PortHandle handle = open_port(1, 9600);
  check(handle == -1 && errno == ENOTTY, "a session's terminal refused with ENOTTY");
  if (handle != -1) close_port(handle);
  check(contains(port_refusal((ports / "COM1").string()), " is the terminal of a session"),
        "said: " + port_refusal((ports / "COM1").string()));
  termios after{};
  check(::tcgetattr(watcher, &after) == 0 && test::same_line(before, after), "left as it was");
  ::close(watcher);

  // Terminals that are no serial line: the console, and the caller's own
  // terminal as /dev/tty (in a session of its own on a fresh terminal).
  relink(ports / "COM2", "/dev/console");
  handle = open_port(2, 9600);
  check(handle == -1, "/dev/console refused");
  if (handle != -1) close_port(handle);
  Pty own;
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int fd = ::open(own.slave_path().c_str(), O_RDWR);  // our controlling terminal now
    termios own_before{}, own_after{};
    ::tcgetattr(fd, &own_before);
    relink(ports / "COM3", "/dev/tty");
    errno = 0;
    const PortHandle tty = open_port(3, 9600);
    ::tcgetattr(fd, &own_after);
    ::_exit(tty == -1 && errno == ENOTTY && test::same_line(own_before, own_after) ? 0 : 1);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "/dev/tty refused and left as it was");
  return check.failed;
}

TEST_F(PortAcceptanceTest, SessionTerminalsAreRefusedAndLeftAsTheyWere) {
  run_both_ways(session_terminals_are_refused);
}

// The stale link of a transmitter that died: its pseudo-terminal's name
// goes to a terminal window. The waiting port must not reopen onto that,
// nor onto a free pseudo-terminal nobody vouches for, but does take the
// pseudo-terminal of a new transmitter that appears behind the link.
int stale_link_is_not_reopened_onto_a_session() {
  Checks check;
  const std::filesystem::path link = port_folder() / "COM1";
  auto first = std::make_unique<Pty>();
  relink(link, first->slave_path());
  const PortHandle handle = open_port(1, 9600);
  check(handle >= 3, "first device opens");
  first->close_master();  // the transmitter is killed
  int got = 0;
  for (const test::Deadline deadline; got >= 0 && !deadline.passed();) got = wait_port(handle, 50);
  check(got == -1, "the hang-up is seen");

  Pty taken;
  termios before{};
  const int watcher = ::open(taken.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ::tcgetattr(watcher, &before);
  test::SessionOnTerminal shell(taken.slave_path());
  relink(link, taken.slave_path());
  for (int i = 0; i < 8; ++i) check(wait_port(handle, 50) != 1, "no reopen onto a session");
  check(test::descriptor_target(handle) != taken.slave_path(), "the session's terminal not held");
  termios after{};
  ::tcgetattr(watcher, &after);
  check(test::same_line(before, after), "the session's terminal left as it was");
  ::close(watcher);

  // A free pseudo-terminal that no running transmitter vouches for (a
  // terminal window that has not claimed it yet looks just so): not taken,
  // with no record, with a stale one, or with one naming another device.
  Pty unclaimed;
  relink(link, unclaimed.slave_path());
  for (int i = 0; i < 4; ++i) check(wait_port(handle, 50) != 1, "no reopen without a record");
  {
    test::OwnerRecord dead(port_folder(), 1, unclaimed.slave_path());
    dead.release();
    for (int i = 0; i < 4; ++i) check(wait_port(handle, 50) != 1, "no reopen on a stale record");
  }
  {
    const test::OwnerRecord other(port_folder(), 1, taken.slave_path());
    for (int i = 0; i < 4; ++i) check(wait_port(handle, 50) != 1, "no reopen on another's record");
  }
  check(test::descriptor_target(handle) != unclaimed.slave_path(), "the free pty not held");

  Pty next;  // a new transmitter, with its record
  const test::OwnerRecord record(port_folder(), 1, next.slave_path());
  relink(link, next.slave_path());
  got = 0;
  for (const test::Deadline deadline; got != 1 && !deadline.passed();) got = wait_port(handle, 50);
  check(got == 1 || test::descriptor_target(handle) == next.slave_path(), "reopened on its pty");
  close_port(handle);
  return check.failed;
}

TEST_F(PortAcceptanceTest, StaleLinkIsNotReopenedOntoASessionsTerminal) {
  run_both_ways(stale_link_is_not_reopened_onto_a_session);
}

// A link that turns into something that opens and reads nothing (after a
// hang-up) costs a reopen attempt every 100 ms at most, never a busy loop.
TEST_F(SerialPortTest, ReopeningOntoANonTerminalDoesNotSpin) {
  for (const char* target : {"/dev/null", "/dev/zero"}) {
    auto device = std::make_unique<Pty>();
    folder_.link(1, device->slave_path());
    const PortHandle handle = open_stick_port(1);
    ASSERT_GE(handle, 3);
    device->close_master();
    folder_.link(1, target);
    int calls = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end) {
      wait_port(handle, 1000);
      ++calls;
    }
    EXPECT_LE(calls, 12) << target;  // about one per 100 ms, not thousands
    close_port(handle);
  }
}

// How a line was found is how it is left: on close_port, at exit, and on
// the signals that end a program, also after it was reopened on a new device.
TEST_F(SerialPortTest, LinesArePutBackAsFound) {
  enum class End { close_port, exit, sigterm, sigint, hang_up_then_close };
  for (End end : {End::close_port, End::exit, End::sigterm, End::sigint, End::hang_up_then_close}) {
    SCOPED_TRACE(static_cast<int>(end));
    auto first = std::make_unique<Pty>();
    Pty second;
    const test::OwnerRecord vouching(folder_.ports(), 1, second.slave_path());
    Pty& last = end == End::hang_up_then_close ? second : *first;
    folder_.link(1, first->slave_path());
    // A cooked line with echo, as a new pseudo-terminal starts.
    const int watcher = ::open(last.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(watcher, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(watcher, &before), 0);
    ASSERT_NE(before.c_lflag & ICANON, 0u);

    int opened[2];
    ASSERT_EQ(::pipe(opened), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      const PortHandle handle = open_stick_port(1);
      bool moved = true;
      if (end == End::hang_up_then_close) {
        // The link moves first, then the device hangs up once the test has
        // closed its copy of the master too; the port follows the link.
        first->close_master();
        folder_.link(1, second.slave_path());
        const char opened_first = 'o';
        if (::write(opened[1], &opened_first, 1) != 1) ::_exit(2);
        for (const test::Deadline deadline;
             test::descriptor_target(handle) != second.slave_path() && !deadline.passed();) {
          wait_port(handle, 50);
        }
        moved = test::descriptor_target(handle) == second.slave_path();
      }
      termios raw{};
      ::tcgetattr(handle, &raw);
      const char ok = handle >= 3 && moved && (raw.c_lflag & ICANON) == 0 ? 'y' : 'n';
      if (::write(opened[1], &ok, 1) != 1) ::_exit(2);
      if (end == End::close_port || end == End::hang_up_then_close) close_port(handle);
      if (end == End::sigterm || end == End::sigint) {
        for (;;) ::pause();
      }
      std::exit(0);
    }
    ::close(opened[1]);
    char ok = 'n';
    if (end == End::hang_up_then_close) {
      ASSERT_EQ(::read(opened[0], &ok, 1), 1);
      ASSERT_EQ(ok, 'o');
      first->close_master();  // the last copy: the device hangs up
    }
    ASSERT_EQ(::read(opened[0], &ok, 1), 1);
    ::close(opened[0]);
    EXPECT_EQ(ok, 'y');
    if (end == End::sigterm) ::kill(child, SIGTERM);
    if (end == End::sigint) ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    termios after{};
    ASSERT_EQ(::tcgetattr(watcher, &after), 0);
    EXPECT_TRUE(test::same_line(before, after));
    int exclusive = 1;
    ASSERT_EQ(::ioctl(watcher, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    ::close(watcher);
  }
}

// Root looks into any folder, so this is seen only without root: a port
// folder that cannot be looked in is reported, not passed over for the
// numbered port.
int unreadable_port_folder_is_reported() {
  Checks check;
  const std::filesystem::path ports = port_folder();
  ::chmod(ports.c_str(), 0);
  errno = 0;
  const std::string path = port_device_path(1);
  const int error = errno;
  check(path.empty() && error == EACCES, "no device named, EACCES; got '" + path + "'");
  errno = 0;
  check(open_port(1, 9600) == -1 && errno == EACCES, "open_port fails with EACCES");
  ::chmod(ports.c_str(), 0700);
  return check.failed;
}

TEST_F(PortAcceptanceTest, UnreadablePortFolderIsReported) {
  const int result = test::run_unprivileged(folder_.root(), unreadable_port_folder_is_reported);
  if (result == test::kCannotDropRoot) GTEST_SKIP() << "cannot run as a user without root here";
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace rcheli
