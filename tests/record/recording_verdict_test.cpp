// The one verdict on a recording file: which first bytes are a damaged
// recording rather than a stream, and the status and message of each way
// reading ends.
#include "record/recording_verdict.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace rcheli {
namespace {

std::vector<unsigned char> magic() {
  return {std::begin(kRecordingMagic), std::end(kRecordingMagic)};
}

TEST(RecordingVerdict, FirstBytesNearTheMagicAreADamagedRecording) {
  struct Case {
    std::vector<unsigned char> bytes;
    FirstBytes kind;
  };
  std::vector<unsigned char> one = magic(), two = magic(), three = magic(), tail = magic();
  one[0] = 0x0D;  // a frame's sync byte in place of the first
  two[2] ^= 0x20, two[7] = 0;
  three[1] = three[3] = three[5] = 'x';
  tail.push_back(0x0D);  // what follows the magic does not count
  const Case cases[] = {
      {magic(), FirstBytes::kRecording},
      {tail, FirstBytes::kRecording},
      {one, FirstBytes::kDamagedRecording},
      {two, FirstBytes::kDamagedRecording},
      {three, FirstBytes::kOther},
      {{0x89, 'R', 'C'}, FirstBytes::kDamagedRecording},  // cut inside the magic
      {{0x89, 'R', 'X'}, FirstBytes::kOther},
      {{}, FirstBytes::kOther},
      {{0x0D, 0x02, 0x26, 0x01, 0xF4, 0x01, 0xC2, 0x02}, FirstBytes::kOther},  // a frame
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_bytes_kind(c.bytes), c.kind) << std::string(c.bytes.begin(), c.bytes.end());
  }
}

// How reading a recording of `ticks` ticks ends, its last `cut_by` bytes
// cut off and the byte at `damage_at` (when not 0) changed.
struct Ending {
  RecordingReader::Status last;
  std::uint64_t records;
  RecordingVerdict verdict;
};
Ending read_to_end(int ticks, std::size_t cut_by = 0, std::size_t damage_at = 0) {
  const std::string path =
      ::testing::TempDir() + "recording_verdict_test." + std::to_string(::getpid()) + ".rcrec";
  RecordingHeader header;
  header.set_dt(0.055);
  std::string error;
  auto writer = RecordingWriter::create(path, header, RecordingWriter::Create::kReplace, &error, {},
                                        RecordingWriter::Overflow::kWait);
  EXPECT_TRUE(writer) << error;
  for (int i = 0; i < ticks && writer; ++i) writer->append(RecordedTick{});
  EXPECT_TRUE(writer && writer->close());
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, f);
    bytes.assign(buffer, got);
    std::fclose(f);
  }
  if (damage_at != 0) bytes[damage_at] = static_cast<char>(bytes[damage_at] ^ 0x55);
  bytes.resize(bytes.size() - cut_by);
  std::FILE* in = fmemopen(bytes.data(), bytes.size(), "rb");
  RecordingReader reader(in, "f.rcrec");
  EXPECT_TRUE(reader.read_header()) << reader.error();
  RecordedTick tick;
  RecordingReader::Status last;
  int bound = ticks + 1;  // every loop in a test ends
  while ((last = reader.next(&tick)) == RecordingReader::Status::kTick && --bound > 0) {
  }
  Ending ending{last, reader.records_read(), recording_end(reader, "f.rcrec", last, "flown")};
  std::fclose(in);
  std::remove(path.c_str());
  return ending;
}

TEST(RecordingVerdict, EachEndingHasOneStatusAndMessage) {
  const Ending whole = read_to_end(3);
  EXPECT_EQ(whole.verdict.status, 0);
  EXPECT_EQ(whole.verdict.message, "");

  const Ending header_only = read_to_end(0);
  EXPECT_EQ(header_only.verdict.status, 1);
  EXPECT_EQ(header_only.verdict.message, "f.rcrec: a recording with no ticks, its header only");

  const Ending cut = read_to_end(3, 5);
  EXPECT_EQ(cut.last, RecordingReader::Status::kTruncated);
  EXPECT_EQ(cut.verdict.status, 0);
  EXPECT_NE(cut.verdict.message.find("cut short inside a record"), std::string::npos);
  EXPECT_TRUE(cut.verdict.message.ends_with("; flown up to there")) << cut.verdict.message;

  const Ending cut_first = read_to_end(1, kRecordingRecordSize + 5);  // the end mark too
  EXPECT_EQ(cut_first.verdict.status, 1);                             // not one tick to fly
  EXPECT_EQ(cut_first.verdict.message.find("flown up to there"), std::string::npos);

  // A flipped byte in the second record (header 28 + options + 4 bytes).
  const std::size_t header = kRecordingFixedHeader + 4;
  const Ending damaged = read_to_end(3, 0, header + kRecordingRecordSize + 6);
  EXPECT_EQ(damaged.last, RecordingReader::Status::kDamaged);
  EXPECT_EQ(damaged.records, 1u);
  EXPECT_EQ(damaged.verdict.status, 1);
  EXPECT_NE(damaged.verdict.message.find("damaged record"), std::string::npos);

  EXPECT_EQ(refused_recording("a: why").status, 2);
  EXPECT_EQ(damaged_first_bytes("a").status, 2);
}

TEST(RecordingVerdict, MessagesAreEscapedForTheTerminal) {
  EXPECT_EQ(refused_recording("f\x1b[2J: options word \"x=\x07\"").message,
            "f\\x1b[2J: options word \"x=\\x07\"");
  EXPECT_EQ(damaged_first_bytes("\x1b]0;T\x07").message.substr(0, 14), "\\x1b]0;T\\x07: ");
}

}  // namespace
}  // namespace rcheli
