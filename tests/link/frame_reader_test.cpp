// The newest-frame reader: each drain takes every byte queued (never more
// than its bound), decodes the newest of them and keeps the newest complete
// frame and when it came; a device that hangs up is let go, its cut frame
// dropped, and the port is opened again behind its link.
#include "link/frame_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tests/link/pty_fixture.h"

namespace rcheli {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = NewestFrameReader::Clock;

// Frames whose first channel is each of `firsts`, one after the other.
Bytes frames(std::initializer_list<std::uint16_t> firsts) {
  Bytes bytes;
  for (std::uint16_t first : firsts) {
    const FrameBytes f = encode_frame({{first, 500, 450, 500}, 0});
    bytes.insert(bytes.end(), f.begin(), f.end());
  }
  return bytes;
}

class NewestFrameReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.link(1, pty_->slave_path());
    handle_ = open_stick_port(1);
    ASSERT_GE(handle_, 3);
  }
  void TearDown() override { close_port(handle_); }
  void send(const test::Pty& pty, const Bytes& bytes) {
    const int before = test::queued_bytes(handle_);
    pty.write(bytes);
    ASSERT_TRUE(test::wait_queued(handle_, before + static_cast<int>(bytes.size())));
  }

  test::TempPortFolder folder_;
  std::unique_ptr<test::Pty> pty_ = std::make_unique<test::Pty>();
  PortHandle handle_ = -1;
};

TEST_F(NewestFrameReaderTest, TakesEveryQueuedByteAndKeepsTheNewestCompleteFrame) {
  NewestFrameReader reader(handle_);
  const Clock::time_point t0 = Clock::now();
  EXPECT_EQ(reader.drain(t0), 0);
  EXPECT_FALSE(reader.has_frame());
  Bytes three_and_a_half = frames({1, 2, 3, 4});
  three_and_a_half.resize(35);
  send(*pty_, three_and_a_half);
  const Clock::time_point t1 = t0 + std::chrono::seconds(1);
  EXPECT_EQ(reader.drain(t1), 3);
  EXPECT_EQ(test::queued_bytes(handle_), 0);  // nothing left behind as a backlog
  EXPECT_EQ(reader.newest().channel[0], 3);
  EXPECT_EQ(reader.newest_arrival(), t1);
  EXPECT_EQ(reader.frames(), 3u);
  // The rest of the fourth finishes it; a drain that finds nothing keeps both.
  const Bytes fourth = frames({4});
  send(*pty_, Bytes(fourth.begin() + 5, fourth.end()));
  const Clock::time_point t2 = t1 + std::chrono::seconds(1);
  EXPECT_EQ(reader.drain(t2), 1);
  EXPECT_EQ(reader.drain(t2 + std::chrono::seconds(1)), 0);
  EXPECT_EQ(reader.newest().channel[0], 4);
  EXPECT_EQ(reader.newest_arrival(), t2);
  EXPECT_EQ(reader.frames(), 4u);
}

// A backlog is skipped, never flown: a drain reads what is queued (up to
// kMaxReadBytes) and decodes only its newest kMaxDrainBytes.
TEST_F(NewestFrameReaderTest, ADrainSkipsABacklogToTheNewestFrame) {
  Bytes flood;
  for (std::uint16_t k = 1; k <= 200; ++k) {
    const Bytes one = frames({k});
    flood.insert(flood.end(), one.begin(), one.end());
  }
  send(*pty_, flood);
  NewestFrameReader reader(handle_);
  EXPECT_EQ(reader.drain(Clock::now()), 144);  // the newest 1440 bytes of the 2000
  EXPECT_EQ(test::queued_bytes(handle_), 0);
  EXPECT_EQ(reader.newest().channel[0], 200);
  // Decoding stays in step after the skip.
  send(*pty_, frames({201}));
  EXPECT_EQ(reader.drain(Clock::now()), 1);
  EXPECT_EQ(reader.newest().channel[0], 201);
}

// A flood longer than one drain reads (a pipe, 200 kB queued at once): each
// drain flies the newest frame it read, never an old one of the backlog.
TEST(NewestFrameReaderFloodTest, EachDrainKeepsTheNewestFrameItRead) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);  // room for the whole backlog
  Bytes flood;
  for (std::uint32_t k = 1; k <= 20000; ++k) {
    const Bytes one = frames({static_cast<std::uint16_t>(k)});
    flood.insert(flood.end(), one.begin(), one.end());
  }
  ASSERT_EQ(::write(fds[1], flood.data(), flood.size()), static_cast<ssize_t>(flood.size()));
  NewestFrameReader reader(fds[0]);
  int drains = 0;
  std::int32_t kept = 0;
  while (reader.newest().channel[0] != 20000 && drains < 10) {
    reader.drain(Clock::now());
    ++drains;
    // 6553 frames a drain; an old one of the first 1440 bytes would be 144 on.
    EXPECT_GE(reader.newest().channel[0], std::min(kept + 6500, 20000)) << "drain " << drains;
    kept = reader.newest().channel[0];
  }
  EXPECT_EQ(reader.newest().channel[0], 20000);
  EXPECT_LE(drains, 4);  // kMaxReadBytes a drain
  ::close(fds[0]);
  ::close(fds[1]);
}

// The transmitter restarts on a new pseudo-terminal: the link moves, the old
// device hangs up with half a frame sent. The drains alone (the live window
// never waits in the port) let the dead device go and open the new one.
TEST_F(NewestFrameReaderTest, AHungUpDeviceIsOpenedAgainBehindItsLink) {
  NewestFrameReader reader(handle_);
  send(*pty_, frames({1}));
  ASSERT_EQ(reader.drain(Clock::now()), 1);
  const Bytes cut = frames({9});  // no byte after its first is the sync byte
  send(*pty_, Bytes(cut.begin(), cut.begin() + 5));
  EXPECT_EQ(reader.drain(Clock::now()), 0);
  auto second = std::make_unique<test::Pty>();
  const test::OwnerRecord record(folder_.ports(), 1, second->slave_path());  // its transmitter's
  folder_.link(1, second->slave_path());
  pty_->close_master();
  for (const test::Deadline deadline;
       test::descriptor_target(handle_) != second->slave_path() && !deadline.passed();) {
    reader.drain(Clock::now());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(test::descriptor_target(handle_), second->slave_path());
  // The cut frame's rest on the new device finishes nothing; the next frame counts.
  Bytes after = Bytes(cut.begin() + 5, cut.end());
  const Bytes two = frames({2});
  after.insert(after.end(), two.begin(), two.end());
  send(*second, after);
  EXPECT_EQ(reader.drain(Clock::now()), 1);
  EXPECT_EQ(reader.newest().channel[0], 2);
  EXPECT_EQ(reader.frames(), 2u);
}

TEST(NewestFrameReaderNoPortTest, DrainsNothing) {
  for (PortHandle none : {0, -1}) {
    NewestFrameReader reader(none);
    EXPECT_EQ(reader.drain(Clock::now()), 0);
    EXPECT_FALSE(reader.has_frame());
  }
}

}  // namespace
}  // namespace rcheli
