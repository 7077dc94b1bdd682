#include "link/frame_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace rcheli {
namespace {

// A pipe standing in for the port (read_port takes any descriptor): the
// test writes frames in, the reader drains them.
class FrameReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0);
    ::fcntl(fds_[1], F_SETPIPE_SZ, 1 << 20);  // room for a long backlog
  }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // Frames first..last, frame i with channel 0 at count i.
  void send(std::uint16_t first, std::uint16_t last) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = first; i <= last; ++i) {
      TxSticks sticks;
      sticks.channel = {static_cast<std::uint16_t>(i), 500, 600, 700};
      const FrameBytes frame = encode_frame(sticks);
      bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  int fds_[2] = {-1, -1};
};

TEST_F(FrameReaderTest, ABacklogIsSkippedAndTheNewestFrameKept) {
  NewestFrameReader reader(fds_[0]);
  const auto now = NewestFrameReader::Clock::now();
  // Two frames at the line's pace: both decoded, the second kept.
  send(1, 2);
  EXPECT_EQ(reader.drain(now), 2);
  EXPECT_EQ(reader.newest().channel[0], 2);
  // A flood: 20 000 frames (200 kB, more than one drain reads) queued at once.
  // Each drain flies the newest frame it read, never an old one of the backlog.
  send(3, 20002);
  int drains = 0;
  std::int32_t kept = reader.newest().channel[0];
  while (reader.newest().channel[0] != 20002 && drains < 10) {
    reader.drain(now);
    ++drains;
    // 6553 frames a drain; an old one of the 1440 bytes first read would be 144 on.
    EXPECT_GE(reader.newest().channel[0], std::min(kept + 6500, 20002)) << "drain " << drains;
    kept = reader.newest().channel[0];
  }
  EXPECT_EQ(reader.newest().channel[0], 20002);
  EXPECT_LE(drains, 4);  // 65536 bytes a drain
  EXPECT_EQ(reader.newest().channel[3], 700);
  // Decoding stays in step after the skip.
  send(20003, 20003);
  EXPECT_EQ(reader.drain(now), 1);
  EXPECT_EQ(reader.newest().channel[0], 20003);
}

}  // namespace
}  // namespace rcheli
