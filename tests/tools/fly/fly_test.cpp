// The headless runner flies exactly the simulator's tick.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/model.h"
#include "record/recording_file.h"
#include "sim/exact_tick.h"
#include "sim/pose.h"
#include "sim/stick_range.h"
#include "tools/fly/flight.h"

namespace rcheli::fly {
namespace {

void append_frame(std::string& s, const StickFrame& f) {
  TxSticks sticks;
  for (int k = 0; k < kFrameChannels; ++k)
    sticks.channel[k] = static_cast<std::uint16_t>(f.channel[k]);
  sticks.switches = static_cast<std::uint8_t>(f.switches);
  const FrameBytes bytes = encode_frame(sticks);
  s.append(bytes.begin(), bytes.end());
}

// Random sticks around neutral, a reset every 40th frame or so.
std::vector<StickFrame> random_frames(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> stick(300, 800);
  std::vector<StickFrame> frames(static_cast<std::size_t>(count));
  for (StickFrame& f : frames) {
    for (int& c : f.channel) c = stick(rng);
    f.switches = (rng() % 40 == 0) ? 0x01 : 0x00;
  }
  return frames;
}

struct Output {
  std::string text;
  FlightResult result;
};

Output run(const std::string& stream, const FlightOptions& options) {
  std::string input = stream;
  std::FILE* in = fmemopen(input.data(), input.size(), "rb");
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* out = open_memstream(&buf, &len);
  Output o;
  o.result = fly(in, out, options);
  std::fclose(out);
  std::fclose(in);
  o.text.assign(buf, len);
  free(buf);
  return o;
}

std::vector<std::vector<double>> parse_rows(const std::string& csv, bool with_header = true) {
  std::istringstream in(csv);
  std::string line;
  if (with_header) std::getline(in, line);
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::vector<double> row;
    const char* p = line.c_str();
    while (*p) {
      char* end;
      row.push_back(std::strtod(p, &end));
      p = *end == ',' ? end + 1 : end;
    }
    rows.push_back(row);
  }
  return rows;
}

// Every mode's header line: the state's columns, the time, the tick's.
std::string full_header() {
  return std::string(kCsvHeader, std::strlen(kCsvHeader) - 1) + ",time," + kTickColumns + "," +
         kLessonColumns;
}
constexpr std::size_t kTimeAt = 31;  // the time's column

// Bit-for-bit equality that also holds for NaN.
bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Fly, RowsAreTheTickFunctionsStatesToTheLastBit) {
  const std::vector<StickFrame> frames =
      random_frames(kFramesPerTick * 300 + kFramesPerTick - 1, 7);
  std::string stream = "\x01\x02\xFF";  // joined in the middle of a frame
  for (const StickFrame& f : frames) append_frame(stream, f);

  FlightOptions options;
  options.holds = Holds{};  // free flight, so the state moves in every axis
  options.start_z = -30.0;
  const Output o = run(stream, options);
  EXPECT_EQ(o.text.substr(0, o.text.find('\n')), full_header());
  const auto rows = parse_rows(o.text);
  ASSERT_EQ(rows.size(), 300u);  // the frames of an incomplete tick are dropped
  EXPECT_EQ(o.result.frames, frames.size());

  // The same flight by hand.
  model_constants.hold_w_dot = 0;
  model_constants.hold_r_dot = 0;
  model_setup();
  render_pose = RenderPose{};
  heli_state.z = -30.0;
  int resets = 0;
  for (std::size_t t = 0; t < rows.size(); ++t) {
    const StickFrame& flown = frames[kFramesPerTick * t + kFramesPerTick - 1];
    tick_step(flown);
    resets += flown.switches & 1;
    const HeliState& s = heli_state;
    const double* c = sim_exchange.controls;
    const double expected[] = {
        double(t + 1), c[0], c[1], c[2], c[3], s.u, s.v, s.w, s.p, s.q, s.r, s.x, s.y, s.z, s.phi,
        s.theta, s.psi, main_rotor.a1, main_rotor.b1, main_rotor.thrust,
        main_rotor.induced_velocity, tail_rotor.thrust, tail_rotor.induced_velocity, s.total_power,
        s.force_x, s.force_y, s.force_z, s.moment_x, s.moment_y, s.moment_z, render_pose.z,
        // what the tick flew, the exact mode without aids
        double(t + 1) * model_constants.dt, double(flown.channel[0]), double(flown.channel[1]),
        double(flown.channel[2]), double(flown.channel[3]),
        (flown.switches & 1) != 0 ? double(kTickReset) : 0.0, stick_deflection(0, flown.channel[0]),
        stick_deflection(1, flown.channel[1]), stick_deflection(2, flown.channel[2]),
        stick_deflection(3, flown.channel[3]), s.x_dot, s.y_dot, s.z_dot, 0.0, 0.0, 0.0, 0.0,
        // and no lesson
        0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    ASSERT_EQ(rows[t].size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
      ASSERT_TRUE(same_bits(rows[t][i], expected[i]))
          << "tick " << t + 1 << " column " << i << ": " << rows[t][i] << " vs " << expected[i];
    }
  }
  EXPECT_LT(heli_state.z, 0.0) << "expected a flight off the ground";
  EXPECT_GT(resets, 2) << "expected reset presses among the ticks flown";
}

TEST(Fly, TicksQuietAndStartHeight) {
  std::string stream;
  for (const StickFrame& f : random_frames(30, 3)) append_frame(stream, f);

  FlightOptions all;
  const auto every = parse_rows(run(stream, all).text);
  ASSERT_EQ(every.size(), 10u);

  FlightOptions four;
  four.ticks = 4;
  const Output limited = run(stream, four);
  EXPECT_EQ(limited.result.ticks, 4u);
  EXPECT_EQ(parse_rows(limited.text).size(), 4u);

  FlightOptions quiet;
  quiet.quiet = true;
  const auto last = parse_rows(run(stream, quiet).text, false);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0], every.back());

  // Only the start-up sequence takes the start height: held in the air by
  // the built-in vertical hold, the helicopter stays there.
  FlightOptions high;
  high.start_z = -12.5;
  const auto rows = parse_rows(run(std::string(stream.begin(), stream.begin() + 30), high).text);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(rows[0][13], -12.5);  // z
  EXPECT_DOUBLE_EQ(rows[0][30], -12.5);  // render_z
}

TEST(Fly, HoldLists) {
  struct Case {
    const char* text;
    std::optional<Holds> expected;
  };
  const Case cases[] = {
      {"none", Holds{}},
      {"w,r", kBuiltInHolds},
      {"u,v,w,p,q,r", Holds{true, true, true, true, true, true}},
      {"q", Holds{false, false, false, false, true, false}},
      {"", std::nullopt},
      {"w,", std::nullopt},
      {"x", std::nullopt},
      {"w r", std::nullopt},
      {"uv", std::nullopt},
      {"None", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_holds(c.text), c.expected) << c.text;
}

// Every set of holds is written as a list that reads back as the same set;
// the default of --holds is written this way from the model's defaults.
TEST(Fly, HoldListsReadBack) {
  EXPECT_EQ(format_holds(Holds{}), "none");
  EXPECT_EQ(format_holds(Holds{false, true, false, false, true, true}), "v,q,r");
  for (unsigned bits = 0; bits < 64; ++bits) {
    Holds holds{};
    for (std::size_t i = 0; i < holds.size(); ++i) holds[i] = (bits >> i) & 1;
    EXPECT_EQ(parse_holds(format_holds(holds)), holds) << bits;
  }
  EXPECT_EQ(kBuiltInHolds, holds_of(ModelConstants{}));
}

// Free flight takes frames by line time: tick k flies the newest frame that
// has come by k * 55 ms at 96 frames a second, and says the model time.
TEST(FlyFreeFlightTest, EachTickFliesTheNewestFrameOfItsLineTime) {
  std::string stream;
  const int frames = 600;
  for (int i = 0; i < frames; ++i) {
    StickFrame f{};
    f.channel[0] = 549;
    f.channel[1] = 500;
    f.channel[2] = 1000 + i;  // the frame's own number, read back from the collective
    f.channel[3] = 514;
    append_frame(stream, f);
  }
  FlightOptions options;
  options.free_flight = FreeFlightOptions{};
  options.free_flight->holds = Holds{true, true, true, true, true, true};  // it stays put
  const Output o = run(stream, options);
  const std::string header = o.text.substr(0, o.text.find('\n'));
  EXPECT_EQ(header, full_header());
  const auto rows = parse_rows(o.text);
  // The last tick whose line time the stream still covers.
  std::size_t expected_ticks = 0;
  while (frame_due(expected_ticks + 1) < frames) ++expected_ticks;
  ASSERT_EQ(rows.size(), expected_ticks);
  EXPECT_EQ(o.result.ticks, expected_ticks);
  EXPECT_EQ(frame_due(1), 5u);  // 55 ms hold 5.28 frames
  EXPECT_EQ(frame_due(25), 132u);
  for (std::size_t k = 1; k <= rows.size(); ++k) {
    const auto& row = rows[k - 1];
    StickFrame due{};
    due.channel[2] = 1000 + static_cast<int>(frame_due(k));
    map_sticks(due);
    ASSERT_EQ(row[1], sim_exchange.controls[0]) << "tick " << k;
    ASSERT_EQ(row[kTimeAt], static_cast<double>(k) * 0.055) << "tick " << k;
    ASSERT_EQ(row[kTimeAt + 3], due.channel[2]) << "tick " << k;  // the frame flown, as it came
  }
  apply_holds(built_in_holds());
}

// A climb at full collective, then none.
std::string climb_and_drop() {
  std::string stream;
  for (int i = 0; i < 8 * kLineFrameRate; ++i) {
    append_frame(stream, StickFrame{{549, 500, i < 2 * kLineFrameRate ? 650 : 340, 514}, 0});
  }
  return stream;
}
constexpr std::size_t kCrashedAt = kTimeAt + 13, kLessonAt = kCrashedAt + 4;

// The tick's columns say from which tick the helicopter lies crashed (the
// tick the crash is reported at) and which aids it flew with; without a
// lesson its columns are 0.
TEST(FlyFreeFlightTest, TheTicksColumnsSayTheCrashAndTheAidsFlown) {
  const std::string stream = climb_and_drop();
  FlightOptions options;
  options.free_flight = FreeFlightOptions{};
  options.free_flight->aids.self_level = true;
  const Output o = run(stream, options);
  ASSERT_EQ(o.result.crashes.size(), 1u);
  const std::uint64_t crash = o.result.crashes[0].tick;
  const auto rows = parse_rows(o.text);
  ASSERT_GT(rows.size(), crash);
  EXPECT_FALSE(o.result.lesson);
  constexpr std::size_t kCollectiveDeflection = kTimeAt + 8, kCrashed = kCrashedAt;
  for (std::size_t k = 1; k <= rows.size(); ++k) {
    const auto& row = rows[k - 1];
    ASSERT_EQ(row.size(), kLessonAt + 7);
    for (std::size_t c = kLessonAt; c < row.size(); ++c) ASSERT_EQ(row[c], 0.0) << "column " << c;
    ASSERT_EQ(row[kCrashed], k >= crash ? 1.0 : 0.0) << "tick " << k;
    ASSERT_EQ(row[kCrashed + 1], 1.0) << "self-level";
    ASSERT_EQ(row[kCrashed + 2], 0.0) << "altitude help";
    ASSERT_EQ(row[kCrashed + 3], 2.0) << "the heading gyro";
    ASSERT_EQ(row[kCollectiveDeflection], row[kTimeAt] < 2.0 ? 1.0 : -1.0) << "tick " << k;
  }
}

// The same sticks flying lesson 1's collective: the instructor on the rest,
// the crash ends the attempt (result 2) and scores it no further, and the
// lesson is not passed.
TEST(FlyFreeFlightTest, ALessonsColumnsSayItsScoreTickByTick) {
  FlightOptions options;
  options.free_flight = FreeFlightOptions{};
  options.free_flight->lesson = *find_lesson(1);
  const Output o = run(climb_and_drop(), options);
  ASSERT_EQ(o.result.crashes.size(), 1u);
  const std::uint64_t crash = o.result.crashes[0].tick;
  const auto rows = parse_rows(o.text);
  ASSERT_GT(rows.size(), crash);
  double inside_before = 0.0;
  for (std::size_t k = 1; k <= rows.size(); ++k) {
    const auto& row = rows[k - 1];
    ASSERT_EQ(row.size(), kLessonAt + 7);
    ASSERT_EQ(row[kLessonAt], 1.0) << "tick " << k;
    ASSERT_EQ(row[kLessonAt + 1], 1.0) << "one attempt, tick " << k;
    ASSERT_EQ(row[kLessonAt + 2], k >= crash ? 2.0 : 0.0) << "tick " << k;
    const double inside = row[kLessonAt + 3], stretch = row[kLessonAt + 4];
    ASSERT_LE(stretch, row[kLessonAt + 5]) << "tick " << k;
    ASSERT_LE(row[kLessonAt + 5], inside) << "tick " << k;
    ASSERT_GE(inside, inside_before) << "tick " << k;
    if (k >= crash) {
      ASSERT_EQ(inside, inside_before) << "scored after the crash, tick " << k;
    }
    inside_before = inside;
  }
  // Climbing through the 4 to 6 ft band counted a few ticks inside.
  EXPECT_GT(inside_before, 0.0);
  ASSERT_TRUE(o.result.lesson);
  EXPECT_FALSE(o.result.lesson->passed());
  const std::string line = lesson_line(*o.result.lesson);
  EXPECT_EQ(line.rfind("lesson 1: not passed; 1 attempt; longest stretch ", 0), 0u) << line;
}

// --start-z in free flight: the helicopter starts in the air there and,
// with the collective at idle, falls and crashes on touching down.
TEST(FlyFreeFlightTest, AStartHeightIsInTheAir) {
  std::string stream;
  for (int i = 0; i < 5 * kLineFrameRate; ++i) {
    append_frame(stream, StickFrame{{549, 500, 450, 514}, 0});
  }
  FlightOptions options;
  options.free_flight = FreeFlightOptions{};
  options.start_z = -40.0;
  const Output o = run(stream, options);
  const auto rows = parse_rows(o.text);
  ASSERT_FALSE(rows.empty());
  EXPECT_NEAR(rows[0][13], -40.0, 0.1);  // z after the first tick
  EXPECT_EQ(rows[0][30], rows[0][13]);   // the drawn height is the model's
  ASSERT_EQ(o.result.crashes.size(), 1u);
  EXPECT_NE(o.result.crashes[0].reason.find("touched down"), std::string::npos)
      << o.result.crashes[0].reason;
}

}  // namespace
}  // namespace rcheli::fly
