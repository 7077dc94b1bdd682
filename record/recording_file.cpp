/*
 * Writes and reads the binary flight recording: a header, then numbered records of one size, with
 * a CRC-32 closing the header and each record. Writing goes through RecordingTarget::open, make,
 * and then RecordingWriter, where append encodes into a buffer under mutex_ and the writer's own
 * thread swaps that buffer out and does the disk work. close adds the end mark, joins the thread
 * and closes the file. RecordingReader needs a successful read_header before next, which hands out
 * a tick together with the changes recorded ahead of it. read_recording does this for a whole
 * file.
 */
#include "record/recording_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iostream>
#include <system_error>
#include <utility>

#include "link/safe_files.h"
#include "sim/lesson.h"
#include "sim/wind.h"

namespace rcheli {

namespace {

// ---- little-endian fields ----

void put16(unsigned char* at, std::uint32_t v) {
  // Keeps only the low 16 bits, so callers check the range first. 0x1234 is stored as the bytes 34
  // 12.
  at[0] = static_cast<unsigned char>(v);
  at[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* at, std::uint32_t v) {
  put16(at, v & 0xFFFFu);
  put16(at + 2, v >> 16);
}
void put64(unsigned char* at, std::uint64_t v) {
  put32(at, static_cast<std::uint32_t>(v));
  put32(at + 4, static_cast<std::uint32_t>(v >> 32));
}
std::uint16_t get16(const unsigned char* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
std::uint32_t get32(const unsigned char* at) {
  // The cast comes before the shift: a uint16_t is promoted to int, and shifting 0x8000 left by 16
  // there would run into the sign bit.
  return get16(at) | (static_cast<std::uint32_t>(get16(at + 2)) << 16);
}
std::uint64_t get64(const unsigned char* at) {
  return get32(at) | (static_cast<std::uint64_t>(get32(at + 4)) << 32);
}

// Header field offsets (version 1.x; magic, major, minor and header size
// stay where they are in every version).
constexpr std::size_t kAtMajor = 8, kAtMinor = 10, kAtHeaderSize = 12, kAtDt = 16,
                      kAtRecordSize = 24, kAtTextLength = 26;
// Record field offsets.
constexpr std::size_t kAtTick = 0, kAtChannels = 4, kAtSwitches = 12, kAtFlags = 13, kAtAids = 14,
                      kAtReserved = 15, kAtRecordCheck = 16;
// A change record's fields (1.2): its value where a tick has its channels
// (a binary64's bits, or a whole number), what it changes in the reserved
// byte: 1 + the bit's index in kChange* (1 wind speed ... 4 lesson).
constexpr std::size_t kAtChangeValue = kAtChannels, kAtChangeKind = kAtReserved;
// The flags byte of a change record. next() asks for exactly this value in the format versions it
// knows.
constexpr std::uint8_t kChangeFlags = kTickChange | kTickPaused;

std::string number_text(double v) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// Built at compile time: entry n is what eight single-bit steps make of the byte n, so crc32 can
// take a whole byte per lookup. Entry 0 is 0, entry 1 is 0x77073096.
constexpr std::array<std::uint32_t, 256> make_crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = make_crc_table();

// The path as plain text; no quote marks are added.
std::string quoted(const std::filesystem::path& path) {
  return path.string();
}

bool key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
// Leaves out the space, which separates words, and "=", which separates key from value. Bytes of
// 0x80 and up fail too, whether char is signed or not.
bool value_char(char c) {
  return c > ' ' && c <= '~' && c != '=';
}

// Writes all of [data, data + size) to fd. 0, or the errno of the failure.
int write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked, on a pipe for instance, so the loop carries on from
    // where it stopped.
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress and no errno: reported as an I/O error, since going round again could loop for
    // ever.
    if (n == 0) return EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// The folder of `path`, opened to be synced: the file's directory entry
// survives a power cut once the folder is. -1 when it cannot be opened.
int open_parent(const std::filesystem::path& path) {
  // A bare file name has an empty parent path, and opening "" fails, so the current folder is
  // named.
  std::filesystem::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

// ---- format ----------------------------------------------------------------

double RecordingHeader::dt() const {
  return std::bit_cast<double>(dt_bits);
}
void RecordingHeader::set_dt(double seconds) {
  dt_bits = std::bit_cast<std::uint64_t>(seconds);
}

// The length is tested first, so an empty or very short input is simply no recording and nothing
// is read past its end.
bool looks_like_recording(std::span<const unsigned char> first_bytes) {
  return first_bytes.size() >= sizeof kRecordingMagic &&
         std::equal(std::begin(kRecordingMagic), std::end(kRecordingMagic), first_bytes.begin());
}

// The common CRC-32: "123456789" gives 0xCBF43926 and empty input gives 0. Starting from all ones
// makes leading zero bytes count.
std::uint32_t crc32(std::span<const unsigned char> bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = kCrcTable[(c ^ b) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Returns an empty string for valid text, and empty text is valid. The writer and the reader both
// call this, so what one accepts the other does too.
std::string options_text_error(std::string_view text) {
  if (text.size() > kMaxOptionsText) {
    return "options text longer than " + std::to_string(kMaxOptionsText) + " bytes";
  }
  std::vector<std::string_view> keys;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t space = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, space - at);
    const std::size_t eq = word.find('=');
    // Two spaces in a row give an empty word, which has no "=" and is refused here.
    if (eq == std::string_view::npos || eq == 0 || eq + 1 == word.size()) {
      return "options word \"" + std::string(word) + "\" is not key=value";
    }
    const std::string_view key = word.substr(0, eq), value = word.substr(eq + 1);
    // The word is split at its first "=", so "a=b=c" has the value "b=c" and fails on the second
    // sign.
    if (!std::all_of(key.begin(), key.end(), key_char) ||
        !std::all_of(value.begin(), value.end(), value_char)) {
      return "options word \"" + std::string(word) + "\" has a character not allowed";
    }
    // A repeated key would be ambiguous: find_option returns the first one and would hide the
    // second.
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
      return "option " + std::string(key) + " given twice";
    }
    keys.push_back(key);
    at = space + 1;
    // Needs its own test: after a final space `at` equals the size, and the loop would end without
    // seeing the empty last word.
    if (space + 1 == text.size()) return "options text ends with a space";
  }
  return {};
}

std::optional<std::string_view> find_option(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t space = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, space - at);
    // The "=" right after the key makes this a whole-key match: looking for "gyro" passes over
    // "gyro_gain=1".
    if (word.size() > key.size() && word.substr(0, key.size()) == key && word[key.size()] == '=') {
      return word.substr(key.size() + 1);
    }
    at = space + 1;
  }
  return std::nullopt;
}

// Looks only at values whose bit is set in `given`; the others may hold anything. Returns an empty
// string when all is well.
std::string tick_changes_error(const TickChanges& c) {
  if ((c.given & ~kAllChanges) != 0) return "a change of a kind this program does not know";
  // Written as "not inside" rather than "outside", because comparisons with NaN are false: this
  // form refuses NaN, the other would let it through. The direction below does the same.
  if ((c.given & kChangeWindSpeed) != 0 &&
      !(c.wind_speed >= 0.0 && c.wind_speed <= kMaxWindSpeed)) {
    return "a wind speed of " + number_text(c.wind_speed) + " ft/s, outside 0 to " +
           number_text(kMaxWindSpeed);
  }
  if ((c.given & kChangeWindFrom) != 0 && !(c.wind_from >= 0.0 && c.wind_from < 360.0)) {
    return "a wind direction of " + number_text(c.wind_from) + " deg, outside [0, 360)";
  }
  // apply_tick_changes casts this number to GustLevel, which has the values 0 to 3.
  if ((c.given & kChangeGusts) != 0 && c.gusts > 3) {
    return "a gust level of " + std::to_string(c.gusts) + ", not 0 to 3";
  }
  if ((c.given & kChangeLesson) != 0 && find_lesson(c.lesson) == nullptr) {
    return "lesson " + std::to_string(c.lesson) + ", which this program does not have";
  }
  return {};
}

// ---- writer ----------------------------------------------------------------

namespace {

// Names what is left once open() has dealt with regular files, FIFOs and character devices.
std::string what_it_is(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISBLK(st.st_mode)) return "a block device";
  return "not a file";
}

// Device and inode together identify a file whatever name or link led to it.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes O_NONBLOCK off again: the writer's thread may wait on a pipe.
void set_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Removes `path` only while it is still the file open as `fd`: a name
// taken over by someone else meanwhile is left alone.
void remove_if_still(const std::filesystem::path& path, int fd) {
  struct stat held {
  }, named{};
  // lstat does not follow a link, so a symlink now at the name is compared as itself, differs from
  // the held file, and stays.
  if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && same_file(held, named)) {
    ::unlink(path.c_str());
  }
}

}  // namespace

// Takes over `fd`, which is -1 when there is no file yet.
RecordingTarget::RecordingTarget(std::filesystem::path path, Kind kind, int fd)
    : path_(std::move(path)), kind_(kind), fd_(fd) {}

RecordingTarget::~RecordingTarget() {
  // Closing also gives up the lock taken in open(). RecordingWriter::close sets fd_ to -1 once it
  // closes the file itself.
  if (fd_ >= 0) ::close(fd_);
}

// Sorts by what stat finds: nothing there is noted as kMissing, a regular file is opened, locked
// and checked but not changed, a FIFO or character device becomes a stream, and the rest is
// refused. A refusal gives nullptr, a line in *error and a nonzero *open_errno.
std::unique_ptr<RecordingTarget> RecordingTarget::open(const std::filesystem::path& path,
                                                       Create mode, std::string* error,
                                                       int* open_errno) {
  int ignored_errno = 0;
  if (open_errno == nullptr) open_errno = &ignored_errno;
  *open_errno = 0;
  const auto refuse = [&](int errno_value, const std::string& why) {
    *open_errno = errno_value;
    *error = "cannot record to " + quoted(path) + ": " + why;
    return nullptr;
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // Saved at once, because the lstat below may overwrite errno.
    const int stat_errno = errno;
    if (stat_errno != ENOENT) return refuse(stat_errno, std::strerror(stat_errno));
    // stat follows links and lstat does not, so a name only lstat can find is a link with no
    // target.
    if (::lstat(path.c_str(), &st) == 0) {
      return refuse(ENOENT, "it is a link to a file that does not exist");
    }
    // Made when the writer starts, not before.
    return std::unique_ptr<RecordingTarget>(new RecordingTarget(path, Kind::kMissing, -1));
  }
  // kNew refuses whatever exists at the path, streams included, before anything is opened.
  if (mode == Create::kNew) return refuse(EEXIST, std::strerror(EEXIST));
  if (S_ISREG(st.st_mode)) {
    // Opened without O_TRUNC, so the old contents last until make(), and for reading too, because
    // the first bytes are checked below.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(errno, std::strerror(errno));
    // From here the target owns the descriptor, so each refusal below closes it and drops the
    // lock.
    auto target = std::unique_ptr<RecordingTarget>(new RecordingTarget(path, Kind::kFile, fd));
    struct stat held {};
    // The name may point elsewhere since the stat above, so the file actually opened is compared
    // with the one examined.
    if (::fstat(fd, &held) != 0 || !same_file(held, st) || !S_ISREG(held.st_mode)) {
      return refuse(EAGAIN, "it changed while it was opened");
    }
    // LOCK_NB makes this fail at once when another holder has the lock, instead of waiting for
    // that recording to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      return refuse(EBUSY, "another program is recording to it");
    }
    unsigned char first[sizeof kRecordingMagic];
    const ssize_t got = ::pread(fd, first, sizeof first, 0);
    if (got < 0) return refuse(errno, std::strerror(errno));
    // An empty file (got is 0) holds nothing to lose and is replaced in either mode; kReplaceAny
    // skips the look at the first bytes.
    if (mode != Create::kReplaceAny && got > 0 &&
        !looks_like_recording(std::span(first, static_cast<std::size_t>(got)))) {
      return refuse(EEXIST,
                    "it is not a flight recording, so it is not replaced (--force replaces it)");
    }
    return target;
  }
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
    // A FIFO without a reader is refused after a short wait, never hangs.
    const int fd = S_ISFIFO(st.st_mode)
                       ? open_fifo_for_writing(path)
                       : ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENXIO && S_ISFIFO(st.st_mode)) {
        return refuse(ENXIO, "it is a FIFO that nobody reads");
      }
      return refuse(errno, std::strerror(errno));
    }
    auto target = std::unique_ptr<RecordingTarget>(new RecordingTarget(path, Kind::kStream, fd));
    // Tested after the target has taken the descriptor, so a refused terminal is closed again.
    if (::isatty(fd)) return refuse(ENOTTY, "it is a terminal");
    set_blocking(fd);
    return target;
  }
  return refuse(EINVAL, "it is " + what_it_is(st));
}

// Does what open() put off: empties the held file or creates the missing one. Returns 0 or the
// errno, with *error set. A stream needs neither.
int RecordingTarget::make(std::string* error) {
  if (kind_ == Kind::kStream) return 0;
  if (kind_ == Kind::kFile) {
    // Locked since open(): replaced only now that the recording starts.
    if (::ftruncate(fd_, 0) != 0) {
      const int failure = errno;
      *error = "cannot write the recording " + quoted(path_) + ": " + std::strerror(failure);
      return failure;
    }
    return 0;
  }
  // No link followed: a name planted meanwhile is EEXIST, not a target.
  const int fd =
      ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int failure = errno;
    *error = "cannot create the recording " + quoted(path_) + ": " + std::strerror(failure);
    return failure;
  }
  ::flock(fd, LOCK_EX | LOCK_NB);  // a file just made: nobody else holds it
  // Once made, the file counts as a held regular file. created_ remembers that this target made
  // it, and only then may it be removed again.
  fd_ = fd;
  kind_ = Kind::kFile;
  created_ = true;
  return 0;
}

std::unique_ptr<RecordingWriter> RecordingWriter::create(const std::filesystem::path& path,
                                                         const RecordingHeader& header, Create mode,
                                                         std::string* error, Report report,
                                                         Overflow overflow) {
  std::unique_ptr<RecordingTarget> target = RecordingTarget::open(path, mode, error);
  if (!target) return nullptr;
  return create(std::move(target), header, error, std::move(report), overflow);
}

std::unique_ptr<RecordingWriter> RecordingWriter::create(std::unique_ptr<RecordingTarget> target,
                                                         const RecordingHeader& header,
                                                         std::string* error, Report report,
                                                         Overflow overflow, int* open_errno) {
  int ignored_errno = 0;
  if (open_errno == nullptr) open_errno = &ignored_errno;
  *open_errno = 0;
  const std::filesystem::path& path = target->path();
  const std::string bad_options = options_text_error(header.options);
  const double dt = header.dt();
  // The header is checked before make(), so bad options or a bad time step leave an existing file
  // with its contents.
  if (!bad_options.empty() || !std::isfinite(dt) || !(dt > 0.0)) {
    *error =
        "cannot record to " + quoted(path) + ": " +
        (bad_options.empty() ? std::string("the time step is not a positive number") : bad_options);
    return nullptr;
  }
  // About one second of model time, at least one tick and at most 1000.
  const double per_second = std::ceil(1.0 / dt);
  // A step of 0.25 s gives 4 ticks, 2 s gives ceil(0.5) = 1, and 0.0001 s would give 10000 and is
  // held to 1000. The clamp comes before the cast, so a huge quotient cannot overflow the integer.
  const auto sync_ticks = static_cast<std::uint32_t>(std::clamp(per_second, 1.0, 1000.0));

  *open_errno = target->make(error);
  if (*open_errno != 0) return nullptr;

  // Fixed fields, options text, then four bytes for the check. The check covers everything before
  // it, so it is computed last.
  std::vector<unsigned char> bytes(kRecordingFixedHeader + header.options.size() + 4);
  std::copy(std::begin(kRecordingMagic), std::end(kRecordingMagic), bytes.begin());
  put16(&bytes[kAtMajor], kRecordingMajor);
  put16(&bytes[kAtMinor], kRecordingMinor);
  put32(&bytes[kAtHeaderSize], static_cast<std::uint32_t>(bytes.size()));
  put64(&bytes[kAtDt], header.dt_bits);
  put16(&bytes[kAtRecordSize], kRecordingRecordSize);
  put16(&bytes[kAtTextLength], static_cast<std::uint32_t>(header.options.size()));
  std::copy(header.options.begin(), header.options.end(), bytes.begin() + kRecordingFixedHeader);
  put32(&bytes[bytes.size() - 4], crc32(std::span(bytes).first(bytes.size() - 4)));

  // Written here, before the thread exists, so no lock is needed and a failure goes straight back
  // to the caller instead of through `report`.
  if (const int failure = write_all(target->fd_, bytes.data(), bytes.size()); failure != 0) {
    *error = "cannot write the recording " + quoted(path) + ": " + std::strerror(failure);
    // A file without its header is no recording; only one made here goes.
    if (target->created_) remove_if_still(path, target->fd_);
    return nullptr;
  }
  if (!report) {
    report = [](const std::string& message) { std::cerr << "rcheli: " << message << "\n"; };
  }
  return std::unique_ptr<RecordingWriter>(
      new RecordingWriter(std::move(target), sync_ticks, std::move(report), overflow));
}

RecordingWriter::RecordingWriter(std::unique_ptr<RecordingTarget> target, std::uint32_t sync_ticks,
                                 Report report, Overflow overflow)
    : target_(std::move(target)),
      fd_(target_->fd_),
      stream_(target_->kind_ == RecordingTarget::Kind::kStream),
      folder_(target_->created_ ? open_parent(target_->path()) : -1),
      sync_ticks_(sync_ticks),
      report_(std::move(report)),
      overflow_(overflow) {
  // Both buffers get their full capacity now, so appending during the flight does not allocate.
  // The thread starts last, when the members it uses are set.
  buffer_.reserve(kBufferBytes);
  writing_.reserve(kBufferBytes);
  thread_ = std::thread([this] { write_loop(); });
}

RecordingWriter::~RecordingWriter() {
  // close() may be called twice: the second call only returns the result.
  close();
}

bool RecordingWriter::failed() const {
  return failed_.load(std::memory_order_acquire);
}

std::string RecordingWriter::error() const {
  const std::lock_guard lock(mutex_);
  return error_;
}

// Keeps the first failure and reports it once; later ones are dropped. It locks mutex_ itself, so
// a caller must not hold it. Waking drained_ frees a put() that waits for room.
void RecordingWriter::fail(const std::string& message) {
  {
    const std::lock_guard lock(mutex_);
    if (failed_) return;
    error_ = message;
    failed_ = true;
  }
  drained_.notify_all();
  report_(message);  // outside the lock: it may ask for error()
}

namespace {

// Channels keep only their low 16 bits and switches their low 8, so append() checks the ranges
// first. The check covers the 16 bytes before it.
void encode_record(std::uint32_t number, const RecordedTick& record, unsigned char* r) {
  const StickFrame& f = record.frame;
  put32(r + kAtTick, number);
  for (int i = 0; i < 4; ++i) {
    put16(r + kAtChannels + 2 * i, static_cast<std::uint32_t>(f.channel[i]));
  }
  r[kAtSwitches] = static_cast<unsigned char>(f.switches);
  r[kAtFlags] = record.flags;
  r[kAtAids] = record.aids;
  r[kAtReserved] = 0;
  put32(r + kAtRecordCheck, crc32(std::span<const unsigned char>(r, kAtRecordCheck)));
}

// The change record of `bit` (one kChange* bit) in `changes`.
void encode_change(std::uint32_t number, const TickChanges& changes, std::uint8_t bit,
                   unsigned char* r) {
  // Zeroed first, since the reader wants the switch and aids bytes of a change record to be 0.
  std::fill(r, r + kRecordingRecordSize, 0);
  put32(r + kAtTick, number);
  std::uint64_t value = 0;
  if (bit == kChangeWindSpeed) value = std::bit_cast<std::uint64_t>(changes.wind_speed);
  if (bit == kChangeWindFrom) value = std::bit_cast<std::uint64_t>(changes.wind_from);
  if (bit == kChangeGusts) value = changes.gusts;
  if (bit == kChangeLesson) value = changes.lesson;
  // The value takes the eight bytes that hold a tick's four 16-bit channels. Gust level 2 is
  // stored as the whole number 2, a wind speed as the bits of its double.
  put64(r + kAtChangeValue, value);
  r[kAtFlags] = kChangeFlags;
  // Counts the zeros below the set bit: 0b0100 has two, so the kind is 3, and decode_change turns
  // that back with 1 << 2. It needs exactly one bit set.
  r[kAtChangeKind] = static_cast<unsigned char>(1 + std::countr_zero(bit));
  put32(r + kAtRecordCheck, crc32(std::span<const unsigned char>(r, kAtRecordCheck)));
}

// Reads a change record's value into *changes; false when its kind is
// none this program knows or its value does not fit the kind.
bool decode_change(const unsigned char* r, TickChanges* changes, std::uint8_t* bit) {
  const int kind = r[kAtChangeKind];
  // Checked before the shift below, which would be by -1 for kind 0.
  if (kind < 1 || kind > 4) return false;
  *bit = static_cast<std::uint8_t>(1u << (kind - 1));
  const std::uint64_t value = get64(r + kAtChangeValue);
  if (*bit == kChangeWindSpeed) changes->wind_speed = std::bit_cast<double>(value);
  if (*bit == kChangeWindFrom) changes->wind_from = std::bit_cast<double>(value);
  if (*bit == kChangeGusts) {
    // Refused rather than cut to a byte: 258 would otherwise turn into gust level 2. The lesson
    // number gets the same test for 16 bits.
    if (value > 0xFF) return false;
    changes->gusts = static_cast<std::uint8_t>(value);
  }
  if (*bit == kChangeLesson) {
    if (value > 0xFFFF) return false;
    changes->lesson = static_cast<std::uint16_t>(value);
  }
  return true;
}

}  // namespace

// Puts the change records first and their tick after them, and each takes a number. With numbered_
// at 50 and two changes, the changes are 50 and 51, the tick is 52 and numbered_ ends at 53, while
// appended_ grows by one. A value the format cannot hold stops the recording for good.
bool RecordingWriter::append(const RecordedTick& record) {
  if (closed_ || failed()) return false;
  const StickFrame& f = record.frame;
  for (std::int32_t c : f.channel) {
    if (c < 0 || c > 0xFFFF) {
      fail("recording " + quoted(path()) + ": channel count " + std::to_string(c) +
           " out of range; recording stopped");
      return false;
    }
  }
  if (f.switches < 0 || f.switches > 0xFF) {
    fail("recording " + quoted(path()) + ": switch byte " + std::to_string(f.switches) +
         " out of range; recording stopped");
    return false;
  }
  if (const std::string bad = tick_changes_error(record.changes); !bad.empty()) {
    fail("recording " + quoted(path()) + ": " + bad + "; recording stopped");
    return false;
  }
  unsigned char r[kRecordingRecordSize];
  // Goes through the four change bits from the lowest up. These records do not ask for a sync; the
  // tick that follows may.
  for (int k = 0; k < 4; ++k) {
    const auto bit = static_cast<std::uint8_t>(1u << k);
    if ((record.changes.given & bit) == 0) continue;
    encode_change(static_cast<std::uint32_t>(numbered_), record.changes, bit, r);
    if (!put(r, false)) return false;
    ++numbered_;
  }
  encode_record(static_cast<std::uint32_t>(numbered_), record, r);
  // Counts ticks, not change records, so a sync falls due after about one second of model time
  // however many changes were made.
  const bool due = ++since_sync_ >= sync_ticks_;
  if (!put(r, due)) return false;
  // close() repeats this frame in the end mark.
  last_ = record;
  ++appended_;
  ++numbered_;
  if (due) since_sync_ = 0;
  return true;
}

// Copies one record into the shared buffer and wakes the writer thread when a sync is due. The
// disk is not touched here.
bool RecordingWriter::put(const unsigned char* r, bool due) {
  constexpr std::size_t size = kRecordingRecordSize;
  {
    std::unique_lock lock(mutex_);
    // A full buffer asks for an early write, whatever the sync count says. Whether to wait for it
    // depends on overflow_.
    if (buffer_.size() + size > kBufferBytes) {
      sync_due_ = true;
      wake_.notify_all();
      // The end mark always waits for room: the close waits for the disk anyway.
      if (overflow_ == Overflow::kWait || closed_) {
        // failed_ is part of the condition, so a writer that has failed cannot leave this thread
        // waiting.
        drained_.wait(lock, [this] { return buffer_.size() + size <= kBufferBytes || failed_; });
      }
      if (failed_) return false;
      if (buffer_.size() + size > kBufferBytes) {
        // fail() locks the same mutex, so the lock must be released first or this thread would
        // block itself.
        lock.unlock();
        fail("cannot write the recording " + quoted(path()) +
             ": the disk does not keep up; recording stopped");
        return false;
      }
    }
    buffer_.insert(buffer_.end(), r, r + size);  // within the reserved capacity
    if (due) sync_due_ = true;
  }
  if (due) wake_.notify_all();
  return true;
}

// Only asks the thread to write and sync now; it returns without waiting for the disk.
void RecordingWriter::flush() {
  if (closed_) return;
  {
    const std::lock_guard lock(mutex_);
    sync_due_ = true;
  }
  wake_.notify_all();
}

// The thread's life: sync the header, then in each pass swap the buffers under the lock and write
// with the lock released. Since the lock is not held during disk work, append() can go on filling
// the other buffer meanwhile.
void RecordingWriter::write_loop() {
  // The loop keeps swapping and clearing after a failure, so the buffer still empties and the
  // thread can still be joined.
  bool write_failed = false;  // nothing more is written after a failed write
  // The header, and for a new file its name in the folder, at once.
  if (!stream_) {
    if (::fdatasync(fd_) != 0) {
      write_failed = true;
      fail("cannot write the recording " + quoted(path()) + ": " + std::strerror(errno) +
           "; recording stopped");
    }
  }
  if (folder_ >= 0) {
    ::fsync(folder_);  // best effort: some file systems refuse a folder sync
    ::close(folder_);
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    // A second of real time at most, so slow motion or ticks that stop
    // leave no more than that unwritten.
    wake_.wait_for(lock, std::chrono::seconds(1), [this] { return sync_due_ || stopping_; });
    // Read under the same lock as the swap. close() sets stopping_ after putting the end mark, so
    // the pass that sees it also takes the last records.
    const bool last = stopping_;
    sync_due_ = false;
    std::swap(buffer_, writing_);  // both keep their reserved capacity
    lock.unlock();
    // buffer_ is now the emptied one, so a put() waiting for room can go on before the write
    // starts.
    drained_.notify_all();
    int failure = 0;
    // After an error that is not the disk's, what came before it still goes out.
    if (!write_failed && !writing_.empty()) {
      failure = write_all(fd_, writing_.data(), writing_.size());
      // A pipe or a device has nothing to sync.
      if (failure == 0 && !stream_ && ::fdatasync(fd_) != 0) failure = errno;
    }
    // Cleared whether or not the write worked: the next swap hands this buffer to put(), which
    // counts on its room.
    writing_.clear();
    if (failure != 0) {
      write_failed = true;
      fail("cannot write the recording " + quoted(path()) + ": " + std::strerror(failure) +
           "; recording stopped");
    }
    lock.lock();
    if (last) return;
  }
}

bool RecordingWriter::close() {
  if (closed_) return !failed();
  // Set first: append() refuses from here on, and put() waits for room whatever the overflow
  // choice.
  closed_ = true;
  // After a failure no end mark is written, so a reader can tell that the recording is incomplete.
  if (!failed()) {
    // The end mark: the next tick number, the last frame, paused.
    RecordedTick end = last_;
    end.flags = kTickEnd | kTickPaused;
    unsigned char r[kRecordingRecordSize];
    encode_record(static_cast<std::uint32_t>(numbered_), end, r);
    put(r, true);
  }
  {
    const std::lock_guard lock(mutex_);
    // Changed under the mutex, so the thread cannot miss it between testing its condition and
    // going to sleep.
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();  // the thread writes what is left first
  // Removes a file only when this writer made it, no tick was appended and the target asks for it.
  // It comes before the descriptor is closed, because remove_if_still compares against it.
  if (target_->remove_if_empty_ && target_->created_ && appended_ == 0) {
    remove_if_still(path(), fd_);  // under the lock still held
  }
  // The target gives up the descriptor so that its destructor does not close it again. Closing
  // here lets an error from close count as a failure.
  target_->fd_ = -1;
  if (::close(fd_) != 0 && !failed()) {
    fail("cannot write the recording " + quoted(path()) + ": " + std::strerror(errno));
  }
  return !failed();
}

// ---- reader ----------------------------------------------------------------

RecordingReader::RecordingReader(std::FILE* in, std::string name,
                                 std::span<const unsigned char> already_read)
    : in_(in), name_(std::move(name)), pending_(already_read.begin(), already_read.end()) {}

// Hands out the bytes the caller had already read before touching the stream, so a file whose
// start was examined elsewhere can still be read from its beginning. A short count means the input
// ended, or failed when read_failed_ is set.
std::size_t RecordingReader::read_bytes(unsigned char* to, std::size_t want) {
  std::size_t got = 0;
  while (got < want && pending_at_ < pending_.size()) to[got++] = pending_[pending_at_++];
  if (got < want) {
    got += std::fread(to + got, 1, want - got, in_);
    if (got < want && std::ferror(in_)) read_failed_ = true;
  }
  offset_ += got;
  return got;
}

// Reads the fixed fields, then the rest by the size they give, and checks the sum before using the
// time step, record size or options. header_ok_ is set only at the end, and next() refuses to run
// without it.
bool RecordingReader::read_header() {
  const auto refuse = [this](const std::string& why) {
    error_ = name_ + ": " + why;
    return false;
  };
  unsigned char bytes[kMaxRecordingHeader];
  std::size_t got = read_bytes(bytes, kRecordingFixedHeader);
  if (read_failed_) return refuse(std::string("cannot read: ") + std::strerror(errno));
  // Comes before the length test, so a short file of another kind is called no recording, while
  // one that starts right is called cut short.
  if (!looks_like_recording(std::span(bytes, got))) {
    return refuse("not a flight recording (its first bytes are not a recording's)");
  }
  if (got < kRecordingFixedHeader) return refuse("recording header cut short");
  header_.major = get16(bytes + kAtMajor);
  header_.minor = get16(bytes + kAtMinor);
  // Tested before the fields below are used, as their layout is only known for this major version.
  if (header_.major != kRecordingMajor) {
    return refuse("recording format version " + std::to_string(header_.major) + "." +
                  std::to_string(header_.minor) + "; this program reads version " +
                  std::to_string(kRecordingMajor) + ".x");
  }
  header_.header_size = get32(bytes + kAtHeaderSize);
  const std::size_t text_length = get16(bytes + kAtTextLength);
  const std::size_t least = kRecordingFixedHeader + text_length + 4;
  const bool newer = header_.minor > kRecordingMinor;
  // A newer minor version may have a longer header, so there only the lower and upper limits hold;
  // known versions must match exactly. The upper limit also keeps the read below inside `bytes`.
  if (header_.header_size < least || header_.header_size > kMaxRecordingHeader ||
      (!newer && header_.header_size != least)) {
    return refuse("damaged recording header (header size " + std::to_string(header_.header_size) +
                  " does not fit its options text of " + std::to_string(text_length) + " bytes)");
  }
  const std::size_t rest = header_.header_size - kRecordingFixedHeader;
  got = read_bytes(bytes + kRecordingFixedHeader, rest);
  if (read_failed_) return refuse(std::string("cannot read: ") + std::strerror(errno));
  if (got < rest) return refuse("recording header cut short");
  // The check sits in the last four bytes of the header as stored, so it also covers fields a
  // newer version added.
  const std::size_t checked = header_.header_size - 4;
  if (crc32(std::span(bytes, checked)) != get32(bytes + checked)) {
    return refuse("damaged recording header (check failed)");
  }
  header_.dt_bits = get64(bytes + kAtDt);
  header_.record_size = get16(bytes + kAtRecordSize);
  // Records of a newer minor version may be longer, with fields this reader skips, but must fit
  // the buffer in next().
  if (header_.record_size < kRecordingRecordSize || header_.record_size > kMaxRecordSize ||
      (!newer && header_.record_size != kRecordingRecordSize)) {
    return refuse("recording header gives a record size of " + std::to_string(header_.record_size) +
                  " bytes");
  }
  const double dt = header_.dt();
  if (!std::isfinite(dt) || !(dt > 0.0)) {
    return refuse("recording header gives a time step that is not a positive number");
  }
  header_.options.assign(reinterpret_cast<const char*>(bytes + kRecordingFixedHeader), text_length);
  const std::string bad = options_text_error(header_.options);
  if (!bad.empty()) return refuse("recording header: " + bad);
  header_ok_ = true;
  return true;
}

// Returns the next tick, or why there is none. Change records are gathered on the way and handed
// out with their tick. After the end or an error, later calls give the same answer again without
// reading on.
RecordingReader::Status RecordingReader::next(RecordedTick* record) {
  if (!header_ok_) {
    if (error_.empty()) error_ = name_ + ": the header has not been read";
    return Status::kDamaged;
  }
  if (ended_) return Status::kEnd;
  if (!error_.empty()) return read_failed_ ? Status::kReadError : last_;
  // What may appear depends on the file's minor version: older files have no end mark or change
  // records, and newer ones may set bits that must be tolerated.
  const bool marks_end = header_.minor >= kEndMarkMinor;
  const bool has_changes = header_.minor >= kChangeMinor;
  const bool newer = header_.minor > kRecordingMinor;
  TickChanges changes;
  // One record a pass: the change records before a tick (each kind once,
  // so at most four), then the tick.
  for (int pass = 0; pass <= 4; ++pass) {
    // Taken before the read, so a message names the byte where the record starts.
    const std::uint64_t at = offset_;
    const auto stop = [&](Status status, const std::string& why) {
      error_ = name_ + ": " + why + " (record " + std::to_string(records_) + " at byte " +
               std::to_string(at) + "); " + std::to_string(records_) + " records read";
      last_ = status;
      return status;
    };
    unsigned char bytes[kMaxRecordSize];
    const std::size_t size = header_.record_size;
    const std::size_t got = read_bytes(bytes, size);
    if (read_failed_)
      return stop(Status::kReadError, std::string("cannot read: ") + std::strerror(errno));
    // Ending between two records is normal only for versions without an end mark; with one, it
    // means the writer did not finish.
    if (got == 0) {
      if (marks_end) {
        return stop(Status::kTruncated, "cut short, the last second may be missing: no end mark");
      }
      ended_ = true;
      return Status::kEnd;
    }
    if (got < size) {
      return stop(Status::kTruncated, "recording cut short inside a record, " +
                                          std::to_string(got) + " of its " + std::to_string(size) +
                                          " bytes there");
    }
    // Counted from the end of the record rather than from a fixed offset, so longer records of a
    // newer version are checked as well.
    const std::size_t checked = size - 4;
    if (crc32(std::span<const unsigned char>(bytes, checked)) != get32(bytes + checked)) {
      return stop(Status::kDamaged, "damaged record (check failed)");
    }
    const std::uint32_t tick = get32(bytes + kAtTick);
    // records_ counts change records as well as ticks, like the writer's numbers. Both sides cut
    // the count to 32 bits, so they wrap together.
    if (tick != static_cast<std::uint32_t>(records_)) {
      return stop(Status::kDamaged,
                  "damaged record (tick number " + std::to_string(tick) + " out of sequence)");
    }
    const std::uint8_t flags = bytes[kAtFlags];
    if (has_changes && (flags & kTickChange) != 0) {
      std::uint8_t bit = 0;
      // Known versions must have exactly the flags and zeros encode_change writes. For a newer
      // version only the kind and the value are tested.
      if ((!newer && (flags != kChangeFlags || bytes[kAtSwitches] != 0 || bytes[kAtAids] != 0)) ||
          !decode_change(bytes, &changes, &bit)) {
        return stop(Status::kDamaged, "damaged change record (not a change this program knows)");
      }
      if ((changes.given & bit) != 0) {
        return stop(Status::kDamaged,
                    "damaged change record (the same change twice before a tick)");
      }
      changes.given |= bit;
      if (const std::string bad = tick_changes_error(changes); !bad.empty()) {
        return stop(Status::kDamaged, "damaged change record (" + bad + ")");
      }
      ++records_;
      continue;
    }
    const std::uint8_t aids = bytes[kAtAids];
    // In a file older than change records, kTickChange is not among the known bits, so a record
    // carrying it is refused here.
    std::uint8_t known = marks_end ? kKnownTickFlags | kTickEnd : kKnownTickFlags;
    if (has_changes) known |= kTickChange;
    if (!newer &&
        ((flags & ~known) != 0 || (aids & ~kKnownAidBits) != 0 || bytes[kAtReserved] != 0)) {
      return stop(Status::kDamaged, "damaged record (unknown flags set)");
    }
    if (marks_end && (flags & kTickEnd) != 0) {
      // Changes belong to the tick after them, and the end mark is not a tick.
      if (changes.given != 0) {
        return stop(Status::kDamaged, "damaged record (a change with no tick after it)");
      }
      unsigned char more = 0;
      // One more byte is asked for to prove that the recording stops here. Getting none may also
      // be a read error, which is told apart below.
      if (read_bytes(&more, 1) != 0) return stop(Status::kDamaged, "data after the end mark");
      if (read_failed_) {
        return stop(Status::kReadError, std::string("cannot read: ") + std::strerror(errno));
      }
      ended_ = true;
      return Status::kEnd;
    }
    record->tick = tick;
    for (int i = 0; i < 4; ++i) record->frame.channel[i] = get16(bytes + kAtChannels + 2 * i);
    record->frame.switches = bytes[kAtSwitches];
    // Unknown bits, possible only from a newer version, are masked off, so callers see just the
    // ones defined here.
    record->flags = flags & kKnownTickFlags;
    record->aids = aids & kKnownAidBits;
    record->changes = changes;
    ++records_;
    return Status::kTick;
  }
  // Unreachable: a fifth change record repeats a kind, which stops above.
  error_ = name_ + ": damaged change records";
  last_ = Status::kDamaged;
  return last_;
}

// Reads up to max_records ticks into memory. Ticks read before damage or a cut are kept, with
// `end` and `error` telling how it stopped.
RecordingContents read_recording(const std::filesystem::path& path, std::size_t max_records) {
  RecordingContents contents;
  std::string error;
  std::FILE* in = open_for_reading(path, &error);
  if (!in) {
    contents.end = RecordingReader::Status::kReadError;
    contents.error = "cannot read " + error;
    return contents;
  }
  RecordingReader reader(in, quoted(path));
  contents.header_ok = reader.read_header();
  if (!contents.header_ok) {
    // A header that fails for whatever reason ends as kDamaged; the error text tells a failed read
    // from bad contents.
    contents.end = RecordingReader::Status::kDamaged;
    contents.error = reader.error();
  } else {
    contents.header = reader.header();
    RecordedTick record;
    // The count is tested first, so nothing is read past the limit: with max_records 2 and a
    // longer file, `end` stays at kTick.
    while (contents.records.size() < max_records &&
           (contents.end = reader.next(&record)) == RecordingReader::Status::kTick) {
      contents.records.push_back(record);
    }
    contents.error = reader.error();
  }
  std::fclose(in);
  return contents;
}

}  // namespace rcheli
