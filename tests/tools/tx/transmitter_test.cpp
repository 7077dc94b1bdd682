/*
 * Checks the transmitter's parts one by one, from text input to the line shown on screen. Encoded
 * frames go back through the decoder that reads the stream, so both ends must agree on the byte
 * layout. The pacing test passes in made-up times and needs no sleeping. The terminal and COM link
 * tests use real pseudo-terminals and symlinks, with scopes deciding when a link's destructor runs
 * before the folder is inspected.
 */
#include "tools/tx/transmitter.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <stdexcept>

#include "tests/link/pty_fixture.h"

namespace rcheli::tx {
namespace {

using Clock = FramePacer::Clock;
using std::chrono::milliseconds;

TEST(EncodeFrameTest, DecodesBackToWhatWasSent) {
  const TxSticks cases[] = {
      kNeutralSticks,
      {{0x0D0D, 0x000D, 0x0D00, 0}, 0x0D},  // sync value in every data position
      {{65535, 65535, 65535, 65535}, 0xFF},
      {{0, 1, 256, 258}, 0x01},
  };
  for (const TxSticks& sticks : cases) {
    const Frame frame = encode_frame(sticks);
    EXPECT_EQ(frame[0], kFrameSync);
    StickFrameDecoder decoder;
    StickFrame decoded{};
    int complete = 0;
    // Summing the results catches a frame that completes early as well as one that never does:
    // exactly one completion is allowed over all the bytes.
    for (std::uint8_t b : frame) complete += decoder.feed(b, &decoded);
    ASSERT_EQ(complete, 1);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(decoded.channel[k], sticks.channel[k]) << k;
    EXPECT_EQ(decoded.switches, sticks.switches);
  }
  // The round trip would also pass if both sides swapped bytes, so this pins the order: 258 is
  // 0x0102 and goes out as 0x01, 0x02, high byte first, with the switches last.
  EXPECT_EQ(encode_frame({{258, 3, 4, 5}, 9}),
            (Frame{0x0D, 0x01, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x09}));
}

TEST(ParseNumberTest, DecimalAndHexWithinRange) {
  const struct {
    const char* text;
    std::uint64_t max;
    std::uint64_t value;
  } good[] = {{"0", 255, 0},
              {"255", 255, 255},
              {"0x0D", 255, 13},
              {"0XfF", 255, 255},
              {"010", 255, 10}};  // a leading zero is still decimal
  for (const auto& c : good) EXPECT_EQ(parse_number(c.text, c.max, "x"), c.value) << c.text;
  // 256 and 0x100 are one above the limit. The C library's strtoull would accept "-1", "+1" and "
  // 1", so these cases demand a stricter parse.
  for (const char* bad : {"", "256", "-1", "+1", "1.5", "12a", "0x", " 1", "0x100", "abc"}) {
    EXPECT_THROW(parse_number(bad, 255, "x"), std::invalid_argument) << bad;
  }
}

TEST(ParseChannelsTest, FourCountsOrAClearError) {
  EXPECT_EQ(parse_channels("550,500,450,500"), (std::array<std::uint16_t, 4>{550, 500, 450, 500}));
  EXPECT_EQ(parse_channels("0,0x0D0D,65535,1"),
            (std::array<std::uint16_t, 4>{0, 0x0D0D, 65535, 1}));
  for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "1,,3,4", "1,2,3,65536", "1 ,2,3,4"}) {
    EXPECT_THROW(parse_channels(bad), std::invalid_argument) << bad;
  }
  // Caught by hand because the message matters too: channels count from 0, so 70000, the third
  // value, is reported as channel 2.
  try {
    parse_channels("1,2,70000,4");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("channel 2"), std::string::npos) << e.what();
  }
}

TEST(FramePacerTest, EvenScheduleWithoutDriftOrBursts) {
  const Clock::time_point start{};
  FramePacer pacer(100.0, start);  // 10 ms a frame
  // On time: due times k x 10 ms, however late within a period the sender wakes.
  for (int k = 0; k < 50; ++k) {
    // For k = 8 the sender wakes at 81 ms and is still given 80 ms, so lateness in one period
    // never moves the later ones.
    const auto due = pacer.next(start + milliseconds(10 * k) + milliseconds(k % 7));
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(due - start).count(),
              10000 * k);
  }
  // Stalled for a second: the next frame goes now and the schedule restarts
  // from there, instead of a burst of the 100 missed frames.
  const auto late = start + milliseconds(1500);
  // The loop's last due time was 490 ms, so this call comes a full second after the 500 ms slot.
  EXPECT_EQ(pacer.next(late), late);
  // Asking again at the same instant gives a time still ahead, which shows that the stalled frame
  // used up only one slot.
  EXPECT_EQ(pacer.next(late), late + milliseconds(10));
  EXPECT_EQ(pacer.next(late + milliseconds(10)), late + milliseconds(20));
  EXPECT_NEAR(kLineFrameRate, 96.0, 1e-12);
}

TEST(PseudoTerminalTest, RawFromTheStart) {
  PseudoTerminal pty;
  EXPECT_EQ(pty.device().rfind("/dev/pts/", 0), 0u) << pty.device();
  termios t{};
  const int slave = ::open(pty.device().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  ASSERT_EQ(::tcgetattr(slave, &t), 0);
  // With ICRNL on, a 0x0D sync byte would reach the reader as 0x0A; with IXON on, 0x11 and 0x13
  // would be taken as flow control.
  EXPECT_EQ(t.c_iflag & (ICRNL | IGNCR | INLCR | ISTRIP | IXON), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  // Bytes sent before anyone opens the device arrive unchanged.
  const std::uint8_t sent[] = {0x0D, 0x00, 0x0A, 0x11, 0x13, 0x03, 0xFF};
  ASSERT_EQ(::write(pty.master(), sent, sizeof sent), static_cast<ssize_t>(sizeof sent));
  ASSERT_TRUE(test::wait_queued(slave, sizeof sent));
  EXPECT_EQ(pty.unread(), static_cast<int>(sizeof sent));
  std::uint8_t got[16];
  // The buffer has room for more than the seven bytes sent, so any added byte would show in the
  // count.
  ASSERT_EQ(::read(slave, got, sizeof got), static_cast<ssize_t>(sizeof sent));
  EXPECT_TRUE(std::equal(sent, sent + sizeof sent, got));
  ::close(slave);
}

class ComLinkTest : public ::testing::Test {
 protected:
  std::filesystem::path com(int n) const { return folder_.ports() / ("COM" + std::to_string(n)); }
  test::TempPortFolder folder_;
  test::Pty device_;  // something that exists, for "live" links
  // Two separate terminals, so that two links can be live at the same time.
  test::Pty ours_, ours_too_;
};

TEST_F(ComLinkTest, TakesTheFirstFreeNumberAndRemovesItsLink) {
  folder_.link(1, device_.slave_path());  // live: taken
  folder_.link(2, "/dev/gone-adapter");   // stale: free again
  {
    // Number 0 leaves the choice to ComLink; any other number in these tests asks for that one.
    ComLink link(ours_.slave_path(), 0);
    EXPECT_EQ(link.number(), 2);
    EXPECT_EQ(std::filesystem::read_symlink(com(2)), ours_.slave_path());
    ComLink next(ours_too_.slave_path(), 0);
    EXPECT_EQ(next.number(), 3);
  }
  // is_symlink looks at the link itself, so a link left dangling would be noticed too.
  EXPECT_FALSE(std::filesystem::is_symlink(com(2)));
  EXPECT_FALSE(std::filesystem::is_symlink(com(3)));
  EXPECT_TRUE(std::filesystem::is_symlink(com(1)));  // not ours: kept
}

TEST_F(ComLinkTest, GivenNumberMustBeFree) {
  folder_.link(5, device_.slave_path());
  try {
    ComLink link("/dev/pts/999", 5);
    FAIL() << "took a live link";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("COM5 is taken"), std::string::npos) << e.what();
  }
  // The refused attempt must leave the existing link pointing where it did.
  EXPECT_EQ(std::filesystem::read_symlink(com(5)), device_.slave_path());
  ComLink link("/dev/pts/999", 7);
  EXPECT_EQ(link.number(), 7);
  EXPECT_THROW(ComLink("/dev/pts/999", 256), std::invalid_argument);
}

TEST_F(ComLinkTest, LeavesALinkThatSomeoneElseReplaced) {
  {
    ComLink link("/dev/pts/999", 4);
    // The link is replaced while its ComLink is still alive, so the destructor at the end of the
    // scope meets a target that is not its own.
    folder_.link(4, device_.slave_path());  // another transmitter took COM4 over
  }
  EXPECT_EQ(std::filesystem::read_symlink(com(4)), device_.slave_path());
}

TEST(ScreenLineTest, ShowsChannelsSwitchAndCounts) {
  const std::string line = screen_line({{550, 500, 450, 65535}, 0x0D}, 12, 3, "RESET");
  // The spacing counts: channel values are padded to five places, so 550 gets two more spaces than
  // 65535.
  for (const char* part :
       {"CH0   550", "CH3 65535", "SW 0x0D", "frames 12", "3 not taken", "RESET"}) {
    EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
  }
}

}  // namespace
}  // namespace rcheli::tx
