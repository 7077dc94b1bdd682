// Fuzzes the recording reader over arbitrary files. Besides the sanitizers'
// checks: reading ends, every tick read is the last record read (change
// records before it are folded in) and in range, a clean end is at the
// file's end after whole records (and the end mark from 1.1 on), and a file
// read through a detection peek reads the same as one read whole.
#include <stdio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "record/recording_file.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

struct Result {
  bool header_ok = false;
  rcheli::RecordingReader::Status end = rcheli::RecordingReader::Status::kEnd;
  std::vector<rcheli::RecordedTick> records;
  std::uint64_t offset = 0;
};

Result read(const std::uint8_t* data, std::size_t size, std::size_t peek) {
  Result result;
  std::vector<std::uint8_t> copy(data, data + size);
  copy.push_back(0);  // fmemopen wants a buffer even for an empty file
  FILE* in = fmemopen(copy.data(), size, "rb");
  check(in != nullptr);
  std::vector<unsigned char> first(peek);
  check(fread(first.data(), 1, peek, in) == peek);
  rcheli::RecordingReader reader(in, "fuzz", first);
  result.header_ok = reader.read_header();
  if (result.header_ok) {
    check(rcheli::looks_like_recording(std::span(data, size)));
    rcheli::RecordedTick t;
    while ((result.end = reader.next(&t)) == rcheli::RecordingReader::Status::kTick) {
      check(t.tick + std::uint64_t{1} == reader.records_read());
      check(result.records.empty() || t.tick > result.records.back().tick);
      check(rcheli::tick_changes_error(t.changes).empty());
      for (std::int32_t c : t.frame.channel) check(c >= 0 && c <= 0xFFFF);
      check(t.frame.switches >= 0 && t.frame.switches <= 0xFF);
      check((t.flags & ~rcheli::kKnownTickFlags) == 0);
      result.records.push_back(t);
    }
    check(!reader.error().empty() || result.end == rcheli::RecordingReader::Status::kEnd);
    const std::uint64_t record_size = reader.header().record_size;
    const std::uint64_t body = reader.header().header_size + reader.records_read() * record_size;
    const std::uint64_t end_mark = reader.header().minor >= rcheli::kEndMarkMinor ? record_size : 0;
    if (result.end == rcheli::RecordingReader::Status::kEnd) check(body + end_mark == size);
    check(body <= size);
  } else {
    check(!reader.error().empty());
  }
  result.offset = reader.offset();
  fclose(in);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Result whole = read(data, size, 0);
  const Result peeked = read(data, size, size < 8 ? size : 8);
  check(whole.header_ok == peeked.header_ok && whole.end == peeked.end &&
        whole.records.size() == peeked.records.size() && whole.offset == peeked.offset);
  return 0;
}
