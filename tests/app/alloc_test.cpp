// Nothing is allocated in the tick or the model step. Every allocation of
// this test program is counted: the global operator new is replaced, and
// malloc, calloc and realloc are wrapped at link time for all the code
// linked in statically (the model, the link, the tick).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "app/tick.h"
#include "model/model.h"
#include "record/recording_file.h"
#include "tests/link/pty_fixture.h"
#include "tests/sim/stick_frames.h"

namespace {

std::atomic<long> allocations{0};

extern "C" void* __real_malloc(std::size_t size);

void* counted(std::size_t size) {
  ++allocations;
  if (void* p = __real_malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* counted_aligned(std::size_t size, std::align_val_t align) {
  ++allocations;
  const auto a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return counted(size);
}
void* operator new[](std::size_t size) {
  return counted(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return __real_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return __real_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t align) {
  return counted_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return counted_aligned(size, align);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  std::free(p);
}

extern "C" {
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* p, std::size_t size);
void* __wrap_malloc(std::size_t size) {
  ++allocations;
  return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
  ++allocations;
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* p, std::size_t size) {
  ++allocations;
  return __real_realloc(p, size);
}
}

namespace rcheli {
namespace {

// Keeps the compiler from dropping an allocation that is freed at once.
void* volatile sink;

std::vector<std::uint8_t> encoded(const StickFrame& f) {
  TxSticks sticks;
  for (int k = 0; k < kFrameChannels; ++k)
    sticks.channel[k] = static_cast<std::uint16_t>(f.channel[k]);
  sticks.switches = static_cast<std::uint8_t>(f.switches);
  const FrameBytes bytes = encode_frame(sticks);
  return {bytes.begin(), bytes.end()};
}

class NoAllocation : public ::testing::Test {
 protected:
  void TearDown() override { model_constants = ModelConstants{}; }
};

// The counter sees both kinds of allocation, so a zero below means none.
TEST_F(NoAllocation, CounterSeesNewAndMalloc) {
  const long before = allocations;
  sink = new int(1);
  delete static_cast<int*>(sink);
  EXPECT_EQ(allocations - before, 1);
  sink = std::malloc(16);
  std::free(sink);
  sink = std::calloc(2, 8);
  std::free(sink);
  EXPECT_EQ(allocations - before, 3);
  std::vector<double> grown;
  grown.push_back(1.0);
  EXPECT_EQ(allocations - before, 4);
}

// Free flight in the air and on the ground, through a reset, with every
// hold cleared so that every path of the step is flown.
TEST_F(NoAllocation, TickStepAndModelStep) {
  for (HoldAxis axis : kHoldAxes) set_hold(model_constants, axis, false);
  model_setup();
  heli_state.z = -40.0;  // ft, in the air
  const long before = allocations;
  bool flew = false;
  for (int i = 0; i < 600; ++i) {
    const int sweep = (i % 40) * 5;
    tick_step(frame_of(450 + sweep, 550 - sweep, 500 + sweep / 2, 480 + sweep, i == 400 ? 1 : 0));
    flew = flew || heli_state.z < -1.0;
  }
  model_step(&heli_state, &main_rotor, &fuselage, &wing, &horizontal_tail, &vertical_fin,
             &tail_rotor, &control_inputs, &sim_exchange);
  EXPECT_EQ(allocations - before, 0);
  EXPECT_TRUE(flew);
}

// The simulator's own tick, reading its frames from a port: a tick's frames
// queued at once, and a tick whose last frame comes late, so that it waits.
TEST_F(NoAllocation, OnTickFromAPort) {
  const test::Watchdog watchdog("the frames of a tick");
  test::TempPortFolder folder;
  test::Pty pty;
  folder.link(7, pty.slave_path());
  stick_port = open_stick_port(7);
  ASSERT_GE(stick_port, 3);
  model_setup();
  std::vector<std::uint8_t> tick;
  for (int k = 0; k < kFramesPerTick; ++k) {
    const auto f = encoded(frame_of(550 + k, 500, 450 + 10 * k, 500));
    tick.insert(tick.end(), f.begin(), f.end());
  }
  const auto last_starts = tick.end() - kFrameLength;
  const std::vector<std::uint8_t> all_but_last(tick.begin(), last_starts);
  const std::vector<std::uint8_t> last(last_starts, tick.end());

  long during = 0;
  for (int t = 0; t < 20; ++t) {
    pty.write(tick);
    ASSERT_TRUE(test::wait_queued(stick_port, static_cast<int>(tick.size())));
    const long before = allocations;
    on_tick();
    during += allocations - before;
  }
  pty.write(all_but_last);
  ASSERT_TRUE(test::wait_queued(stick_port, static_cast<int>(all_but_last.size())));
  // The last frame goes out once the tick has taken the first two, so that
  // the tick waits for it in the port however the threads are scheduled.
  bool drained = false;
  std::thread late([&] {
    drained = test::wait_drained(stick_port);
    pty.write(last);
  });
  const long before = allocations;
  on_tick();  // waits in the port until the last frame has come
  during += allocations - before;
  late.join();
  EXPECT_TRUE(drained);
  EXPECT_EQ(during, 0);
  EXPECT_EQ(stick_frame.channel[2], 470);
  close_port(stick_port);
  stick_port = -1;
}

// The recorder's per-tick call, with the writer's thread syncing beside it.
TEST_F(NoAllocation, RecordingAppend) {
  char folder[] = "/tmp/rcheli-alloc-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::filesystem::path path = std::filesystem::path(folder) / "flight.rcrec";
  RecordingHeader header;
  header.set_dt(model_constants.dt);
  header.options = "mode=exact";
  std::string error;
  auto writer = RecordingWriter::create(path, header, RecordingWriter::Create::kNew, &error);
  ASSERT_TRUE(writer) << error;
  const long before = allocations;
  bool all = true;
  for (std::uint32_t i = 0; i < 400; ++i) {
    RecordedTick t;
    t.frame = frame_of(550, 500, 450 + static_cast<int>(i % 50), 500, i == 200 ? 1 : 0);
    t.flags = i == 200 ? kTickReset : 0;
    all = writer->append(t) && all;
    if (i % 40 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  writer->flush();
  EXPECT_EQ(allocations - before, 0);
  EXPECT_TRUE(all);
  EXPECT_TRUE(writer->close());
  writer.reset();
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace rcheli
