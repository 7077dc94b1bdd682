/*
 * Turns the ways a flight file can open or end into an exit status and a message.
 * first_bytes_kind() sorts a file by its opening bytes alone; the functions after it build the
 * verdicts for a damaged start, a refused header and the end of the ticks. Text that comes with a
 * verdict goes through printable() with one size limit, file names and reader errors included.
 */
#include "record/recording_verdict.h"

#include <algorithm>
#include <cstddef>

#include "record/printable.h"

namespace rcheli {

namespace {

// Long enough for a full path and the reader's reason; still bounded.
constexpr std::size_t kMessageBytes = 8192;

RecordingVerdict verdict(int status, std::string_view message) {
  return {status, printable(message, kMessageBytes)};
}

}  // namespace

FirstBytes first_bytes_kind(std::span<const unsigned char> first_bytes) {
  const std::size_t n = std::min(first_bytes.size(), sizeof kRecordingMagic);
  if (n == 0) return FirstBytes::kOther;
  std::size_t differ = 0;
  for (std::size_t i = 0; i < n; ++i) differ += first_bytes[i] != kRecordingMagic[i] ? 1 : 0;
  // A full-length start may differ in up to two bytes; a shorter one must match in all it has.
  // Five matching bytes give kDamagedRecording, five with one wrong give kOther.
  if (n == sizeof kRecordingMagic) {
    return differ == 0   ? FirstBytes::kRecording
           : differ <= 2 ? FirstBytes::kDamagedRecording
                         : FirstBytes::kOther;
  }
  return differ == 0 ? FirstBytes::kDamagedRecording : FirstBytes::kOther;
}

RecordingVerdict damaged_first_bytes(std::string_view name) {
  return verdict(2, std::string(name) +
                        ": a damaged flight recording (its first bytes are almost a "
                        "recording's, which a transmitter stream never begins with); not flown");
}

RecordingVerdict refused_recording(std::string_view why) {
  return verdict(2, why);
}

RecordingVerdict recording_end(const RecordingReader& reader, std::string_view name,
                               RecordingReader::Status last, std::string_view used) {
  using Status = RecordingReader::Status;
  const bool any = reader.records_read() > 0;
  const std::string upto = any ? "; " + std::string(used) + " up to there" : "";
  switch (last) {
    case Status::kTick:
      return {};
    case Status::kEnd:
      if (any) return {};
      return verdict(1, std::string(name) + ": a recording with no ticks, its header only");
    case Status::kTruncated:
      return verdict(any ? 0 : 1, reader.error() + upto);
    case Status::kDamaged:
      return verdict(1, reader.error() + upto);
    case Status::kReadError:
      return verdict(2, reader.error() + upto);
  }
  // Reached only by a Status value that no case names, which is refused.
  return verdict(2, reader.error());
}

}  // namespace rcheli
