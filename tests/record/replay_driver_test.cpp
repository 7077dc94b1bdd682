// A recorded flight flown again: the mode and its options survive the
// header bit for bit, headers this program cannot fly are refused with the
// reason, and flying the records gives the state the live loop had at
// every tick, pauses and resets included.
#include "record/replay_driver.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "model/model.h"
#include "record/state_row.h"
#include "sim/exact_tick.h"

namespace rcheli {
namespace {

// Compares the stored bytes, not the values: 0.0 and -0.0 differ here though == calls them equal,
// and a NaN matches an identical NaN. A replay that drifts by one last bit fails.
bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(FreeFlightOptionsText, EveryOptionReadsBackBitForBit) {
  // cases[0] is left untouched, so a set of plain defaults has to survive the trip through text as
  // well.
  std::vector<FreeFlightOptions> cases(5);
  cases[1].holds = *parse_holds("w,r");
  cases[2].holds = *parse_holds("u,v,w,p,q,r");
  // The sum is 0.30000000000000004; written with too few digits it would read back as 0.3 and fail
  // the bit comparison.
  cases[2].crash.sink_rate = 0.1 + 0.2;  // no short decimal
  cases[3].crash.tilt = 1e-300;
  cases[3].crash.ground_speed = 987.654321125;  // within the option's range
  // The air and a lesson: a wind with no short decimal, from the right.
  cases[4].air = {{22.0 / 3.0, 90.5}, GustLevel::strong, 18446744073709551615ULL};
  cases[4].lesson = *find_lesson(7);
  for (const FreeFlightOptions& options : cases) {
    const std::string text = free_flight_options_text(options);
    SCOPED_TRACE(text);
    EXPECT_EQ(options_text_error(text), "");
    FreeFlightOptions back;
    // These differ from what the cases hold, so a crash key left out of the text would leave one
    // of them standing and fail a comparison below.
    back.crash = CrashLimits{1, 2, 3};  // overwritten by every key
    std::string error;
    ASSERT_TRUE(read_free_flight_options_text(text, &back, &error)) << error;
    EXPECT_EQ(back.holds, options.holds);
    EXPECT_TRUE(same_bits(back.crash.sink_rate, options.crash.sink_rate));
    EXPECT_TRUE(same_bits(back.crash.tilt, options.crash.tilt));
    EXPECT_TRUE(same_bits(back.crash.ground_speed, options.crash.ground_speed));
    EXPECT_TRUE(same_bits(back.air.wind.speed_20ft, options.air.wind.speed_20ft));
    EXPECT_TRUE(same_bits(back.air.wind.from_deg, options.air.wind.from_deg));
    EXPECT_EQ(back.air.gusts, options.air.gusts);
    EXPECT_EQ(back.air.seed, options.air.seed);
    // Must stop the test on a mismatch: the block below looks only at back.lesson before it also
    // dereferences options.lesson.
    ASSERT_EQ(back.lesson.has_value(), options.lesson.has_value());
    if (back.lesson) {
      EXPECT_EQ(back.lesson->number, options.lesson->number);
    }
  }
}

TEST(FreeFlightOptionsText, MissingKeysKeepDefaultsUnknownOnesAreIgnored) {
  FreeFlightOptions options;
  std::string error;
  // One known key and one unknown: the read still succeeds, the known key is taken, and the crash
  // limits stay as the fresh options had them.
  ASSERT_TRUE(read_free_flight_options_text("holds=w future_aid=on", &options, &error));
  EXPECT_EQ(options.holds, *parse_holds("w"));
  EXPECT_EQ(options.crash.sink_rate, CrashLimits{}.sink_rate);
}

TEST(FreeFlightOptionsText, BadValuesAreRefusedNamingTheKey) {
  struct Case {
    const char* text;
    const char* key;
  };
  // The values fail in different ways: no number at all, an infinity, trailing text as in 1.5ft,
  // an empty value, an unknown word, or a number out of range. The seed 18446744073709551616 is
  // one past the largest 64-bit value, which the round trip above accepts.
  for (const Case& c :
       {Case{"holds=x", "holds="}, Case{"crash_tilt=abc", "crash_tilt="},
        Case{"crash_sink_rate=inf", "crash_sink_rate="},
        Case{"crash_ground_speed=1.5ft", "crash_ground_speed="}, Case{"crash_tilt=", "crash_tilt="},
        Case{"wind=breezy", "wind="}, Case{"wind=500mph", "wind="}, Case{"gusts=gale", "gusts="},
        Case{"seed=-1", "seed="}, Case{"seed=18446744073709551616", "seed="},
        Case{"lesson=0", "lesson="}, Case{"lesson=99", "lesson="}, Case{"lesson=1x", "lesson="}}) {
    FreeFlightOptions options;
    std::string error;
    EXPECT_FALSE(read_free_flight_options_text(c.text, &options, &error)) << c.text;
    EXPECT_NE(error.find(c.key), std::string::npos) << error;
  }
}

TEST(FreeFlightOptionsText, ValuesOutsideTheOptionsRangesAreRefused) {
  // The command line's range for --gyro-gain, and positive, bounded limits
  // for the rest: a header is refused where the command line would be.
  for (const char* text :
       {"gyro_gain=1e308", "gyro_gain=-0.1", "gyro_gain=1.5000001", "crash_sink_rate=0",
        "crash_sink_rate=1e308", "crash_tilt=-0.1", "crash_tilt=1.6", "crash_ground_speed=-5",
        "aid_max_angle=90.5", "aid_max_angle=0", "aid_max_yaw_rate=1e9", "aid_max_climb=-1"}) {
    FreeFlightOptions options;
    std::string error;
    EXPECT_FALSE(read_free_flight_options_text(text, &options, &error)) << text;
    // Keeps the text up to and including the equals sign: in gyro_gain=1e308 the sign is at index
    // 9, so the first 10 characters, gyro_gain=, are what the error must contain.
    const std::string key(text, std::string_view(text).find('=') + 1);
    EXPECT_NE(error.find(key), std::string::npos) << error;
    EXPECT_NE(error.find("outside"), std::string::npos) << error;
    EXPECT_EQ(options.aids.gyro_gain, AidOptions{}.gyro_gain);  // nothing taken
  }
  // The ends of the ranges belong to them: gyro_gain takes 0 and 1.5 but not -0.1 or 1.5000001,
  // and aid_max_angle takes 90 but not 90.5. Limits that must be positive take a value as small as
  // 0.001.
  for (const char* text : {"gyro_gain=0", "gyro_gain=1.5", "crash_tilt=1.5707963267948966",
                           "aid_max_angle=90", "aid_max_climb=0.001"}) {
    FreeFlightOptions options;
    std::string error;
    EXPECT_TRUE(read_free_flight_options_text(text, &options, &error)) << text << ": " << error;
  }
}

TEST(RecordedModeTest, BothModesReadBackFromTheirHeader) {
  RecordedMode exact;
  exact.holds = *parse_holds("w");
  RecordedMode free;
  free.free_flight = true;
  free.free.holds = *parse_holds("p,q");
  free.free.crash.sink_rate = 5.5;
  free.pilot = PilotSpot{12.5, -30.25, 9.0};
  for (const RecordedMode& mode : {exact, free}) {
    const RecordingHeader header = recording_header(mode);
    EXPECT_EQ(header.dt(), model_constants.dt);
    std::string error;
    const auto back = recorded_mode(header, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->free_flight, mode.free_flight);
    // The two modes keep their holds in different fields, mode.holds and mode.free.holds, so only
    // the fields of the mode in use are compared.
    if (mode.free_flight) {
      EXPECT_EQ(back->free.holds, mode.free.holds);
      EXPECT_EQ(back->free.crash.sink_rate, 5.5);
      EXPECT_EQ(back->pilot, mode.pilot);
    } else {
      EXPECT_EQ(back->holds, mode.holds);
    }
  }
  // Pins the exact spelling and order of the text. A change here changes what is written into
  // recordings, not just how it looks.
  EXPECT_EQ(recording_header(exact).options, "mode=exact holds=w");
}

TEST(RecordedModeTest, HeadersThisProgramCannotFlyAreRefusedWithTheReason) {
  struct Case {
    const char* options;
    double dt;
    const char* why;
  };
  const double dt = model_constants.dt;
  // Only the first row has a foreign time step. The others use the model's own, so that their
  // refusal has to come from the options text.
  for (const Case& c : {Case{"mode=exact holds=w,r", 0.05, "time step of 0.05 s"},
                        Case{"mode=glider", dt, "mode 'glider'"}, Case{"holds=none", dt, "no mode"},
                        Case{"mode=exact holds=z", dt, "holds=z"},
                        Case{"mode=free-flight crash_tilt=x", dt, "crash_tilt=x"}}) {
    RecordingHeader header;
    header.set_dt(c.dt);
    header.options = c.options;
    std::string error;
    EXPECT_FALSE(recorded_mode(header, &error)) << c.options;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

// The arguments come collective first, but the frame holds lateral first and collective third; the
// other two channels stay at 500 and 514.
StickFrame sticks(int collective, int lateral, int switches = 0) {
  return StickFrame{{lateral, 500, collective, 514}, switches};
}

// The live loop's calls for a flight, and the records it writes for them.
struct LiveTick {
  StickFrame frame;
  std::uint8_t flags;
};

// The reference for the replay: it calls the flight functions directly, without ReplayDriver. The
// free flight lives in the local state, while the exact mode is stepped without a state object and
// its pose is read from render_pose, so each row is taken right after its tick.
std::vector<RowValues> fly_live(const RecordedMode& mode, const std::vector<LiveTick>& ticks) {
  std::vector<RowValues> rows;
  FreeFlightState state;
  if (mode.free_flight) {
    free_flight_begin(mode.free, &state);
  } else {
    apply_holds(mode.holds);
    model_setup();
  }
  for (const LiveTick& t : ticks) {
    const bool standing = (t.flags & (kTickPaused | kTickNoSignal)) != 0;
    // A reset flag counts as the key only while switch bit 1 is clear. With the bit set, the frame
    // passed to the tick already carries the switch, so key stays false.
    const bool key = (t.flags & kTickReset) != 0 && (t.frame.switches & 1) == 0;
    if (!mode.free_flight) {
      tick_step(t.frame);
    } else if (!standing) {
      // A standing tick does not reach this call. If it has the reset flag the flight is restarted
      // without being stepped; otherwise the state stays as it was.
      free_flight_tick(mode.free, t.frame, key, &state);
    } else if ((t.flags & kTickReset) != 0) {
      free_flight_restart(mode.free, &state);
    }
    // Standing ticks add a row too, which keeps row i matched to tick i in both flights.
    rows.push_back(row_values(mode.free_flight ? state.current.z : render_pose.z));
  }
  return rows;
}

// Flies the same ticks through ReplayDriver: begin once, then one fly per tick, with the pose read
// after each. Ticks are numbered from 0.
std::vector<RowValues> fly_recorded(const RecordedMode& mode, const std::vector<LiveTick>& ticks) {
  std::vector<RowValues> rows;
  ReplayDriver flight(mode);
  flight.begin();
  std::uint32_t n = 0;
  for (const LiveTick& t : ticks) {
    flight.fly(RecordedTick{n++, t.frame, t.flags});
    rows.push_back(row_values(flight.pose().z));
  }
  return rows;
}

// A climb, a pause with the reset key in it, the reset switch, the reset
// key while flying, a no-signal stretch, another climb.
std::vector<LiveTick> varied_flight() {
  // The stretches add up to 233 ticks, and between them they reach each branch of fly_live.
  std::vector<LiveTick> ticks;
  const auto add = [&](int count, StickFrame frame, std::uint8_t flags = 0) {
    for (int i = 0; i < count; ++i) ticks.push_back({frame, flags});
  };
  add(20, sticks(450, 549));
  add(60, sticks(562, 552));
  add(5, sticks(562, 552), kTickPaused);
  // Standing and reset together: the one tick that takes the restart branch, with further paused
  // ticks after it.
  add(1, sticks(562, 552), kTickPaused | kTickReset);
  add(5, sticks(562, 552), kTickPaused);
  add(40, sticks(562, 540));
  // Switch bit 1 is set here, so this is the reset switch; the single reset tick further down has
  // it clear and counts as the key.
  add(3, sticks(562, 540, 1), kTickReset);
  add(30, sticks(570, 560));
  add(1, sticks(570, 560), kTickReset);
  add(8, sticks(570, 560), kTickNoSignal);
  add(60, sticks(548, 549));
  return ticks;
}

TEST(RecordedFlightTest, FliesEveryTickAsTheLiveLoopDid) {
  const std::vector<LiveTick> ticks = varied_flight();
  RecordedMode free;
  free.free_flight = true;
  RecordedMode exact;
  for (const RecordedMode& mode : {free, exact}) {
    SCOPED_TRACE(mode.free_flight ? "free flight" : "exact");
    std::vector<LiveTick> flown = ticks;
    if (!mode.free_flight) {  // the exact mode has no pause and no reset key
      // Drops ticks with a flag but no reset switch: 11 paused, 1 reset key and 8 no-signal,
      // leaving 213 of 233. The 3 switch ticks stay, as their frames carry the reset.
      std::erase_if(flown,
                    [](const LiveTick& t) { return t.flags != 0 && !(t.frame.switches & 1); });
    }
    const auto live = fly_live(mode, flown);
    const auto recorded = fly_recorded(mode, flown);
    ASSERT_EQ(live.size(), recorded.size());
    // Two flights that both stood still would also match bit for bit, so at least one row has to
    // differ from the first.
    bool moved = false;
    for (std::size_t i = 0; i < live.size(); ++i) {
      for (std::size_t k = 0; k < kValueColumns; ++k) {
        ASSERT_TRUE(same_bits(live[i][k], recorded[i][k])) << "tick " << i + 1 << " column " << k;
      }
      moved = moved || live[i] != live[0];
    }
    EXPECT_TRUE(moved);
  }
}

// A file of version 1.1 (no change records) still reads, to its end mark,
// and flies every tick as the live loop did.
TEST(RecordedFlightTest, AVersionOnePointOneFileFliesAsBefore) {
  namespace fs = std::filesystem;
  // mkdtemp writes the unique name over the X's in place, so it needs the string's own buffer, and
  // dir can be built only afterwards.
  std::string pattern = (fs::temp_directory_path() / "rcheli-old-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  RecordedMode mode;
  mode.free_flight = true;
  // Wind and gusts make the flight depend on options that have to come back out of the old header.
  mode.free.air.wind.speed_20ft = 11.0;
  mode.free.air.gusts = GustLevel::light;
  const std::vector<LiveTick> ticks = varied_flight();
  std::string error;
  auto writer = RecordingWriter::create(dir / "new.rcrec", recording_header(mode),
                                        RecordingWriter::Create::kNew, &error, {},
                                        RecordingWriter::Overflow::kWait);
  ASSERT_TRUE(writer) << error;
  for (const LiveTick& t : ticks) ASSERT_TRUE(writer->append(RecordedTick{0, t.frame, t.flags}));
  // The file is read back next, so the writer must have finished it, end mark included.
  ASSERT_TRUE(writer->close());
  // As a 1.1 writer made it: the same bytes but the minor version (and the
  // header's check).
  std::ifstream in(dir / "new.rcrec", std::ios::binary);
  std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
  // Guards the fixed offsets used below, up to byte 13.
  ASSERT_GT(bytes.size(), 28u);
  // The header's length, low byte first: bytes 0x2C and 0x01 would give 300. It includes the 4
  // check bytes at the header's end.
  const std::size_t header = bytes[12] | bytes[13] << 8;
  // Must come before the check is computed, since the check covers this byte.
  bytes[10] = 1;
  const std::uint32_t check = crc32(std::span(bytes).first(header - 4));
  // Stores the check low byte first: 0x11223344 becomes 44 33 22 11.
  for (int i = 0; i < 4; ++i) bytes[header - 4 + i] = static_cast<unsigned char>(check >> (8 * i));
  // The unnamed stream closes at the end of this statement, so the whole file is on disk before
  // read_recording opens it.
  std::ofstream(dir / "old.rcrec", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  const RecordingContents old = read_recording(dir / "old.rcrec");
  // The contents are in memory by now; removing the directory before the assertions below keeps a
  // failure there from leaving it behind.
  fs::remove_all(dir);
  ASSERT_TRUE(old.header_ok) << old.error;
  EXPECT_EQ(old.header.minor, 1);
  EXPECT_EQ(old.end, RecordingReader::Status::kEnd) << old.error;
  ASSERT_EQ(old.records.size(), ticks.size());
  const auto read = recorded_mode(old.header, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->free.air, mode.free.air);
  std::vector<LiveTick> flown;
  for (const RecordedTick& r : old.records) flown.push_back({r.frame, r.flags});
  // The live side uses the original mode and ticks, the replay only what was read from the file,
  // so a loss in either the header or the records shows up as a differing row.
  const auto live = fly_live(mode, ticks);
  const auto recorded = fly_recorded(*read, flown);
  ASSERT_EQ(live.size(), recorded.size());
  for (std::size_t i = 0; i < live.size(); ++i) {
    for (std::size_t k = 0; k < kValueColumns; ++k) {
      ASSERT_TRUE(same_bits(live[i][k], recorded[i][k])) << "tick " << i + 1 << " column " << k;
    }
  }
}

}  // namespace
}  // namespace rcheli
