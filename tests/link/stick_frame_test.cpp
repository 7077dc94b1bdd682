/*
 * Exercises ten-byte stick frames from three sides: the encoder, the decoder fed one byte at a
 * time, and the blocking read on a port handle. A frame is the sync byte 0x0D, four channels of
 * two bytes with the high byte first, then one switches byte. One table of byte streams feeds both
 * the decoder and the port reader, so the two are held to the same results. The port tests run
 * over a pseudo-terminal: the test writes at its master end while the reader waits on a handle
 * opened through a linked name.
 */
#include "link/stick_frame.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "tests/link/pty_fixture.h"

namespace rcheli {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A copy of the frame's values that has operator==, so whole frames can be compared in one
// expectation.
struct Decoded {
  std::int32_t channel[4];
  std::int32_t switches;
  bool operator==(const Decoded&) const = default;
};

Decoded decoded(const StickFrame& f) {
  return {{f.channel[0], f.channel[1], f.channel[2], f.channel[3]}, f.switches};
}

std::vector<Decoded> decode_all(const Bytes& stream) {
  StickFrameDecoder decoder;
  std::vector<Decoded> frames;
  StickFrame frame{};
  for (std::uint8_t b : stream) {
    // The same frame object is reused for the whole stream, so its values are copied out as soon
    // as feed reports a complete frame.
    if (decoder.feed(b, &frame)) frames.push_back(decoded(frame));
  }
  return frames;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Decoded;
// otherwise failures print raw bytes.
void PrintTo(const Decoded& d, std::ostream* os) {
  *os << "{" << d.channel[0] << "," << d.channel[1] << "," << d.channel[2] << "," << d.channel[3]
      << " sw " << d.switches << "}";
}

struct StreamCase {
  const char* name;
  Bytes stream;
  std::vector<Decoded> frames;
};

// In the first case 0x01, 0x02 gives 1 * 256 + 2 = 258. In the misaligned case the false sync is
// the third byte: the data after it reads 3, 4, 0x050D, 0x000A and switches 0, and the remaining
// 14 00 1E 00 28 00 holds no 0x0D, so the hunt runs on to the last frame.
const std::vector<StreamCase>& stream_cases() {
  static const std::vector<StreamCase> cases = {
      {"example",
       {0x0D, 0x01, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x09},
       {{{258, 3, 4, 5}, 9}}},
      {"bytes before the first sync are dropped",
       {0x00, 0xFF, 0x42, 0x0D, 0x02, 0x26, 0x01, 0xF4, 0x01, 0xC2, 0x01, 0xF4, 0x00},
       {{{550, 500, 450, 500}, 0}}},
      {"sync value inside the data",
       {0x0D, 0x0D, 0x0D, 0x00, 0x0D, 0x0D, 0x00, 0x00, 0x0D, 0x0D},
       {{{0x0D0D, 0x0D, 0x0D00, 0x0D}, 0x0D}}},
      {"all ones stay unsigned",
       {0x0D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       {{{65535, 65535, 65535, 65535}, 255}}},
      {"back to back frames, then an unfinished one",
       {0x0D, 0, 1, 0, 2, 0, 3, 0, 4, 0x01, 0x0D, 0, 5, 0, 6, 0, 7, 0, 8, 0xFE, 0x0D, 0, 9},
       {{{1, 2, 3, 4}, 1}, {{5, 6, 7, 8}, 0xFE}}},
      // Joined inside a frame whose data holds 0x0D: that byte is taken as a
      // sync (a misaligned frame, which swallows the next frame's sync); the
      // hunt after it finds a true sync again.
      {"misaligned join realigns",
       {0x01, 0x00, 0x0D, 0x00, 0x03, 0x00, 0x04, 0x05,               // tail of a frame
        0x0D, 0x00, 0x0A, 0x00, 0x14, 0x00, 0x1E, 0x00, 0x28, 0x00,   // lost
        0x0D, 0x00, 0x0B, 0x00, 0x15, 0x00, 0x1F, 0x00, 0x29, 0x01},  // found again
       {{{3, 4, 0x050D, 0x0A}, 0x00}, {{11, 21, 31, 41}, 1}}},
  };
  return cases;
}

TEST(EncodeFrameTest, DecodesBackToWhatWasSent) {
  const TxSticks cases[] = {
      {{550, 500, 450, 500}, 0},
      {{0x0D0D, 0x000D, 0x0D00, 0}, 0x0D},  // sync value in every data position
      {{65535, 65535, 65535, 65535}, 0xFF},
      {{0, 1, 256, 258}, 0x01},
  };
  for (const TxSticks& sticks : cases) {
    const FrameBytes frame = encode_frame(sticks);
    EXPECT_EQ(frame[0], kFrameSync);
    StickFrameDecoder decoder;
    StickFrame decoded{};
    int complete = 0;
    // feed's bool counts as 0 or 1, so the sum shows that ten bytes complete exactly one frame,
    // even with 0x0D among the data.
    for (std::uint8_t b : frame) complete += decoder.feed(b, &decoded);
    ASSERT_EQ(complete, 1);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(decoded.channel[k], sticks.channel[k]) << k;
    EXPECT_EQ(decoded.switches, sticks.switches);
  }
  // Fixed bytes pin the layout: a round trip alone would also pass if encoder and decoder both
  // swapped the two bytes of a channel.
  EXPECT_EQ(encode_frame({{258, 3, 4, 5}, 9}),
            (FrameBytes{0x0D, 0x01, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x09}));
}

TEST(StickFrameDecoderTest, DecodesStreams) {
  for (const auto& c : stream_cases()) {
    EXPECT_EQ(decode_all(c.stream), c.frames) << c.name;
  }
}

TEST(StickFrameDecoderTest, WritesTheFrameOnlyWhenItIsComplete) {
  StickFrameDecoder decoder;
  // No frame can carry -1, since channels decode to 0..65535 and switches to 0..255, so any early
  // write shows up.
  StickFrame frame{{-1, -1, -1, -1}, -1};
  const Bytes stream = {0x0D, 0x01, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x09};
  for (std::size_t i = 0; i + 1 < stream.size(); ++i) {
    EXPECT_FALSE(decoder.feed(stream[i], &frame));
    EXPECT_FALSE(decoder.hunting());
  }
  EXPECT_EQ(decoded(frame), (Decoded{{-1, -1, -1, -1}, -1}));
  EXPECT_TRUE(decoder.feed(stream.back(), &frame));
  // A finished frame puts the decoder back to hunting: the next byte must be a sync to start
  // another.
  EXPECT_TRUE(decoder.hunting());
  EXPECT_EQ(decoded(frame), (Decoded{{258, 3, 4, 5}, 9}));
}

// Members are built in declaration order before SetUp and destroyed in reverse after TearDown. The
// pseudo-terminal therefore exists before it is linked, and the handle is closed while the device
// is still there.
class ReadStickFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.link(1, pty_->slave_path());
    handle_ = open_stick_port(1);
    // Descriptors 0 to 2 are the standard streams, and read_stick_frame treats 0 as no port.
    ASSERT_GE(handle_, 3);
  }
  void TearDown() override { close_port(handle_); }

  test::Watchdog watchdog_{"a frame from read_stick_frame"};
  test::TempPortFolder folder_;
  std::unique_ptr<test::Pty> pty_ = std::make_unique<test::Pty>();
  PortHandle handle_ = -1;
};

TEST_F(ReadStickFrameTest, GivesTheSameFramesAsTheDecoder) {
  for (const auto& c : stream_cases()) {
    pty_->write(c.stream);
    // The whole stream must be queued first, or an unfinished tail could arrive after the drain
    // below and leak into the next case.
    ASSERT_TRUE(test::wait_queued(handle_, static_cast<int>(c.stream.size())));
    for (const Decoded& expected : c.frames) {
      StickFrame frame{};
      read_stick_frame(handle_, &frame);
      EXPECT_EQ(decoded(frame), expected) << c.name;
    }
    // Drop any unfinished tail before the next case.
    unsigned char rest[64];
    std::uint32_t count = 0;
    // The longest tail in the table is 0x0D, 0, 9. Left queued, it would take seven bytes of the
    // next case and yield the frame 9, 256, 3328, 768 with switches 4.
    read_port(handle_, &count, sizeof rest, rest);
  }
}

TEST_F(ReadStickFrameTest, ConsumesOneFrameAndLeavesTheBacklogQueued) {
  Bytes three;
  // Each frame holds its own number in every field, which tells which of the three was read.
  for (std::uint8_t k = 1; k <= 3; ++k) {
    three.insert(three.end(), {0x0D, 0, k, 0, k, 0, k, 0, k, k});
  }
  pty_->write(three);
  ASSERT_TRUE(test::wait_queued(handle_, 30));
  StickFrame frame{};
  read_stick_frame(handle_, &frame);
  EXPECT_EQ(decoded(frame), (Decoded{{1, 1, 1, 1}, 1}));  // the oldest
  // Two frames of ten bytes stay in the port's queue, so the reader may not read ahead of the
  // frame it returns.
  EXPECT_EQ(test::queued_bytes(handle_), 20);
}

TEST_F(ReadStickFrameTest, WaitsForBytesThatTrickleIn) {
  const Bytes stream = {0x42, 0x0D, 0x01, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x09};
  std::atomic<std::size_t> started{0};  // bytes the writer has begun to send
  std::thread writer([&] {
    for (std::size_t i = 0; i < stream.size(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      // Stored before the write: a reader woken by the last byte then already sees the full count.
      started = i + 1;
      pty_->write({stream[i]});
    }
  });
  StickFrame frame{{-1, -1, -1, -1}, -1};
  read_stick_frame(handle_, &frame);
  // Taken before the join, after which the count would be full however early the read had
  // returned.
  const std::size_t started_at_return = started;
  writer.join();
  EXPECT_EQ(started_at_return, stream.size());  // not before the last byte
  EXPECT_EQ(decoded(frame), (Decoded{{258, 3, 4, 5}, 9}));
}

// User plus system time of the calling thread alone, so the work of the writer threads is not
// counted.
double thread_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

TEST_F(ReadStickFrameTest, WaitingCostsNextToNoProcessorTime) {
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    pty_->write({0x0D, 0, 1, 0, 2, 0, 3, 0, 4, 0});
  });
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = thread_cpu_seconds();
  StickFrame frame{};
  read_stick_frame(handle_, &frame);
  const double cpu = thread_cpu_seconds() - cpu_start;
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  writer.join();
  // The clock starts after the writer thread does, so the wait can measure slightly under 1 s.
  // Without this bound, a read that returned early would pass the processor limit trivially.
  EXPECT_GE(waited, 0.9);
  // A busy poll would burn about the whole second; a sleeping wait uses
  // well under a millisecond. 50 ms leaves room for sanitizers and load.
  EXPECT_LT(cpu, 0.05);
  EXPECT_EQ(decoded(frame), (Decoded{{1, 2, 3, 4}, 0}));
}

TEST_F(ReadStickFrameTest, ResumesWhenTheDeviceComesBackAfterAHangUp) {
  const std::string first_device = pty_->slave_path();
  ASSERT_EQ(test::descriptor_target(handle_), first_device);
  std::atomic<bool> dead_device_closed{false};
  std::atomic<bool> spare_writes{false};
  // Both are made in the device thread but owned here, so that the new device is still open for
  // the checks after the join.
  std::unique_ptr<test::Pty> second;
  std::unique_ptr<test::OwnerRecord> record;
  std::thread device([&] {
    // Half a frame, then the device goes away.
    pty_->write({0x0D, 0x00, 0x07});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Unlinked first: the dead device's name may soon belong to another
    // program's pseudo-terminal.
    folder_.link(1, folder_.root() / "unplugged");
    pty_->close_master();
    // The decoder lets go of the dead device at once...
    for (const test::Deadline deadline;
         test::descriptor_target(handle_) == first_device && !deadline.passed();) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Tested again because the loop also ends when the deadline passes.
    dead_device_closed = test::descriptor_target(handle_) != first_device;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // ...and a new device appears behind the same name, a transmitter's.
    second = std::make_unique<test::Pty>();
    // Made before the link, so the record is already in place when the name leads to the new
    // device.
    record = std::make_unique<test::OwnerRecord>(folder_.ports(), 1, second->slave_path());
    folder_.link(1, second->slave_path());
    for (const test::Deadline deadline;
         test::descriptor_target(handle_) != second->slave_path() && !deadline.passed();) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    spare_writes = true;
    second->write({0x0D, 0x01, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x09});
  });
  const double cpu_start = thread_cpu_seconds();
  StickFrame frame{{-1, -1, -1, -1}, -1};
  read_stick_frame(handle_, &frame);
  const double cpu = thread_cpu_seconds() - cpu_start;
  device.join();
  EXPECT_TRUE(dead_device_closed);
  EXPECT_TRUE(spare_writes);
  // The half frame must be forgotten: if 0x0D, 0x00, 0x07 were kept, channel 0 would be 7 and
  // channel 1 would be 0x0D01.
  EXPECT_EQ(decoded(frame), (Decoded{{258, 3, 4, 5}, 9}));
  // Same handle, now on the new device, with the line set up again.
  EXPECT_EQ(test::descriptor_target(handle_), second->slave_path());
  termios t{};
  ASSERT_EQ(::tcgetattr(handle_, &t), 0);
  // ICRNL turns a received 0x0D into 0x0A, which would destroy every sync byte.
  EXPECT_EQ(t.c_iflag & ICRNL, 0u);
  EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B9600));
  EXPECT_LT(cpu, 0.05);  // no spinning on the dead device
}

// After a replug the reopened port is live again: a frame that pauses
// midway for longer than the reopen interval still arrives whole.
TEST_F(ReadStickFrameTest, FrameSplitByAPauseAfterAReplugArrivesWhole) {
  pty_->close_master();
  auto second = std::make_unique<test::Pty>();
  const test::OwnerRecord record(folder_.ports(), 1, second->slave_path());
  folder_.link(1, second->slave_path());
  for (const test::Deadline deadline;
       test::descriptor_target(handle_) != second->slave_path() && !deadline.passed();) {
    // No read is in progress here, so these calls give the handle its chance to move to the new
    // device.
    wait_port(handle_, 50);
  }
  ASSERT_EQ(test::descriptor_target(handle_), second->slave_path());
  std::thread device([&] {
    second->write({0x0D, 0x01, 0x02, 0x00, 0x03});
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    // This half holds no 0x0D, so a decoder that had lost the first half could not start a frame
    // in it.
    second->write({0x00, 0x04, 0x00, 0x05, 0x09});
    // A frame that would be taken instead if the split one were dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    second->write({0x0D, 0, 1, 0, 1, 0, 1, 0, 1, 1});
  });
  StickFrame frame{{-1, -1, -1, -1}, -1};
  read_stick_frame(handle_, &frame);
  device.join();
  EXPECT_EQ(decoded(frame), (Decoded{{258, 3, 4, 5}, 9}));
}

TEST(ReadStickFrameNoPortTest, ReturnsAtOnceLeavingTheFrame) {
  for (PortHandle none : {0, -1}) {
    // The sevens must survive, as the caller gets no other sign that nothing was read.
    StickFrame frame{{7, 7, 7, 7}, 7};
    read_stick_frame(none, &frame);
    EXPECT_EQ(decoded(frame), (Decoded{{7, 7, 7, 7}, 7})) << none;
  }
}

}  // namespace
}  // namespace rcheli
