// Flight recordings: what each tick flew (the frame, reset, pause, no
// signal), the model's time step and the mode's options, so that a flight
// can be flown again exactly. The byte layout is in docs/recording.md.
//
//   RecordingTarget  the file a recording will go to, checked and locked
//                    before anything is written to it.
//   RecordingWriter  creates a file, takes one RecordedTick a tick, and makes
//                    it durable about once a second on its own thread; a
//                    clean close ends it with an end mark.
//   RecordingReader  checks the header and streams the records back, up to
//                    the end mark, a cut or the first damaged tick.
// The flights folder, where free flights are kept, is record/flights_folder.h.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/stick_frame.h"

namespace rcheli {

// ---- format ----------------------------------------------------------------

// First bytes of every recording. The first is not the frame sync byte and
// none is 0x0D, so a raw stick-frame stream is never taken for a recording.
inline constexpr unsigned char kRecordingMagic[8] = {0x89, 'R', 'C', 'R', 'E', 'C', 0x0A, 0x1A};
inline constexpr std::uint16_t kRecordingMajor = 1;  // a reader refuses any other major
inline constexpr std::uint16_t kRecordingMinor = 2;  // newer minors are read as far as known
inline constexpr std::uint16_t kEndMarkMinor = 1;    // from 1.1 on a clean close writes an end mark
inline constexpr std::uint16_t kChangeMinor = 2;     // from 1.2 on change records (below)
inline constexpr std::size_t kRecordingFixedHeader = 28;  // bytes before the options text
inline constexpr std::size_t kRecordingRecordSize = 20;   // bytes per tick in version 1.0
inline constexpr std::size_t kMaxRecordingHeader = 4096;  // bytes, trailing check included
inline constexpr std::size_t kMaxRecordSize = 256;        // bytes, for newer minor versions
inline constexpr std::size_t kMaxOptionsText = 2048;      // bytes of key=value text

// Tick flags (a bit set).
inline constexpr std::uint8_t kTickReset = 0x01;     // the model was reset on this tick
inline constexpr std::uint8_t kTickPaused = 0x02;    // paused: the model was not stepped
inline constexpr std::uint8_t kTickNoSignal = 0x04;  // no frame for too long: not stepped
inline constexpr std::uint8_t kKnownTickFlags = kTickReset | kTickPaused | kTickNoSignal;
// The end mark (1.1): the record after the last tick, written by a clean
// close. It carries kTickPaused too, so that a 1.0 reader, which ignores
// the bit, flies it as one more tick that does not step.
inline constexpr std::uint8_t kTickEnd = 0x08;
// A change record (1.2): what the pilot changed in flight, one record per
// thing changed, written just before the tick that first flies with it.
// It carries kTickPaused too, so that an older reader flies it as a tick
// that does not step. The reader folds it into that tick's `changes`.
inline constexpr std::uint8_t kTickChange = 0x10;

// The training aids a free-flight tick flew with: the pilot can switch them
// in flight, so each tick carries them (a bit set; 0 in the exact mode).
inline constexpr std::uint8_t kAidsGiven = 0x80;        // set: the bits below say the aids
inline constexpr std::uint8_t kAidSelfLevel = 0x01;     // self-level on
inline constexpr std::uint8_t kAidAltitudeHold = 0x02;  // altitude help on
inline constexpr int kAidGyroShift = 2;                 // bits 2-3: gyro 0 off, 1 rate, 2 heading
inline constexpr std::uint8_t kKnownAidBits = kAidsGiven | kAidSelfLevel | kAidAltitudeHold | 0x0C;

// What was changed in flight before a tick (1.2): each thing at most once,
// with the value the tick flies. The meaning is record/mode_codec.h's.
inline constexpr std::uint8_t kChangeWindSpeed = 0x01;  // the 20-ft wind speed, ft/s
inline constexpr std::uint8_t kChangeWindFrom = 0x02;   // where it blows from, deg
inline constexpr std::uint8_t kChangeGusts = 0x04;      // the gust level
inline constexpr std::uint8_t kChangeLesson = 0x08;     // the lesson flown, from its start
inline constexpr std::uint8_t kAllChanges = 0x0F;

struct TickChanges {
  std::uint8_t given = 0;    // kChange* bits: what changed
  double wind_speed = 0.0;   // ft/s, 0 to kMaxWindSpeed (sim/wind.h)
  double wind_from = 0.0;    // deg, [0, 360)
  std::uint8_t gusts = 0;    // 0 off, 1 light, 2 moderate, 3 strong
  std::uint16_t lesson = 0;  // a lesson's number (sim/lesson.h)

  bool operator==(const TickChanges&) const = default;
};

// Empty when the changes are ones a recording may hold, else why not
// (a value out of its range, a lesson this program does not have).
std::string tick_changes_error(const TickChanges& changes);

// What one tick flew.
struct RecordedTick {
  std::uint32_t tick = 0;  // the record's number in file order; numbered by the writer
  StickFrame frame{};      // the frame flown: counts 0..65535, switch byte 0..255
  std::uint8_t flags = 0;  // kTick* bits
  std::uint8_t aids = 0;   // kAid* bits
  TickChanges changes{};   // changed in flight before this tick (1.2)
};

// What a recording says about the whole flight.
struct RecordingHeader {
  std::uint16_t major = kRecordingMajor;
  std::uint16_t minor = kRecordingMinor;
  std::uint64_t dt_bits = 0;  // the model's time step in s, IEEE 754 binary64 bits
  // Mode and options as space-separated key=value words, e.g.
  // "mode=free-flight holds=none"; new keys need no new version.
  std::string options;
  std::uint32_t record_size = kRecordingRecordSize;  // as read; the writer writes 1.0 records
  std::uint32_t header_size = 0;                     // bytes, as read

  double dt() const;
  void set_dt(double seconds);
};

// True when the bytes begin with the recording magic (rcheli-fly's choice
// between a recording and a raw byte stream; 8 bytes are enough).
bool looks_like_recording(std::span<const unsigned char> first_bytes);

// Empty when `text` is valid options text, else why not: at most
// kMaxOptionsText bytes of words "key=value" separated by single spaces;
// keys [a-z0-9_-]+, values printable ASCII without space or '=', each key once.
std::string options_text_error(std::string_view text);

// The value of `key` in valid options text, if present.
std::optional<std::string_view> find_option(std::string_view text, std::string_view key);

// CRC-32 (the IEEE/zlib polynomial, reflected, 0xFFFFFFFF in and out).
std::uint32_t crc32(std::span<const unsigned char> bytes);

// ---- writer ----------------------------------------------------------------

// The file a recording goes to, opened and checked before anything is
// written, so that a flight that never starts changes nothing:
//   - a missing file is made only when the writer starts (O_EXCL, no link
//     followed), and only a file made that way is ever removed;
//   - an existing regular file is locked (flock) from here to the writer's
//     close, so that two writers never splice their records, and must be a
//     recording or empty unless kReplaceAny; it is truncated only when the
//     writer starts;
//   - a FIFO (with a reader) or a character device other than a terminal
//     is written in place, never synced, truncated or removed;
//   - anything else (a folder, a terminal, a socket, a block device) is refused.
class RecordingTarget {
 public:
  enum class Create {
    kNew,         // a new file only
    kReplace,     // a new file, or replace a recording or an empty file
    kReplaceAny,  // also replace a regular file that is not a recording
  };

  // Null with *error naming the file and saying why; *open_errno is the
  // errno behind it (EEXIST: kNew found the name taken).
  static std::unique_ptr<RecordingTarget> open(const std::filesystem::path& path, Create mode,
                                               std::string* error, int* open_errno = nullptr);
  ~RecordingTarget();
  RecordingTarget(const RecordingTarget&) = delete;
  RecordingTarget& operator=(const RecordingTarget&) = delete;

  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_; }  // -1 while the file is missing
  // Removes the file at close when no tick was recorded (a flights-folder
  // flight that never flew).
  void remove_if_empty() { remove_if_empty_ = true; }

 private:
  friend class RecordingWriter;
  enum class Kind { kMissing, kFile, kStream };
  RecordingTarget(std::filesystem::path path, Kind kind, int fd);
  // The missing file made now, or the existing one taken over; 0, or the errno.
  int make(std::string* error);

  std::filesystem::path path_;
  Kind kind_;
  int fd_;                // -1 while missing
  bool created_ = false;  // this target made the file
  bool remove_if_empty_ = false;
};

// Writes a recording incrementally. The header is written when create()
// returns and synced with the first records; records are written and
// fdatasync'ed on a background thread
// about once a second (every ceil(1 s / dt) ticks, and at least once a
// second of real time while records wait), so a crash or power cut loses
// at most the last second and the tick never waits for the disk. append() never
// allocates and never throws; it waits for the disk only when the buffer
// (kBufferBytes, 3 minutes of live ticks) is full and the writer was made
// with Overflow::kWait, for fast-time tools. close() writes the end mark.
//
// The first failure (full disk, write error, a full buffer under
// Overflow::kStop) is reported once through the report function with the
// file name, and the recording stops there; the file keeps every tick
// before it, and the caller goes on flying. Processes that record under a
// file-size limit should ignore SIGXFSZ so that the limit shows as an error.
class RecordingWriter {
 public:
  using Create = RecordingTarget::Create;
  enum class Overflow { kStop, kWait };  // a full buffer stops recording, or waits
  using Report = std::function<void(const std::string& message)>;

  // Opens `path` (RecordingTarget::open) and writes the header (dt and
  // options from `header`; the version and sizes are the writer's). On
  // failure returns null and sets *error to a message naming the file.
  // `report` defaults to a line on stderr; it may be called from the
  // writer's thread.
  static std::unique_ptr<RecordingWriter> create(const std::filesystem::path& path,
                                                 const RecordingHeader& header, Create mode,
                                                 std::string* error, Report report = {},
                                                 Overflow overflow = Overflow::kStop);
  // The same on a target opened before; *open_errno as RecordingTarget::open.
  static std::unique_ptr<RecordingWriter> create(std::unique_ptr<RecordingTarget> target,
                                                 const RecordingHeader& header, std::string* error,
                                                 Report report = {},
                                                 Overflow overflow = Overflow::kStop,
                                                 int* open_errno = nullptr);
  ~RecordingWriter();  // close()
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;

  // Records one tick (the writer numbers it), its changes first as change
  // records. False once recording has stopped; a frame outside 0..65535 /
  // 0..255 or a change tick_changes_error refuses stops it as an error.
  bool append(const RecordedTick& tick);
  // Asks for everything appended so far to go to the disk now (e.g. on pause).
  void flush();
  // Writes the rest and the end mark, syncs and closes. True when every
  // tick is on disk. May be called from another thread than append()'s
  // only when append() is no longer called.
  bool close();

  bool failed() const;                                 // recording stopped by an error
  std::string error() const;                           // the message reported, empty if none
  std::uint64_t records() const { return appended_; }  // ticks, change records not counted
  const std::filesystem::path& path() const { return target_->path(); }
  bool to_stream() const { return stream_; }  // a FIFO or a device, written in place

  static constexpr std::size_t kBufferBytes = 64 * 1024;  // 3276 ticks, 3 min of live flight

 private:
  RecordingWriter(std::unique_ptr<RecordingTarget> target, std::uint32_t sync_ticks, Report report,
                  Overflow overflow);
  void fail(const std::string& message);
  void write_loop();
  // Puts one record's bytes in the buffer; false when recording stopped.
  bool put(const unsigned char* record, bool due);

  std::unique_ptr<RecordingTarget> target_;
  int fd_;
  bool stream_;  // a FIFO or a device: nothing to sync
  int folder_;   // the new file's folder, synced and closed by the thread; else -1
  const std::uint32_t sync_ticks_;  // ticks in about one second of model time
  const Report report_;
  const Overflow overflow_;
  // Caller's thread only.
  std::uint64_t appended_ = 0;    // ticks
  std::uint64_t numbered_ = 0;    // records in the file: ticks and changes
  std::uint32_t since_sync_ = 0;  // ticks appended since the last sync request
  RecordedTick last_{};           // the last tick appended, for the end mark
  bool closed_ = false;
  std::vector<unsigned char> writing_;  // writer thread only: the batch on its way

  mutable std::mutex mutex_;           // guards everything below
  std::condition_variable wake_;       // to the thread: a sync is due, or stop
  std::condition_variable drained_;    // to the caller: the buffer was taken
  std::vector<unsigned char> buffer_;  // appended, not yet taken by the thread
  bool sync_due_ = false;
  bool stopping_ = false;
  std::atomic<bool> failed_ = false;  // also read without the lock by append()
  std::string error_;
  std::thread thread_;  // last: it starts on the members above
};

// ---- reader ----------------------------------------------------------------

// Reads a recording as a stream: a bounded buffer, never the whole file.
class RecordingReader {
 public:
  enum class Status {
    kTick,  // *tick filled
    kEnd,   // the end mark, or (a 1.0 file, which has none) the file's end after a whole tick
    // The file ends inside a tick, or a file of 1.1 or later ends without
    // its end mark: a cut, a crash or a kill; the last second may be missing.
    kTruncated,
    kDamaged,    // a tick fails its check, its tick number or its flags; data after the end mark
    kReadError,  // the input could not be read
  };

  // Reads from `in` (not owned), named `name` in messages. `already_read`
  // are bytes taken from `in` before (a detection peek); they come first.
  RecordingReader(std::FILE* in, std::string name,
                  std::span<const unsigned char> already_read = {});

  // Reads and checks the header. False with error() telling why: not a
  // recording, a major version this program does not read, a damaged or
  // truncated header, invalid options.
  bool read_header();
  const RecordingHeader& header() const { return header_; }

  // The next tick, with the change records before it folded into its
  // `changes`; anything but kTick ends the flight, and error() then says
  // where (record index and byte offset) for a cut or damage.
  Status next(RecordedTick* tick);

  const std::string& error() const { return error_; }
  std::uint64_t records_read() const { return records_; }  // change records too
  std::uint64_t offset() const { return offset_; }         // bytes consumed from the file's start

 private:
  std::size_t read_bytes(unsigned char* to, std::size_t want);  // up to want bytes

  std::FILE* in_;
  std::string name_;
  std::vector<unsigned char> pending_;  // already_read bytes not yet consumed
  std::size_t pending_at_ = 0;
  bool read_failed_ = false;
  RecordingHeader header_;
  bool header_ok_ = false;
  std::uint64_t records_ = 0;
  std::uint64_t offset_ = 0;
  Status last_ = Status::kTick;  // how the last read ended
  bool ended_ = false;           // the end was read: the end mark, or a 1.0 file's end
  std::string error_;
};

// A whole recording read at once, for tests and small tools: the header,
// the records up to the first problem, and how reading ended.
struct RecordingContents {
  RecordingHeader header;
  std::vector<RecordedTick> records;
  RecordingReader::Status end = RecordingReader::Status::kEnd;
  std::string error;  // the header's or the last read's message
  bool header_ok = false;
};
RecordingContents read_recording(const std::filesystem::path& path,
                                 std::size_t max_records = 1 << 20);

}  // namespace rcheli
