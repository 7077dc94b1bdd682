// One verdict on what a recording file held, for the programs that fly one
// headless (rcheli-fly, and rcheli-plot through rcheli-fly): the same file
// gives the same message and the same exit status. rcheli --replay reads
// with the same reader and refuses the same files, in a window's words.
//
//   status 0  read to its end, or cut inside a record after at least one
//             whole tick (what a crash or a power cut leaves; said)
//   status 1  damaged after some ticks (those before were used), or no
//             tick at all (a header alone)
//   status 2  refused: not readable, a header this program does not take,
//             or a file that begins almost like a recording (a damaged
//             one, never flown as a raw stream)
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "record/recording_file.h"

namespace rcheli {

// What a file's first bytes are: a recording, a recording whose first
// bytes are damaged, or anything else (a raw transmitter stream). The rule:
// of the magic's eight bytes, one or two differ; or the file is shorter
// than the magic and is its beginning. A stick-frame stream begins with the
// sync byte, which the magic never holds, and its counts would have to spell
// the magic's letters, which no transmitter sends.
enum class FirstBytes { kRecording, kDamagedRecording, kOther };
FirstBytes first_bytes_kind(std::span<const unsigned char> first_bytes);

struct RecordingVerdict {
  int status = 0;
  // Printable (record/printable.h), without the program's name; empty when
  // there is nothing to say.
  std::string message;
};

// A file whose first bytes are a damaged recording's: nothing is flown.
RecordingVerdict damaged_first_bytes(std::string_view name);

// The header was not taken (read_header() failed, or the mode is not one
// this program flies; `why` says so): nothing is used.
RecordingVerdict refused_recording(std::string_view why);

// The ticks were read until `last`, the status next() gave last (kTick when
// the caller stopped before the end), and used; `used` says how ("flown",
// "shown"). The reader's records_read() counts the ticks.
RecordingVerdict recording_end(const RecordingReader& reader, std::string_view name,
                               RecordingReader::Status last, std::string_view used);

}  // namespace rcheli
