#include "tools/tx/frame_pacer.h"

#include <gtest/gtest.h>

namespace rcheli::tx {
namespace {

using Clock = FramePacer::Clock;
using std::chrono::milliseconds;

TEST(FramePacerTest, EvenScheduleWithoutDriftOrBursts) {
  const Clock::time_point start{};
  FramePacer pacer(100.0, start);  // 10 ms a frame
  // On time: due times k x 10 ms, however late within a period the sender wakes.
  for (int k = 0; k < 50; ++k) {
    const auto due = pacer.next(start + milliseconds(10 * k) + milliseconds(k % 7));
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(due - start).count(),
              10000 * k);
  }
  // Stalled for a second: the next frame goes now and the schedule restarts
  // from there, instead of a burst of the 100 missed frames.
  const auto late = start + milliseconds(1500);
  EXPECT_EQ(pacer.next(late), late);
  EXPECT_EQ(pacer.next(late), late + milliseconds(10));
  EXPECT_EQ(pacer.next(late + milliseconds(10)), late + milliseconds(20));
  EXPECT_NEAR(kLineFrameRate, 96.0, 1e-12);
}

}  // namespace
}  // namespace rcheli::tx
