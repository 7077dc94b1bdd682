#include "record/recording_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "record/flights_folder.h"
#include "sim/wind.h"
#include "tests/support/deadline.h"
#include "tests/support/size_limit.h"

namespace rcheli {
namespace {

using Status = RecordingReader::Status;
namespace fs = std::filesystem;

constexpr double kDt = 0.055;  // the model's step, s

RecordingHeader make_header(std::string options = "mode=free-flight holds=none") {
  RecordingHeader header;
  header.set_dt(kDt);
  header.options = std::move(options);
  return header;
}

// Tick i of a made-up flight: every field varies, resets and pauses now and then.
RecordedTick make_tick(std::uint32_t i) {
  RecordedTick t;
  t.frame.channel[0] = static_cast<std::int32_t>((i * 7919u) & 0xFFFFu);
  t.frame.channel[1] = static_cast<std::int32_t>(65535u - (i & 0xFFFFu));
  t.frame.channel[2] = static_cast<std::int32_t>((i * 31u) % 65536u);
  t.frame.channel[3] = i % 3 == 0 ? 0 : 65535;
  t.frame.switches = static_cast<std::int32_t>(i % 256);
  t.flags =
      static_cast<std::uint8_t>((i % 50 == 0 ? kTickReset : 0) | (i % 17 == 3 ? kTickPaused : 0) |
                                (i % 29 == 5 ? kTickNoSignal : 0));
  return t;
}

void expect_same(const RecordedTick& a, const RecordedTick& b) {
  EXPECT_EQ(a.tick, b.tick);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(a.frame.channel[c], b.frame.channel[c]) << c;
  EXPECT_EQ(a.frame.switches, b.frame.switches);
  EXPECT_EQ(a.flags, b.flags);
}

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "rcheli-recording-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A closed recording of `ticks` made-up ticks.
  fs::path write(const std::string& name, std::uint32_t ticks,
                 const RecordingHeader& header = make_header()) {
    const fs::path path = dir_ / name;
    std::string error;
    // Fast time: the ticks come faster than any disk syncs, so wait when full.
    auto writer = RecordingWriter::create(path, header, RecordingWriter::Create::kNew, &error, {},
                                          RecordingWriter::Overflow::kWait);
    EXPECT_TRUE(writer) << error;
    if (!writer) return path;
    for (std::uint32_t i = 0; i < ticks; ++i) EXPECT_TRUE(writer->append(make_tick(i)));
    EXPECT_TRUE(writer->close()) << writer->error();
    return path;
  }

  static std::vector<unsigned char> bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Reads a recording held in memory.
  static RecordingContents read_bytes(std::vector<unsigned char> bytes) {
    RecordingContents contents;
    if (bytes.empty()) bytes.push_back(0);  // fmemopen needs a buffer; size 0 below
    const std::size_t size = bytes.size();
    FILE* in = fmemopen(bytes.data(), size, "rb");
    EXPECT_NE(in, nullptr);
    RecordingReader reader(in, "mem");
    contents.header_ok = reader.read_header();
    contents.header = reader.header();
    contents.error = reader.error();
    if (contents.header_ok) {
      RecordedTick t;
      while ((contents.end = reader.next(&t)) == Status::kTick) contents.records.push_back(t);
      contents.error = reader.error();
    }
    fclose(in);
    return contents;
  }

  fs::path dir_;
  std::string error_;
};

TEST_F(RecordingTest, RoundTripKeepsEveryFieldTimeStepAndOptions) {
  // 5000 ticks: more than the writer's buffer and many hand-overs to its thread.
  const fs::path path = write("flight.rcrec", 5000, make_header("mode=exact holds=w,r"));
  const RecordingContents got = read_recording(path);
  ASSERT_TRUE(got.header_ok) << got.error;
  EXPECT_EQ(got.end, Status::kEnd) << got.error;
  EXPECT_EQ(got.header.dt_bits, std::bit_cast<std::uint64_t>(kDt));
  EXPECT_EQ(got.header.options, "mode=exact holds=w,r");
  EXPECT_EQ(find_option(got.header.options, "holds"), "w,r");
  ASSERT_EQ(got.records.size(), 5000u);
  for (std::uint32_t i = 0; i < 5000; ++i) {
    RecordedTick want = make_tick(i);
    want.tick = i;
    expect_same(got.records[i], want);
  }
  EXPECT_EQ(fs::file_size(path), 28 + 20 + 4 + 5000 * 20u + 20);  // and the end mark
}

TEST_F(RecordingTest, EmptyFlightAndEmptyOptionsAreARecording) {
  const RecordingContents got = read_recording(write("empty.rcrec", 0, make_header("")));
  ASSERT_TRUE(got.header_ok) << got.error;
  EXPECT_EQ(got.end, Status::kEnd);
  EXPECT_TRUE(got.records.empty());
}

TEST_F(RecordingTest, MagicIsNotAStickFrameStream) {
  const std::vector<unsigned char> bytes = bytes_of(write("m.rcrec", 1));
  EXPECT_TRUE(looks_like_recording(bytes));
  EXPECT_NE(bytes[0], kFrameSync);
  for (unsigned char b : kRecordingMagic) EXPECT_NE(b, kFrameSync);
  const unsigned char raw[] = {0x0D, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00};
  EXPECT_FALSE(looks_like_recording(raw));
  EXPECT_FALSE(looks_like_recording(std::span(bytes).first(7)));  // too short to tell
}

TEST_F(RecordingTest, CutAtEveryOffsetReadsUpToTheCutAndSaysWhere) {
  const std::vector<unsigned char> whole = bytes_of(write("cut.rcrec", 40));
  const std::size_t header = 28 + std::string("mode=free-flight holds=none").size() + 4;
  ASSERT_EQ(whole.size(), header + 40 * 20 + 20);  // the end mark last
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    const RecordingContents got =
        read_bytes(std::vector<unsigned char>(whole.begin(), whole.begin() + cut));
    if (cut < header) {
      EXPECT_FALSE(got.header_ok);
      EXPECT_NE(got.error.find(cut < 8 ? "not a flight recording" : "header cut short"),
                std::string::npos)
          << got.error;
      continue;
    }
    ASSERT_TRUE(got.header_ok) << got.error;
    const std::size_t whole_records = std::min<std::size_t>((cut - header) / 20, 40);
    EXPECT_EQ(got.records.size(), whole_records);
    if (cut == whole.size()) {
      EXPECT_EQ(got.end, Status::kEnd) << got.error;
      EXPECT_TRUE(got.error.empty()) << got.error;
      continue;
    }
    // Without its end mark a recording is cut, at a record's end too.
    EXPECT_EQ(got.end, Status::kTruncated);
    EXPECT_NE(got.error.find((cut - header) % 20 == 0 ? "cut short, the last second may be missing"
                                                      : "cut short inside a record"),
              std::string::npos)
        << got.error;
    const std::string where = "record " + std::to_string(whole_records) + " at byte " +
                              std::to_string(header + whole_records * 20);
    EXPECT_NE(got.error.find(where), std::string::npos) << got.error;
  }
}

// Header bytes changed in place, and the reason the reader must give.
struct HeaderCase {
  const char* what;
  std::size_t at;
  std::vector<unsigned char> bytes;
  bool fix_check;  // recompute the header's check after the change
  const char* reason;
};

TEST_F(RecordingTest, BadHeadersAreRefusedWithTheirReason) {
  const std::vector<unsigned char> good = bytes_of(write("h.rcrec", 3, make_header("mode=exact")));
  const std::size_t header = 28 + 10 + 4;
  const HeaderCase cases[] = {
      {"other magic", 1, {'X'}, true, "not a flight recording"},
      {"raw stream", 0, {0x0D}, true, "not a flight recording"},
      {"newer major", 8, {2, 0, 0, 0}, true, "version 2.0; this program reads version 1.x"},
      {"older major", 8, {0, 0, 7, 0}, true, "version 0.7"},
      {"option text flipped", 30, {'X'}, false, "damaged recording header (check failed)"},
      {"time step flipped", 20, {0x55}, false, "damaged recording header (check failed)"},
      {"check flipped", header - 1, {0x00}, false, "damaged recording header (check failed)"},
      {"size too big", 12, {0x00, 0x10, 0x01, 0x00}, true, "damaged recording header"},
      {"size too small", 12, {20, 0, 0, 0}, true, "damaged recording header"},
      {"record size", 24, {8, 0}, true, "record size of 8 bytes"},
      {"zero time step", 16, {0, 0, 0, 0, 0, 0, 0, 0}, true, "time step"},
      {"bad options", 28, {'m', 'o', 'd', 'e', ' '}, true, "not key=value"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> bytes = good;
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<long>(c.at));
    if (c.fix_check) {
      const std::uint32_t check = crc32(std::span(bytes).first(header - 4));
      for (int i = 0; i < 4; ++i)
        bytes[header - 4 + i] = static_cast<unsigned char>(check >> (8 * i));
    }
    const RecordingContents got = read_bytes(bytes);
    EXPECT_FALSE(got.header_ok);
    EXPECT_NE(got.error.find(c.reason), std::string::npos) << got.error;
  }
}

TEST_F(RecordingTest, NewerMinorVersionIsReadAsFarAsKnown) {
  // Version 1.3 as a later writer might make it: 4 more header bytes after
  // the options, 24-byte records with a new field, a new flag bit.
  const std::string options = "mode=exact future=yes";
  std::vector<unsigned char> bytes(std::begin(kRecordingMagic), std::end(kRecordingMagic));
  const auto put = [&bytes](std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  put(1, 2);
  put(3, 2);
  put(28 + options.size() + 4 + 4, 4);
  put(std::bit_cast<std::uint64_t>(kDt), 8);
  put(24, 2);
  put(options.size(), 2);
  bytes.insert(bytes.end(), options.begin(), options.end());
  put(0xABCDEF01, 4);
  put(crc32(bytes), 4);
  for (std::uint32_t i = 0; i < 3; ++i) {
    const std::size_t start = bytes.size();
    put(i, 4);
    put(1000 + i, 2);
    put(2000, 2);
    put(3000, 2);
    put(4000, 2);
    put(1, 1);                   // switches
    put(kTickPaused | 0x80, 1);  // a flag this reader does not know
    put(0x1234, 2);              // reserved in 1.0
    put(0xFEEDFACE, 4);          // a new field
    put(crc32(std::span(bytes).subspan(start)), 4);
  }
  const std::vector<unsigned char> unended = bytes;
  const std::size_t start = bytes.size();  // the end mark, as 1.1 writes it
  put(3, 4);
  put(0, 8);
  put(0, 1);
  put(kTickEnd | kTickPaused, 1);
  put(0, 2);
  put(0, 4);
  put(crc32(std::span(bytes).subspan(start)), 4);
  EXPECT_EQ(read_bytes(unended).end, Status::kTruncated);
  const RecordingContents got = read_bytes(bytes);
  ASSERT_TRUE(got.header_ok) << got.error;
  EXPECT_EQ(got.header.minor, 3);
  EXPECT_EQ(got.end, Status::kEnd) << got.error;
  ASSERT_EQ(got.records.size(), 3u);
  EXPECT_EQ(got.records[2].frame.channel[0], 1002);
  EXPECT_EQ(got.records[2].frame.channel[3], 4000);
  EXPECT_EQ(got.records[2].flags, kTickPaused);
}

TEST_F(RecordingTest, DamagedRecordsAreFoundWhere) {
  const std::vector<unsigned char> good = bytes_of(write("d.rcrec", 30));
  const std::size_t header = 28 + 27 + 4;
  struct Case {
    const char* what;
    std::size_t record;
    bool swap;  // move record+1 into record's place: a valid check, wrong tick
    std::size_t byte;
    const char* reason;
  };
  const Case cases[] = {
      {"channel bit", 7, false, 5, "check failed"},
      {"flags bit", 0, false, 13, "check failed"},
      {"check bit", 29, false, 19, "check failed"},
      {"record out of place", 12, true, 0, "tick number 13 out of sequence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> bytes = good;
    const std::size_t at = header + c.record * 20;
    if (c.swap) {
      std::copy_n(good.begin() + static_cast<long>(at + 20), 20,
                  bytes.begin() + static_cast<long>(at));
    } else {
      bytes[at + c.byte] ^= 0x10;
    }
    const RecordingContents got = read_bytes(bytes);
    ASSERT_TRUE(got.header_ok);
    EXPECT_EQ(got.end, Status::kDamaged);
    EXPECT_EQ(got.records.size(), c.record);
    EXPECT_NE(got.error.find(c.reason), std::string::npos) << got.error;
    const std::string where =
        "record " + std::to_string(c.record) + " at byte " + std::to_string(at);
    EXPECT_NE(got.error.find(where), std::string::npos) << got.error;
  }
}

TEST_F(RecordingTest, UnknownFlagsInARecordOfThisVersionAreDamage) {
  std::vector<unsigned char> bytes = bytes_of(write("f.rcrec", 2));
  const std::size_t at = 28 + 27 + 4 + 20;  // record 1
  bytes[at + 13] |= 0x40;
  const std::uint32_t check = crc32(std::span(bytes).subspan(at, 16));
  for (int i = 0; i < 4; ++i) bytes[at + 16 + i] = static_cast<unsigned char>(check >> (8 * i));
  const RecordingContents got = read_bytes(bytes);
  EXPECT_EQ(got.end, Status::kDamaged);
  EXPECT_EQ(got.records.size(), 1u);
  EXPECT_NE(got.error.find("unknown flags"), std::string::npos) << got.error;
}

// A record's check made good again after its bytes were changed.
void reseal(std::vector<unsigned char>& bytes, std::size_t at) {
  const std::uint32_t check = crc32(std::span(bytes).subspan(at, 16));
  for (int i = 0; i < 4; ++i) bytes[at + 16 + i] = static_cast<unsigned char>(check >> (8 * i));
}

TickChanges wind_change(double speed, double from) {
  TickChanges c;
  c.given = kChangeWindSpeed | kChangeWindFrom;
  c.wind_speed = speed;
  c.wind_from = from;
  return c;
}

// What was changed in flight goes before its tick, one record a change,
// and comes back folded into that tick.
TEST_F(RecordingTest, ChangesMadeInFlightComeBackWithTheirTick) {
  std::vector<RecordedTick> ticks;
  for (std::uint32_t i = 0; i < 10; ++i) ticks.push_back(make_tick(i));
  ticks[3].changes = wind_change(7.333333333333333, 15.0);
  ticks[6].changes.given = kChangeGusts | kChangeLesson;
  ticks[6].changes.gusts = 2;
  ticks[6].changes.lesson = 2;
  ticks[9].changes = wind_change(kMaxWindSpeed, 345.0);
  ticks[9].changes.given |= kChangeGusts | kChangeLesson;
  ticks[9].changes.gusts = 3;
  ticks[9].changes.lesson = 9;
  const fs::path path = dir_ / "changes.rcrec";
  std::string error;
  auto writer = RecordingWriter::create(path, make_header(), RecordingWriter::Create::kNew, &error);
  ASSERT_TRUE(writer) << error;
  for (const RecordedTick& t : ticks) ASSERT_TRUE(writer->append(t));
  EXPECT_EQ(writer->records(), 10u);  // ticks; the changes are not ticks
  ASSERT_TRUE(writer->close());
  const std::size_t header = 28 + 27 + 4;
  const std::vector<unsigned char> bytes = bytes_of(path);
  EXPECT_EQ(bytes.size(), header + (10 + 2 + 2 + 4 + 1) * 20);
  const unsigned char* change = &bytes[header + 3 * 20];  // before tick 3
  EXPECT_EQ(change[0], 3);                                // numbered with the records
  EXPECT_EQ(change[13], kTickChange | kTickPaused);       // an older reader stands on it

  const RecordingContents got = read_bytes(bytes);
  EXPECT_EQ(got.end, Status::kEnd) << got.error;
  ASSERT_EQ(got.records.size(), ticks.size());
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got.records[i].changes, ticks[i].changes);
    EXPECT_EQ(got.records[i].flags, ticks[i].flags);
    EXPECT_EQ(got.records[i].frame.channel[0], ticks[i].frame.channel[0]);
  }
  EXPECT_EQ(got.records[4].tick, 4u + 2u);  // its record number, after two changes
}

// A change record that is damaged, out of its range or out of place stops
// the reading there, saying why and where; the ticks before it fly.
TEST_F(RecordingTest, DamagedChangesAreRefusedWithTheReason) {
  const fs::path path = dir_ / "c.rcrec";
  {
    std::string error;
    auto writer =
        RecordingWriter::create(path, make_header(), RecordingWriter::Create::kNew, &error);
    ASSERT_TRUE(writer) << error;
    RecordedTick t = make_tick(0);
    ASSERT_TRUE(writer->append(t));
    t.changes = wind_change(14.0, 90.0);
    ASSERT_TRUE(writer->append(t));
    ASSERT_TRUE(writer->close());
  }
  const std::vector<unsigned char> good = bytes_of(path);
  const std::size_t header = 28 + 27 + 4;
  const std::size_t first = header + 20, second = header + 40;  // the two change records
  const auto put64 = [](std::vector<unsigned char>& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + 4 + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> damage;
    std::size_t at;  // where the reading stops
    const char* reason;
  };
  const Case cases[] = {
      {"a wind speed over the most",
       [&](auto& b) { put64(b, first, std::bit_cast<std::uint64_t>(1000.0)); }, first,
       "a wind speed of 1000 ft/s, outside 0 to"},
      {"a wind speed that is no number",
       [&](auto& b) { put64(b, first, std::bit_cast<std::uint64_t>(std::nan(""))); }, first,
       "wind speed of nan"},
      {"a direction of a full turn",
       [&](auto& b) { put64(b, second, std::bit_cast<std::uint64_t>(360.0)); }, second,
       "a wind direction of 360 deg, outside [0, 360)"},
      {"a gust level past strong",
       [&](auto& b) {
         b[first + 15] = 3;
         put64(b, first, 7);
       },
       first, "a gust level of 7"},
      {"a lesson there is none of",
       [&](auto& b) {
         b[first + 15] = 4;
         put64(b, first, 99);
       },
       first, "lesson 99, which this program does not have"},
      {"a kind this program does not know", [&](auto& b) { b[first + 15] = 9; }, first,
       "not a change this program knows"},
      {"a frame in a change", [&](auto& b) { b[first + 12] = 1; }, first,
       "not a change this program knows"},
      {"the same change twice", [&](auto& b) { b[second + 15] = b[first + 15]; }, second,
       "the same change twice before a tick"},
      {"changes and then the end",
       [&](auto& b) {
         // The tick after the changes becomes the end mark, and the file ends there.
         b.resize(header + 4 * 20);
         b[header + 3 * 20 + 13] = kTickEnd | kTickPaused;
       },
       header + 3 * 20, "a change with no tick after it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> bytes = good;
    c.damage(bytes);
    for (std::size_t at = header; at + 20 <= bytes.size(); at += 20) reseal(bytes, at);
    const RecordingContents got = read_bytes(bytes);
    EXPECT_EQ(got.end, Status::kDamaged);
    EXPECT_EQ(got.records.size(), 1u);
    EXPECT_NE(got.error.find(c.reason), std::string::npos) << got.error;
    const std::string where =
        "record " + std::to_string((c.at - header) / 20) + " at byte " + std::to_string(c.at);
    EXPECT_NE(got.error.find(where), std::string::npos) << got.error;
  }
  // In a 1.1 file, which has no change records, the change bit is damage.
  std::vector<unsigned char> older = good;
  older[10] = 1;
  const std::uint32_t check = crc32(std::span(older).first(header - 4));
  for (int i = 0; i < 4; ++i) older[header - 4 + i] = static_cast<unsigned char>(check >> (8 * i));
  const RecordingContents got = read_bytes(older);
  EXPECT_EQ(got.end, Status::kDamaged);
  EXPECT_EQ(got.records.size(), 1u);
  EXPECT_NE(got.error.find("unknown flags"), std::string::npos) << got.error;

  // The writer never writes a change the reader would refuse.
  std::vector<std::string> reports;
  auto writer =
      RecordingWriter::create(dir_ / "w.rcrec", make_header(), RecordingWriter::Create::kNew,
                              &error_, [&reports](const std::string& m) { reports.push_back(m); });
  ASSERT_TRUE(writer) << error_;
  RecordedTick bad = make_tick(0);
  bad.changes = wind_change(-1.0, 0.0);
  EXPECT_FALSE(writer->append(bad));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("a wind speed of -1 ft/s"), std::string::npos) << reports[0];
}

TEST_F(RecordingTest, WriterRefusesBadInputWithoutThrowing) {
  std::string error;
  RecordingHeader no_dt = make_header();
  no_dt.set_dt(0.0);
  EXPECT_FALSE(RecordingWriter::create(dir_ / "a", no_dt, RecordingWriter::Create::kNew, &error));
  EXPECT_NE(error.find("time step"), std::string::npos) << error;
  EXPECT_FALSE(RecordingWriter::create(dir_ / "b", make_header("mode"),
                                       RecordingWriter::Create::kNew, &error));
  EXPECT_NE(error.find("key=value"), std::string::npos) << error;

  // O_EXCL: an existing file is never overwritten by a new flight.
  const fs::path existing = write("existing.rcrec", 3);
  const auto before = bytes_of(existing);
  EXPECT_FALSE(
      RecordingWriter::create(existing, make_header(), RecordingWriter::Create::kNew, &error));
  EXPECT_NE(error.find(existing.string()), std::string::npos) << error;
  EXPECT_EQ(bytes_of(existing), before);

  // A frame no decoder makes stops the recording with one report.
  std::vector<std::string> reports;
  auto writer =
      RecordingWriter::create(dir_ / "range.rcrec", make_header(), RecordingWriter::Create::kNew,
                              &error, [&reports](const std::string& m) { reports.push_back(m); });
  ASSERT_TRUE(writer) << error;
  EXPECT_TRUE(writer->append(make_tick(0)));
  RecordedTick bad = make_tick(1);
  bad.frame.channel[2] = 65536;
  EXPECT_FALSE(writer->append(bad));
  EXPECT_FALSE(writer->append(make_tick(2)));
  EXPECT_FALSE(writer->close());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("65536"), std::string::npos) << reports[0];
  EXPECT_EQ(read_recording(dir_ / "range.rcrec").records.size(), 1u);
}

TEST_F(RecordingTest, CleanCloseEndsWithAnEndMarkAndOldFilesNeedNone) {
  const std::vector<unsigned char> whole = bytes_of(write("ended.rcrec", 3));
  const std::size_t header = 28 + 27 + 4;
  ASSERT_EQ(whole.size(), header + 4 * 20);
  EXPECT_EQ(whole[10], 2);  // minor version 2: 1.2
  // The end mark: the next tick number, flagged as the end and as paused
  // (a 1.0 reader flies it as a tick that does not step).
  const unsigned char* mark = &whole[header + 3 * 20];
  EXPECT_EQ(mark[0], 3);
  EXPECT_EQ(mark[13], kTickEnd | kTickPaused);
  const RecordingContents got = read_bytes(whole);
  EXPECT_EQ(got.end, Status::kEnd) << got.error;
  EXPECT_EQ(got.records.size(), 3u);

  std::vector<unsigned char> after = whole;
  after.push_back(0);
  EXPECT_EQ(read_bytes(after).end, Status::kDamaged);
  EXPECT_NE(read_bytes(after).error.find("data after the end mark"), std::string::npos);

  // A 1.0 file has no end mark and ends cleanly at its last whole tick.
  std::vector<unsigned char> old(whole.begin(), whole.end() - 20);
  old[10] = 0;
  const std::uint32_t check = crc32(std::span(old).first(header - 4));
  for (int i = 0; i < 4; ++i) old[header - 4 + i] = static_cast<unsigned char>(check >> (8 * i));
  const RecordingContents older = read_bytes(old);
  EXPECT_EQ(older.end, Status::kEnd) << older.error;
  EXPECT_EQ(older.records.size(), 3u);
  // And there the end bit is no flag of its version.
  std::vector<unsigned char> old_marked = old;
  old_marked.insert(old_marked.end(), whole.end() - 20, whole.end());
  EXPECT_EQ(read_bytes(old_marked).end, Status::kDamaged);
}

// Opens a FIFO's read end in the background and collects what comes.
class FifoReader {
 public:
  explicit FifoReader(const fs::path& path)
      : thread_([this, path] {
          std::ifstream in(path, std::ios::binary);
          bytes_.assign(std::istreambuf_iterator<char>(in), {});
        }) {}
  ~FifoReader() {
    if (thread_.joinable()) thread_.join();
  }
  std::vector<unsigned char> take() {
    thread_.join();
    return bytes_;
  }

 private:
  std::vector<unsigned char> bytes_;
  std::thread thread_;
};

TEST_F(RecordingTest, WhatIsNotOursIsNeverReplacedOrRemoved) {
  std::string error;
  // Not a recording: refused, untouched, and the way to replace it named.
  const fs::path notes = dir_ / "notes.txt";
  std::ofstream(notes) << "three years of notes";
  const auto notes_before = bytes_of(notes);
  EXPECT_FALSE(
      RecordingWriter::create(notes, make_header(), RecordingWriter::Create::kReplace, &error));
  EXPECT_NE(error.find("not a flight recording"), std::string::npos) << error;
  EXPECT_NE(error.find("--force"), std::string::npos) << error;
  EXPECT_EQ(bytes_of(notes), notes_before);
  auto forced =
      RecordingWriter::create(notes, make_header(), RecordingWriter::Create::kReplaceAny, &error);
  ASSERT_TRUE(forced) << error;
  EXPECT_TRUE(forced->close());
  EXPECT_TRUE(read_recording(notes).header_ok);

  // A recording is held untouched until the writer starts on it.
  const fs::path old = write("old.rcrec", 5);
  const auto old_before = bytes_of(old);
  auto target = RecordingTarget::open(old, RecordingTarget::Create::kReplace, &error);
  ASSERT_TRUE(target) << error;
  EXPECT_EQ(bytes_of(old), old_before);
  // Nobody else records there meanwhile.
  EXPECT_FALSE(RecordingTarget::open(old, RecordingTarget::Create::kReplace, &error));
  EXPECT_NE(error.find("another program is recording to it"), std::string::npos) << error;
  auto writer = RecordingWriter::create(std::move(target), make_header(), &error);
  ASSERT_TRUE(writer) << error;
  EXPECT_FALSE(
      RecordingWriter::create(old, make_header(), RecordingWriter::Create::kReplace, &error));
  EXPECT_TRUE(writer->append(make_tick(0)));
  EXPECT_TRUE(writer->close());
  EXPECT_EQ(read_recording(old).records.size(), 1u);

  // A missing file is not made before the writer starts.
  const fs::path later = dir_ / "later.rcrec";
  target = RecordingTarget::open(later, RecordingTarget::Create::kReplace, &error);
  ASSERT_TRUE(target) << error;
  EXPECT_FALSE(fs::exists(later));
  target.reset();
  EXPECT_FALSE(fs::exists(later));

  // A FIFO gets the recording and stays a FIFO.
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    FifoReader reader(fifo);
    auto piped =
        RecordingWriter::create(fifo, make_header(), RecordingWriter::Create::kReplace, &error);
    ASSERT_TRUE(piped) << error;
    for (std::uint32_t i = 0; i < 30; ++i) EXPECT_TRUE(piped->append(make_tick(i)));
    EXPECT_TRUE(piped->close()) << piped->error();
    const RecordingContents got = read_bytes(reader.take());
    EXPECT_EQ(got.end, Status::kEnd) << got.error;
    EXPECT_EQ(got.records.size(), 30u);
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  // With nobody reading it: refused after a short wait, never hanging.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_FALSE(
      RecordingWriter::create(fifo, make_header(), RecordingWriter::Create::kReplace, &error));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(20));
  EXPECT_NE(error.find("a FIFO that nobody reads"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_fifo(fifo));

  // A device that takes no bytes (a copy of /dev/full, as root can make):
  // the failure is reported and the device stays.
  const fs::path full = dir_ / "full";
  if (mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0) {
    EXPECT_FALSE(
        RecordingWriter::create(full, make_header(), RecordingWriter::Create::kReplace, &error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_character_file(full));
  }
  // A folder or a link to nothing is refused.
  EXPECT_FALSE(
      RecordingWriter::create(dir_, make_header(), RecordingWriter::Create::kReplace, &error));
  EXPECT_NE(error.find("a folder"), std::string::npos) << error;
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  EXPECT_FALSE(RecordingWriter::create(dir_ / "dangling", make_header(),
                                       RecordingWriter::Create::kReplace, &error));
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

using test::in_child_with_size_limit;

TEST_F(RecordingTest, FullDiskAtCreationIsReportedAndLeavesNoFile) {
  const fs::path path = dir_ / "nospace.rcrec";
  EXPECT_EQ(in_child_with_size_limit(10,
                                     [&path] {
                                       std::string error;
                                       auto writer = RecordingWriter::create(
                                           path, make_header(), RecordingWriter::Create::kNew,
                                           &error);
                                       if (writer) return 1;
                                       if (error.find(path.string()) == std::string::npos) return 2;
                                       if (error.find("File too large") == std::string::npos) {
                                         return 3;
                                       }
                                       return 0;
                                     }),
            0);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(RecordingTest, FullDiskOverAnExistingRecordingKeepsItsName) {
  // Only a file the writer made is removed when its header cannot be written.
  const fs::path path = write("kept.rcrec", 3);
  EXPECT_EQ(in_child_with_size_limit(10,
                                     [&path] {
                                       std::string error;
                                       return RecordingWriter::create(
                                                  path, make_header(),
                                                  RecordingWriter::Create::kReplace, &error)
                                                  ? 1
                                                  : 0;
                                     }),
            0);
  EXPECT_TRUE(fs::exists(path));
}

// A flight that goes on after the file reaches the size limit: the child
// keeps ticking; the failure is reported once, naming the file.
TEST_F(RecordingTest, FullDiskInFlightIsReportedOnceAndFlyingGoesOn) {
  const fs::path path = dir_ / "limited.rcrec";
  constexpr rlim_t kLimit = 4096;  // bytes: the header and about 200 ticks
  const int status = in_child_with_size_limit(kLimit, [&path] {
    int reports = 0;
    bool named = false;
    std::string error;
    auto writer = RecordingWriter::create(path, make_header(), RecordingWriter::Create::kNew,
                                          &error, [&](const std::string& m) {
                                            ++reports;
                                            named = m.find(path.string()) != std::string::npos &&
                                                    m.find("File too large") != std::string::npos;
                                          });
    if (!writer) return 11;
    double state = 0.0;  // stands in for the flight going on
    std::uint32_t accepted = 0;
    for (std::uint32_t i = 0; i < 2000; ++i) {
      if (writer->append(make_tick(i))) ++accepted;
      state += 1.0;
      if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const bool closed = writer->close();
    if (closed || !writer->failed()) return 12;
    if (reports != 1 || !named) return 13;
    if (accepted >= 2000 || state != 2000.0) return 14;
    return 0;
  });
  ASSERT_EQ(status, 0);
  EXPECT_LE(fs::file_size(path), kLimit);
  const RecordingContents got = read_recording(path);
  ASSERT_TRUE(got.header_ok) << got.error;
  EXPECT_GT(got.records.size(), 100u);
  EXPECT_TRUE(got.end == Status::kEnd || got.end == Status::kTruncated) << got.error;
}

// Waits (up to the deadline) until the file has at least `bytes` bytes.
bool grows_to(const fs::path& path, std::uintmax_t bytes) {
  for (const test::Deadline deadline; fs::file_size(path) < bytes && !deadline.passed();) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fs::file_size(path) >= bytes;
}

TEST_F(RecordingTest, RecordsReachTheFileWithinASecondWithoutClosing) {
  const fs::path path = dir_ / "live.rcrec";
  const std::uintmax_t header = 28 + 27 + 4;
  std::string error;
  auto writer = RecordingWriter::create(path, make_header(), RecordingWriter::Create::kNew, &error);
  ASSERT_TRUE(writer) << error;
  // 19 ticks are one second at 55 ms: after 3 s of ticks at least 2 s are on disk.
  // The file exists before the first tick: the header is written at once.
  EXPECT_TRUE(grows_to(path, header));
  for (std::uint32_t i = 0; i < 57; ++i) ASSERT_TRUE(writer->append(make_tick(i)));
  EXPECT_TRUE(grows_to(path, header + 38 * 20));
  // Ticks that stop (a paused or slowed simulator): the rest follows by real time.
  EXPECT_TRUE(grows_to(path, header + 57 * 20));
  for (std::uint32_t i = 57; i < 60; ++i) ASSERT_TRUE(writer->append(make_tick(i)));
  EXPECT_TRUE(grows_to(path, header + 60 * 20));
  // The file as a crash would leave it is readable up to there, and says so.
  const RecordingContents got = read_recording(path);
  EXPECT_EQ(got.end, Status::kTruncated) << got.error;
  EXPECT_NE(got.error.find("cut short, the last second may be missing"), std::string::npos)
      << got.error;
  EXPECT_EQ(got.records.size(), 60u);
  EXPECT_TRUE(writer->close());
}

// A stream made on the fly: far more records than any buffer, never a file.
struct GeneratedStream {
  std::vector<unsigned char> header;
  std::uint64_t records;
  std::uint64_t damaged;  // this record's check is wrong
  std::uint64_t at = 0;   // bytes given so far
};

ssize_t generate(void* cookie, char* buffer, size_t size) {
  auto* g = static_cast<GeneratedStream*>(cookie);
  size_t given = 0;
  while (given < size) {
    if (g->at < g->header.size()) {
      buffer[given++] = static_cast<char>(g->header[g->at++]);
      continue;
    }
    const std::uint64_t index = (g->at - g->header.size()) / 20;
    if (index >= g->records) break;
    unsigned char r[20] = {};
    for (int i = 0; i < 4; ++i) r[i] = static_cast<unsigned char>(index >> (8 * i));
    r[4] = static_cast<unsigned char>(index);
    std::uint32_t check = crc32(std::span<const unsigned char>(r, 16));
    if (index == g->damaged) check ^= 1;
    for (int i = 0; i < 4; ++i) r[16 + i] = static_cast<unsigned char>(check >> (8 * i));
    const std::size_t from = (g->at - g->header.size()) % 20;
    const std::size_t n = std::min<std::size_t>(20 - from, size - given);
    std::copy_n(r + from, n, buffer + given);
    given += n;
    g->at += n;
  }
  return static_cast<ssize_t>(given);
}

TEST_F(RecordingTest, ReaderStreamsALongFlightFromAPeekedStream) {
  GeneratedStream g;
  std::vector<unsigned char> file = bytes_of(write("head.rcrec", 0));
  file.resize(file.size() - 20);  // the header without the end mark
  g.header = file;
  g.records = 3'000'000;  // 60 MB, 45 hours of ticks
  g.damaged = 2'500'000;
  FILE* in = fopencookie(&g, "r", cookie_io_functions_t{generate, nullptr, nullptr, nullptr});
  ASSERT_NE(in, nullptr);
  // rcheli-fly peeks at the first bytes to tell a recording from a raw stream.
  unsigned char peek[8];
  ASSERT_EQ(fread(peek, 1, sizeof peek, in), sizeof peek);
  ASSERT_TRUE(looks_like_recording(peek));
  RecordingReader reader(in, "stdin", peek);
  ASSERT_TRUE(reader.read_header()) << reader.error();
  RecordedTick t;
  std::uint64_t n = 0;
  Status s;
  while ((s = reader.next(&t)) == Status::kTick) {
    if (t.frame.channel[0] != static_cast<std::int32_t>(n & 0xFF)) break;
    ++n;
  }
  EXPECT_EQ(s, Status::kDamaged);
  EXPECT_EQ(n, 2'500'000u);
  EXPECT_NE(reader.error().find("record 2500000 at byte " +
                                std::to_string(file.size() + 2'500'000ull * 20)),
            std::string::npos)
      << reader.error();
  EXPECT_EQ(reader.next(&t), Status::kDamaged);  // stays ended
  fclose(in);
  // read_recording, made for small files, stops at its cap.
  EXPECT_EQ(read_recording(write("capped.rcrec", 100), 10).records.size(), 10u);
}

TEST(RecordingOptions, TextRules) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"mode=exact", true},
      {"mode=free-flight holds=none gyro=heading", true},
      {"holds=u,v,w", true},
      {"mode", false},
      {"=exact", false},
      {"mode=", false},
      {"mode=a=b", false},
      {"mode=exact  holds=none", false},
      {" mode=exact", false},
      {"mode=exact ", false},
      {"Mode=exact", false},
      {"mode=ex\xc3\xa1"
       "ct",
       false},
      {"mode=exact mode=free-flight", false},
      {"mode=ex\tact", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(options_text_error(c.text).empty(), c.valid) << '"' << c.text << '"';
  }
  EXPECT_FALSE(options_text_error(std::string(kMaxOptionsText + 1, 'a')).empty());
  EXPECT_EQ(find_option("mode=free-flight holds=none", "holds"), "none");
  EXPECT_EQ(find_option("modes=x mode=exact", "mode"), "exact");
  EXPECT_EQ(find_option("mode=exact", "hold"), std::nullopt);
}

TEST(RecordingFormat, CheckIsTheStandardCrc32) {
  const std::string text = "123456789";
  EXPECT_EQ(crc32(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size())),
            0xCBF43926u);
}

// ---- flight storage ----

std::chrono::system_clock::time_point at_utc(int day, int hour, int minute, int second) {
  // 2025-03-day hh:mm:ss UTC
  using namespace std::chrono;
  return sys_days{year{2025} / March / day} + hours{hour} + minutes{minute} + seconds{second};
}

TEST(FlightStorage, NamesSortByTimeInUtc) {
  EXPECT_EQ(flight_file_name(at_utc(9, 7, 5, 3), 1), "flight-20250309-070503.rcrec");
  EXPECT_EQ(flight_file_name(at_utc(9, 7, 5, 3), 2), "flight-20250309-070503-2.rcrec");
  EXPECT_EQ(flight_file_name(at_utc(31, 23, 59, 59), 1), "flight-20250331-235959.rcrec");
}

// A flight as the live recorder makes one: started, a tick, closed, then
// the folder pruned. Its file is dated `written`.
fs::path fly_into(const fs::path& flights, std::chrono::system_clock::time_point when,
                  fs::file_time_type written, std::vector<std::string>* reports) {
  std::string error;
  const auto note = [reports](const std::string& m) { reports->push_back(m); };
  auto w = start_flight_recording(flights, make_header(), when, &error, note);
  EXPECT_TRUE(w) << error;
  if (!w) return {};
  EXPECT_TRUE(w->append(make_tick(0)));
  EXPECT_TRUE(w->close());
  const fs::path path = w->path();
  fs::last_write_time(path, written);
  prune_flights(flights, 20, path, note);
  return path;
}

TEST_F(RecordingTest, FlightsFolderKeepsTheNewestWrittenAndOnlyRealRecordings) {
  const fs::path flights = flights_dir(dir_ / "data");
  EXPECT_EQ(flights, dir_ / "data" / "flights");
  fs::create_directories(flights);
  std::ofstream(flights / "notes.txt") << "mine";
  std::ofstream(flights / "flight-2025.rcrec") << "not a flight name";
  // A flight's name, but not a recording: never removed, never counted.
  std::vector<std::string> reports;
  const fs::file_time_type t0 = fs::file_time_type::clock::now() - std::chrono::hours(100);
  std::ofstream(flights / "flight-20200101-000000.rcrec") << "my own notes, oddly named";
  fs::last_write_time(flights / "flight-20200101-000000.rcrec", t0 - std::chrono::hours(1000));
  // Named by a clock that once ran a year ahead, but written first: the
  // oldest by what counts, the time written.
  const fs::path ahead =
      fly_into(flights, at_utc(1, 10, 0, 0) + std::chrono::days(365), t0, &reports);
  // 24 flights a minute apart, then three in one second (collisions).
  for (int i = 0; i < 24; ++i) {
    fly_into(flights, at_utc(1, 10, i, 0), t0 + std::chrono::minutes(i + 1), &reports);
  }
  for (int i = 0; i < 3; ++i) {
    fly_into(flights, at_utc(1, 11, 0, 0), t0 + std::chrono::minutes(30 + i), &reports);
  }
  EXPECT_TRUE(reports.empty());
  std::vector<fs::path> kept = list_flights(flights);
  ASSERT_EQ(kept.size(), 21u);  // 20 flights and the foreign file
  EXPECT_EQ(kept.front().filename(), "flight-20200101-000000.rcrec");
  kept.erase(kept.begin());
  EXPECT_FALSE(fs::exists(ahead));
  EXPECT_EQ(kept.front().filename(), "flight-20250301-100700.rcrec");  // 0..6 removed
  EXPECT_EQ(kept[16].filename(), "flight-20250301-102300.rcrec");
  EXPECT_EQ(kept[17].filename(), "flight-20250301-110000.rcrec");
  EXPECT_EQ(kept[18].filename(), "flight-20250301-110000-2.rcrec");
  EXPECT_EQ(kept[19].filename(), "flight-20250301-110000-3.rcrec");
  EXPECT_TRUE(fs::exists(flights / "notes.txt"));
  EXPECT_TRUE(fs::exists(flights / "flight-2025.rcrec"));
  EXPECT_EQ(read_recording(kept.front()).records.size(), 1u);

  // A flight in the air (its writer holds the file) is never removed, even
  // when 25 flights end after it began.
  std::string error;
  auto in_air = start_flight_recording(flights, make_header(), at_utc(2, 0, 0, 0), &error);
  ASSERT_TRUE(in_air) << error;
  ASSERT_TRUE(in_air->append(make_tick(0)));
  fs::last_write_time(in_air->path(), t0 - std::chrono::hours(1));  // the oldest of all
  for (int i = 0; i < 25; ++i) {
    fly_into(flights, at_utc(3, 10, i, 0), t0 + std::chrono::hours(1) + std::chrono::minutes(i),
             &reports);
  }
  EXPECT_TRUE(fs::exists(in_air->path()));
  EXPECT_TRUE(in_air->append(make_tick(1)));
  EXPECT_TRUE(in_air->close());
  EXPECT_EQ(read_recording(in_air->path()).records.size(), 2u);
  EXPECT_TRUE(reports.empty());

  // A flight that never flew leaves nothing.
  auto unflown = start_flight_recording(flights, make_header(), at_utc(4, 0, 0, 0), &error);
  ASSERT_TRUE(unflown) << error;
  const fs::path unflown_path = unflown->path();
  EXPECT_TRUE(fs::exists(unflown_path));
  EXPECT_TRUE(unflown->close());
  EXPECT_FALSE(fs::exists(unflown_path));
}

TEST_F(RecordingTest, FlightsFolderLinkedElsewhereLosesOnlyRecordings) {
  // The flights folder is a link planted to someone else's folder, full of
  // files that only look like flights by their names.
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);
  for (int i = 0; i < 30; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "flight-20240101-0000%02d.rcrec", i);
    std::ofstream(elsewhere / name) << "precious " << i;
  }
  fs::create_directories(dir_ / "data");
  const fs::path flights = flights_dir(dir_ / "data");
  fs::create_directory_symlink(elsewhere, flights);
  std::vector<std::string> reports;
  const fs::path flown =
      fly_into(flights, at_utc(5, 0, 0, 0), fs::file_time_type::clock::now(), &reports);
  for (const fs::directory_entry& e : fs::directory_iterator(elsewhere)) {
    if (e.path().filename() == flown.filename()) continue;
    std::ifstream in(e.path());
    std::string word;
    in >> word;
    EXPECT_EQ(word, "precious") << e.path();
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 31);
}

TEST_F(RecordingTest, FlightsFolderThatCannotBeMadeIsReported) {
  std::ofstream(dir_ / "file") << "x";
  std::string error;
  EXPECT_FALSE(
      start_flight_recording(dir_ / "file" / "flights", make_header(), at_utc(1, 0, 0, 0), &error));
  EXPECT_NE(error.find((dir_ / "file" / "flights").string()), std::string::npos) << error;
}

}  // namespace
}  // namespace rcheli
