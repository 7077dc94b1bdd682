// End to end: a USB transmitter through rcheli-tx's core, frames decoded on
// the COM link as the simulator would see them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "joystick_cli.h"
#include "link/serial_port.h"
#include "link/stick_frame.h"
#include "tests/support/deadline.h"
#include "tools/tx/transmitter.h"
#include "virtual_joystick.h"

namespace rcheli::tx {
namespace {

// Runs an action on the device before given frames, on the transmitter's
// own thread (where SDL is read), then samples the joystick source.
class Scripted : public StickSource {
 public:
  Scripted(StickSource& inner, std::map<int, std::function<void()>> actions)
      : inner_(inner), actions_(std::move(actions)) {}
  bool sample(double seconds, TxSticks& out) override {
    if (auto it = actions_.find(frame_++); it != actions_.end()) it->second();
    return inner_.sample(seconds, out);
  }
  std::string status() const override { return inner_.status(); }

 private:
  StickSource& inner_;
  std::map<int, std::function<void()>> actions_;
  int frame_ = 0;
};

// Reads `count` frames from `device`, giving up at the deadline.
std::vector<StickFrame> read_frames(const std::string& device, int count) {
  std::vector<StickFrame> frames;
  int fd = ::open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return frames;
  StickFrameDecoder decoder;
  const test::Deadline deadline;
  while (static_cast<int>(frames.size()) < count) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, deadline.left_ms()) <= 0) break;
    unsigned char buf[64];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EAGAIN) continue;
    if (n <= 0) break;
    StickFrame f{};
    for (ssize_t i = 0; i < n; ++i)
      if (decoder.feed(buf[i], &f)) frames.push_back(f);
  }
  ::close(fd);
  return frames;
}

std::array<int, 5> values(const StickFrame& f) {
  return {f.channel[0], f.channel[1], f.channel[2], f.channel[3], f.switches};
}

using JoystickTransmitter = testing::JoystickTest;

TEST_F(JoystickTransmitter, SticksArriveOnTheComLinkThroughUnplugAndReplug) {
  testing::VirtualJoystick tx("Test Radio");
  tx.axis(0, 32767);  // full right roll
  tx.axis(2, 16384);  // collective half up
  Result<OpenedJoystick> joystick = open_joystick("Test Radio");
  ASSERT_TRUE(joystick) << joystick.error();

  Scripted script(*joystick->source, {
                                         {3, [&] { tx.button(0, true); }},
                                         {4, [&] { tx.button(0, false); }},
                                         {6, [&] { tx.detach(); }},
                                         {9,
                                          [&] {
                                            tx.attach();
                                            tx.axis(1, 32767);  // full forward
                                          }},
                                     });
  constexpr int kFrames = 12;
  TransmitterOptions options;
  options.count = kFrames;
  Transmitter transmitter(options);
  std::vector<StickFrame> frames;
  std::thread reader([&] { frames = read_frames(port_device_path(transmitter.com()), kFrames); });
  transmitter.run(script);
  reader.join();

  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
  using V = std::array<int, 5>;
  for (int i : {0, 1, 2, 5}) EXPECT_EQ(values(frames[i]), (V{350, 500, 550, 500, 0})) << i;
  EXPECT_EQ(values(frames[3]), (V{350, 500, 550, 500, 1}));  // reset button
  for (int i : {6, 7, 8})                                    // unplugged: safe position
    EXPECT_EQ(values(frames[i]), (V{550, 500, 550, 500, 0})) << i;
  for (int i : {9, 10, 11})  // back, with the sticks as they now are (a new device centres)
    EXPECT_EQ(values(frames[i]), (V{550, 700, 450, 500, 0})) << i;
}

}  // namespace
}  // namespace rcheli::tx
