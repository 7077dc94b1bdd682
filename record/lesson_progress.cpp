/*
 * Keeps each hover lesson's attempts, passes and best figures in a small text file, and prints
 * them as a list. load_progress checks and reads the file through parse_progress, record_attempt
 * merges one finished attempt into the result, and save_progress writes the whole text anew from
 * format_progress. ProgressFile carries the path and a writable flag between loading and saving: a
 * file that must be left alone loads as empty progress that save_progress refuses to write. Reader
 * and writer share the same limits and rounding, so a change to one has to be matched in the
 * other.
 */
#include "record/lesson_progress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "link/safe_files.h"
#include "link/user_dirs.h"
#include "record/printable.h"

namespace rcheli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// The limits below serve twice: the parser refuses larger figures, and record_attempt clamps to
// them, so that its own results can be read back.
constexpr std::uint32_t kMaxCount = 1'000'000'000;  // attempts or passes: more is damage
constexpr double kMaxSeconds = 1.0e7;               // s in one attempt (115 days)
constexpr double kMaxFeet = 1.0e6;                  // ft of mean distance
constexpr std::int64_t kLastTime = 253402300799;    // 9999-12-31T23:59:59Z, s
constexpr std::size_t kMaxLine = 1024;              // bytes in one line of the file
constexpr int kSetAsideNames = 10;                  // .damaged-TIME, then -2 .. -10

// To the 0.001 the file keeps, so that a value read back is the value written.
double thousandths(double value) {
  // For example 12.34567 becomes 12345.67, rounds to 12346 and gives 12.346.
  return std::round(value * 1000.0) / 1000.0;
}

std::string name_of(const fs::path& path) {
  return printable(path.string());
}

std::string errno_text(int error) {
  return std::strerror(error);
}

// ---- text ----------------------------------------------------------------

std::string decimal(double value, int digits) {
  // to_chars ignores the locale, so the point stays a point, as parse_decimal expects. A value too
  // long for the buffer gives "0".
  char buffer[64];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
  return ec == std::errc{} ? std::string(buffer, end) : std::string("0");
}

// `seconds` since 1970 in UTC, through `format` with the year, month, day,
// hour, minute and second in that order (e.g. "%04d-%02d-%02d").
std::string utc_text(std::int64_t seconds, const char* format) {
  // The time is split into whole days and the rest: 90061 s is day 1 plus 01:01:01, so
  // 1970-01-02T01:01:01Z. A format that uses only the date leaves the last three arguments unread.
  const std::chrono::sys_seconds at{std::chrono::seconds(seconds)};
  const auto day = std::chrono::floor<std::chrono::days>(at);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{at - day};
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, int(date.year()), int(unsigned(date.month())),
                int(unsigned(date.day())), int(clock.hours().count()), int(clock.minutes().count()),
                int(clock.seconds().count()));
  return buffer;
}
constexpr char kFileTime[] = "%04d-%02d-%02dT%02d:%02d:%02dZ";  // in the file
constexpr char kDate[] = "%04d-%02d-%02d";                      // in the list
constexpr char kStamp[] = "%04d%02d%02d-%02d%02d%02d";          // a set-aside file's name

std::int64_t clamped_seconds(Clock::time_point when) {
  const auto s = std::chrono::floor<std::chrono::seconds>(when).time_since_epoch().count();
  // Staying between 1970 and the end of 9999 keeps the year at four digits, which parse_utc relies
  // on.
  return std::clamp<std::int64_t>(s, 0, kLastTime);
}

bool all_digits(std::string_view s) {
  // Empty text is refused, and so is a minus sign, which from_chars would accept for a signed
  // type.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

template <typename Int>
bool parse_int(std::string_view s, Int* value) {
  // The length test is only a first bound; from_chars still reports a value too large for Int,
  // such as 4294967296 for 32 bits.
  if (!all_digits(s) || s.size() > 12) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
  return ec == std::errc{} && end == s.data() + s.size();
}

// Digits, optionally a point and more digits: no sign, exponent or "inf".
bool parse_decimal(std::string_view s, double max, double* value) {
  const std::size_t point = s.find('.');
  const std::string_view whole = s.substr(0, point);
  // Digits are needed on both sides of a point: ".5" fails here and "12." at the next test.
  // "1.2.3" fails there too, because "2.3" is not all digits.
  if (!all_digits(whole) || whole.size() > 12) return false;
  if (point != std::string_view::npos && !all_digits(s.substr(point + 1))) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *value);
  return ec == std::errc{} && end == s.data() + s.size() && *value <= max;
}

bool parse_two(std::string_view s, std::size_t at, unsigned* value) {
  // substr throws if `at` lies past the end, so parse_utc checks the length of 20 before calling
  // this.
  return parse_int(s.substr(at, 2), value);
}

bool parse_utc(std::string_view s, std::int64_t* seconds) {
  // 2026-05-01T12:00:00Z
  if (s.size() != 20 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
      s[16] != ':' || s[19] != 'Z') {
    return false;
  }
  int year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!parse_int(s.substr(0, 4), &year) || !parse_two(s, 5, &month) || !parse_two(s, 8, &day) ||
      !parse_two(s, 11, &hour) || !parse_two(s, 14, &minute) || !parse_two(s, 17, &second)) {
    return false;
  }
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                         std::chrono::day(day)};
  // ok() refuses days that do not exist, such as 30 February. A leap second written as :60 is
  // refused as well.
  if (year < 1970 || !date.ok() || hour > 23 || minute > 59 || second > 59) return false;
  const auto at = std::chrono::sys_days(date) + std::chrono::hours(hour) +
                  std::chrono::minutes(minute) + std::chrono::seconds(second);
  *seconds = at.time_since_epoch().count();
  return true;
}

// load_progress acts on these: foreign and damaged files are renamed out of the way, while a newer
// one stays untouched so that the newer program can still read it.
enum class Parsed { ok, foreign, newer, damaged };

// `words` split on runs of spaces.
std::vector<std::string_view> split_words(std::string_view line) {
  // The words are views into `line`, so they last only as long as the text behind it.
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t begin = line.find_first_not_of(' ', at);
    if (begin == std::string_view::npos) break;
    // find gives npos for the last word, which min turns into the end of the line.
    const std::size_t end = std::min(line.find(' ', begin), line.size());
    words.push_back(line.substr(begin, end - begin));
    at = end;
  }
  return words;
}

// One "lesson N key=value ..." line into *record; false with *why.
bool parse_lesson_line(const std::vector<std::string_view>& words, LessonRecord* record,
                       std::string* why) {
  // `record` is filled in as the line is read, so after a false return it may hold part of the
  // line and must be dropped.
  if (words.size() < 2 || !parse_int(words[1], &record->lesson) || record->lesson < 1 ||
      record->lesson > kMaxProgressLesson) {
    *why = "no lesson number from 1 to " + std::to_string(kMaxProgressLesson);
    return false;
  }
  bool attempts = false, passes = false, longest = false, inside = false;
  for (std::size_t i = 2; i < words.size(); ++i) {
    const std::string_view word = words[i];
    const std::size_t eq = word.find('=');
    const std::string_view key = word.substr(0, eq);
    // A word without "=" is all key and gets an empty value, which the number and time parsers
    // refuse.
    const std::string_view value = eq == std::string_view::npos ? "" : word.substr(eq + 1);
    // The four required keys have no empty state in the record, so flags remember them; the two
    // optional ones use has_value() instead.
    bool* seen = nullptr;
    bool good = false;
    bool other_seen = false;  // first-pass and distance are optional
    if (key == "attempts") {
      seen = &attempts;
      good = parse_int(value, &record->attempts) && record->attempts <= kMaxCount;
    } else if (key == "passes") {
      seen = &passes;
      good = parse_int(value, &record->passes) && record->passes <= kMaxCount;
    } else if (key == "longest") {
      seen = &longest;
      good = parse_decimal(value, kMaxSeconds, &record->longest);
    } else if (key == "inside") {
      seen = &inside;
      good = parse_decimal(value, kMaxSeconds, &record->inside);
    } else if (key == "first-pass") {
      // Has to be read before first_pass is set below, or the first mention would already look
      // like a repeat.
      other_seen = record->first_pass.has_value();
      std::int64_t at = 0;
      good = parse_utc(value, &at) && at <= kLastTime;
      record->first_pass = at;
    } else if (key == "distance") {
      other_seen = record->distance.has_value();
      double feet = 0.0;
      good = parse_decimal(value, kMaxFeet, &feet);
      record->distance = feet;
    } else {
      *why = "unknown word \"" + printable(word, 64) + "\"";
      return false;
    }
    // Repeats are reported before bad values, so a second "passes=x" is called given twice.
    if ((seen != nullptr && *seen) || other_seen) {
      *why = printable(key, 64) + " given twice";
      return false;
    }
    if (seen != nullptr) *seen = true;
    if (!good) {
      *why = "\"" + printable(word, 64) + "\" is out of range or not a number";
      return false;
    }
  }
  if (!attempts || !passes || !longest || !inside) {
    *why = "attempts, passes, longest and inside are each needed";
    return false;
  }
  // A first-pass date and a distance must both be there when passes is above 0, and both be absent
  // when it is 0. The longest unbroken stretch also cannot exceed the total time inside.
  const bool passed = record->passes > 0;
  if (record->passes > record->attempts || record->longest > record->inside ||
      passed != record->first_pass.has_value() || passed != record->distance.has_value()) {
    *why = "the figures do not agree with each other";
    return false;
  }
  return true;
}

// The file's text into *progress. Anything but ok sets *why.
Parsed parse_progress(std::string_view text, LessonProgress* progress, std::string* why) {
  if (text.empty()) {
    *why = "is empty";
    return Parsed::damaged;
  }
  const std::string_view magic = kProgressMagic;
  // The newline is part of the comparison, so a first line that merely starts with the magic is
  // foreign.
  if (text.substr(0, magic.size() + 1) != std::string(magic) + "\n") {
    *why = "is not a file of lesson progress (it begins \"" +
           printable(text.substr(0, text.find('\n')), 40) + "\")";
    return Parsed::foreign;
  }
  std::size_t at = magic.size() + 1;
  int number = 0;
  for (int line_number = 2;; ++line_number) {
    const std::size_t end = text.find('\n', at);
    const std::string_view line =
        text.substr(at, end == std::string_view::npos ? text.npos : end - at);
    const std::string where = "line " + std::to_string(line_number) + ": ";
    // Every line needs its newline, "end" included, so a file cut off at any point after the magic
    // line is noticed. Text that stops right after a lesson line arrives here with an empty rest.
    if (end == std::string_view::npos) {
      *why = "is cut short (" + where + "no end)";
      return Parsed::damaged;
    }
    at = end + 1;
    // Only printable ASCII passes: a tab, a carriage return or a byte above 126 counts as damage.
    if (line.size() > kMaxLine ||
        std::any_of(line.begin(), line.end(), [](char c) { return c < ' ' || c > '~'; })) {
      *why = "is damaged (" + where + "\"" + printable(line, 40) + "\")";
      return Parsed::damaged;
    }
    const std::vector<std::string_view> words = split_words(line);
    if (line_number == 2) {
      if (words.size() != 2 || words[0] != "version" || !parse_int(words[1], &number) ||
          number < 1) {
        *why = "is damaged (" + where + "no version in \"" + printable(line, 40) + "\")";
        return Parsed::damaged;
      }
      // Decided before a third line is read, so that unknown words in a newer format are not
      // mistaken for damage.
      if (number > kProgressVersion) {
        *why = "is from a newer rcheli (version " + std::to_string(number) + "; this one reads " +
               std::to_string(kProgressVersion) + ")";
        return Parsed::newer;
      }
      continue;
    }
    // Blank lines and comments are skipped, and split_words never yields an empty word, so front()
    // is valid.
    if (words.empty() || words[0].front() == '#') continue;
    if (words.size() == 1 && words[0] == "end") {
      // `at` is already past the newline of "end", so it must equal the size of the text; even one
      // blank line after it is damage.
      if (at != text.size()) {
        *why = "is damaged (text after the end, line " + std::to_string(line_number + 1) + ")";
        return Parsed::damaged;
      }
      // The lines may come in any order, but record_attempt finds its place by binary search and
      // needs them sorted by number.
      std::sort(progress->lessons.begin(), progress->lessons.end(),
                [](const LessonRecord& a, const LessonRecord& b) { return a.lesson < b.lesson; });
      return Parsed::ok;
    }
    std::string problem;
    // A fresh record for each line, so no figure carries over. parse_lesson_line sets `problem`
    // when it fails; the search for a repeated number runs only when it succeeds.
    LessonRecord record;
    if (words[0] != "lesson") {
      problem = "\"" + printable(line, 40) + "\" is no lesson";
    } else if (parse_lesson_line(words, &record, &problem) && progress->find(record.lesson)) {
      problem = "lesson " + std::to_string(record.lesson) + " given twice";
    }
    if (!problem.empty()) {
      *why = "is damaged (" + where + problem + ")";
      return Parsed::damaged;
    }
    progress->lessons.push_back(record);
  }
}

// ---- files ---------------------------------------------------------------

std::string file_kind(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Empty when `st` is a regular file of this user's, else what it is.
std::string not_ours(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return "is " + file_kind(st.st_mode);
  // The effective user is the one whose rights apply when the file is opened or replaced.
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  return {};
}

// Up to kMaxProgressBytes + 1 bytes of `fd`: one more tells a file too big.
int read_bounded(int fd, std::string* text) {
  // Returns 0 or an errno value. A result longer than kMaxProgressBytes means that the file is too
  // big, and load_progress tests for that.
  text->resize(kMaxProgressBytes + 1);
  std::size_t have = 0;
  while (have < text->size()) {
    const ssize_t n = ::read(fd, text->data() + have, text->size() - have);
    if (n < 0) {
      // A signal interrupted the read before it got data, so it is tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  text->resize(have);
  return 0;
}

// The rename that sets a damaged file aside survives a power cut once the
// folder is synced.
void sync_folder(const fs::path& path) {
  fs::path dir = path.parent_path();
  // A bare file name has no parent path; its folder is the current one.
  if (dir.empty()) dir = ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: some file systems refuse a folder sync
  ::close(fd);
}

// Renames the file read (`read` its fstat) out of the way. Its new name, or
// empty with *error.
fs::path set_aside(const fs::path& path, const struct stat& read, Clock::time_point now,
                   std::string* error) {
  struct stat st {};
  // The name must still lead to the file that was read, by device and inode, or a good file put
  // there meanwhile would be renamed away.
  if (::lstat(path.c_str(), &st) != 0 || st.st_dev != read.st_dev || st.st_ino != read.st_ino) {
    *error = "it changed while it was read";
    return {};
  }
  const std::string base = path.string() + ".damaged-" + utc_text(clamped_seconds(now), kStamp);
  // The first name has no number, so a file set aside in the same second as another gets "-2", and
  // so on up to "-10".
  for (int i = 1; i <= kSetAsideNames; ++i) {
    const fs::path to = i == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(i));
    struct stat there {};
    // lstat succeeds for a link that leads nowhere too, so such a name counts as taken. Without
    // this look, rename would silently replace an earlier set-aside file.
    if (::lstat(to.c_str(), &there) == 0) continue;
    if (errno != ENOENT) break;
    if (std::rename(path.c_str(), to.c_str()) != 0) {
      *error = errno_text(errno);
      return {};
    }
    sync_folder(path);
    return to;
  }
  *error = "no free name beside it";
  return {};
}

}  // namespace

const LessonRecord* LessonProgress::find(int lesson) const {
  // A plain scan, as parse_progress calls this before the lessons are sorted. The pointer returned
  // becomes invalid once a lesson is inserted.
  const auto it = std::find_if(lessons.begin(), lessons.end(),
                               [lesson](const LessonRecord& r) { return r.lesson == lesson; });
  return it == lessons.end() ? nullptr : &*it;
}

bool record_attempt(LessonProgress* progress, const Lesson& lesson, const LessonScore& score,
                    double dt, Clock::time_point when) {
  // An attempt without ticks leaves the progress unchanged, and so does a dt that is not a
  // positive finite number. Lesson numbers are held to the range the parser accepts.
  if (score.ticks == 0 || !std::isfinite(dt) || !(dt > 0.0) || lesson.number < 1 ||
      lesson.number > kMaxProgressLesson) {
    return false;
  }
  // The result is either the lesson's record or the place where a new one belongs, so inserting
  // there keeps the order.
  auto it = std::lower_bound(progress->lessons.begin(), progress->lessons.end(), lesson.number,
                             [](const LessonRecord& r, int number) { return r.lesson < number; });
  if (it == progress->lessons.end() || it->lesson != lesson.number) {
    LessonRecord fresh;
    fresh.lesson = lesson.number;
    it = progress->lessons.insert(it, fresh);
  }
  LessonRecord& r = *it;
  // 1234 ticks of 0.01 s give 12.34 s. Rounding comes before comparing, so a best time read back
  // from the file compares equal to the same time flown again.
  const auto seconds = [dt](std::uint64_t ticks) {
    return std::min(thousandths(static_cast<double>(ticks) * dt), kMaxSeconds);
  };
  // The sum cannot wrap, because attempts is at most 1'000'000'000, well inside 32 bits.
  r.attempts = std::min(r.attempts + 1, kMaxCount);
  // The two maxima are independent and may come from different attempts.
  r.longest = std::max(r.longest, seconds(score.longest_ticks));
  r.inside = std::max(r.inside, seconds(score.inside_ticks));
  if (score.result == LessonResult::passed) {
    // Bounded by attempts, which was raised just above, so passes stay within attempts even once
    // the attempts have reached their limit.
    r.passes = std::min(r.passes + 1, r.attempts);
    // Later passes keep the first date, while the distance below moves to the smallest mean of the
    // passed attempts.
    if (!r.first_pass) r.first_pass = clamped_seconds(when);
    const double mean = std::min(thousandths(score.mean_distance()), kMaxFeet);
    r.distance = r.distance ? std::min(*r.distance, mean) : mean;
  }
  return true;
}

fs::path progress_path(const fs::path& data_dir) {
  return data_dir / kProgressFileName;
}

std::string format_progress(const LessonProgress& progress) {
  std::string text = std::string(kProgressMagic) + "\nversion " + std::to_string(kProgressVersion) +
                     "\n# lesson N attempts= passes= first-pass=(UTC) longest=(s) inside=(s) "
                     "distance=(ft)\n";
  // A line looks like "lesson 3 attempts=5 passes=2 first-pass=2026-05-01T12:00:00Z longest=12.340
  // inside=20.500 distance=3.250". The two optional words are left out until the lesson is passed,
  // which the parser insists on.
  for (const LessonRecord& r : progress.lessons) {
    text += "lesson " + std::to_string(r.lesson) + " attempts=" + std::to_string(r.attempts) +
            " passes=" + std::to_string(r.passes);
    if (r.first_pass) text += " first-pass=" + utc_text(*r.first_pass, kFileTime);
    text += " longest=" + decimal(r.longest, 3) + " inside=" + decimal(r.inside, 3);
    if (r.distance) text += " distance=" + decimal(*r.distance, 3);
    text += "\n";
  }
  // The closing "end" lets the parser tell a whole file from a cut one.
  return text + "end\n";
}

ProgressFile load_progress(const fs::path& path, std::string* problem, Clock::time_point now) {
  // Starts out empty and writable, which is also the answer for a file that does not exist yet;
  // `problem` then stays empty.
  ProgressFile file{path, {}, true};
  problem->clear();
  const std::string name = "the lesson progress " + name_of(path);
  // The progress is cleared because the parser may have filled in some lessons before it stopped.
  const auto leave_alone = [&](const std::string& why) {
    *problem = name + " " + why + ": left alone, progress is not saved";
    file.progress = {};
    file.writable = false;
    return file;
  };
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return file;
    return leave_alone("cannot be looked at (" + errno_text(errno) + ")");
  }
  // A link, a device or another user's file is never renamed, only left alone.
  if (std::string why = not_ours(st); !why.empty()) return leave_alone(why);
  // No FIFO or device is opened for long, and no link followed, should one
  // replace the file after the look above.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return leave_alone("cannot be opened (" + errno_text(errno) + ")");
  std::string why;
  std::string text;
  int failure = 0;
  // Looks again at what was actually opened, since the name may have changed hands after lstat.
  // From here on `st` describes that file, and set_aside compares against it.
  if (::fstat(fd, &st) != 0) {
    why = "cannot be looked at (" + errno_text(errno) + ")";
  } else if (why = not_ours(st); why.empty()) {
    failure = read_bounded(fd, &text);
    if (failure != 0) why = "cannot be read (" + errno_text(failure) + ")";
  }
  ::close(fd);
  if (!why.empty()) return leave_alone(why);

  // Preset to damaged, so text over the size limit is set aside without being parsed.
  Parsed parsed = Parsed::damaged;
  if (text.size() > kMaxProgressBytes) {
    why = "is larger than " + std::to_string(kMaxProgressBytes / 1024) + " KiB";
  } else {
    parsed = parse_progress(text, &file.progress, &why);
  }
  if (parsed == Parsed::ok) return file;
  if (parsed == Parsed::newer) return leave_alone(why);
  std::string error;
  // If the file cannot be moved away it is left alone, so the next save does not overwrite it.
  const fs::path aside = set_aside(path, st, now, &error);
  if (aside.empty()) return leave_alone(why + " and cannot be set aside (" + error + ")");
  *problem = name + " " + why + ": set aside as " + name_of(aside) + ", progress starts afresh";
  // The file stays writable: its old name is free now, and the next save creates a new file there.
  file.progress = {};
  return file;
}

bool save_progress(const ProgressFile& file, std::string* error) {
  const fs::path& path = file.path;
  const std::string name = name_of(path);
  const auto fail = [&](const std::string& why) {
    *error = "cannot save the lesson progress to " + name + ": " + why;
    return false;
  };
  // Enforces the decision of load_progress, without which an empty progress could replace a file
  // that was to be left alone.
  if (!file.writable) return fail("the file there is left alone");
  const std::string text = format_progress(file.progress);
  if (path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail(printable(path.parent_path().string()) + ": " + ec.message());
  }
  // Replaced only when a regular file of ours, or absent.
  struct stat st {};
  // A missing file is fine, as on a first save; any other failed look stops the save.
  if (::lstat(path.c_str(), &st) == 0) {
    if (std::string why = not_ours(st); !why.empty()) return fail("it " + why);
  } else if (errno != ENOENT) {
    return fail(errno_text(errno));
  }
  std::string why;
  const bool saved = replace_regular_file(
      path,
      [&text](std::FILE* out) {
        // A short write returns false, which tells replace_regular_file that the content is
        // incomplete.
        return std::fwrite(text.data(), 1, text.size(), out) == text.size();
      },
      &why);
  if (!saved) {
    // The reason without the path, which the line names already.
    const std::string prefix = path.string() + ": ";
    return fail(why.starts_with(prefix) ? why.substr(prefix.size()) : why);
  }
  return true;
}

namespace {

// The sticks in `set`, as a pilot names them.
std::string sticks_text(Channels set) {
  // Bits are tested one by one below; an empty set gives empty text, so the list handles a lesson
  // without an instructor itself.
  if (set == kAllChannels) return "all four sticks";
  std::string text;
  const auto add = [&text](const char* name) {
    if (!text.empty()) text += ", ";
    text += name;
  };
  // The two cyclic directions are separate channels but one stick, so both together read simply
  // "cyclic".
  const bool lateral = (set & kLateralCyclic) != 0;
  const bool longitudinal = (set & kLongitudinalCyclic) != 0;
  if (lateral && longitudinal) {
    add("cyclic");
  } else if (longitudinal) {
    add("fore-aft cyclic");
  } else if (lateral) {
    add("left-right cyclic");
  }
  if ((set & kCollective) != 0) add("collective");
  if ((set & kTail) != 0) add("tail");
  return text;
}

std::string counted(std::uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string format_lesson_list(std::span<const Lesson> lessons, const LessonProgress& progress) {
  std::size_t width = 0;
  // The widest title sets the column, measured in bytes by strlen.
  for (const Lesson& lesson : lessons) width = std::max(width, std::strlen(lesson.title));
  std::string text = "Hover lessons\n";
  for (const Lesson& lesson : lessons) {
    std::string head = std::to_string(lesson.number);
    // Right-aligned to three places: 7 becomes "  7" and 12 becomes " 12". The size test keeps the
    // unsigned subtraction from wrapping for longer numbers.
    head.insert(0, head.size() < 3 ? 3 - head.size() : 0, ' ');
    head += "  " + std::string(lesson.title);
    // With a width of 14, a title of 10 characters gets 6 spaces, so the states line up two
    // columns after the widest title.
    head.append(width - std::strlen(lesson.title) + 2, ' ');
    const LessonRecord* r = progress.find(lesson.number);
    // A file may hold a lesson with attempts=0, which reads the same as no record.
    if (r == nullptr || r->attempts == 0) {
      head += "not tried yet";
    } else if (r->first_pass) {
      head += "passed on " + utc_text(*r->first_pass, kDate) + ", " + std::to_string(r->passes) +
              " of " + counted(r->attempts, "attempt", "attempts");
    } else {
      head += "not passed yet, " + counted(r->attempts, "attempt", "attempts");
    }
    text += head + "\n     you: " + sticks_text(lesson.pilot) +
            (lesson.instructor == 0 ? ", no instructor"
                                    : "; instructor: " + sticks_text(lesson.instructor)) +
            "\n";
    if (r != nullptr && r->attempts > 0) {
      text += "     best: " + decimal(r->longest, 1) + " of " + decimal(lesson.hold_seconds, 0) +
              " s unbroken, " + decimal(r->inside, 1) + " s inside";
      if (r->distance) text += ", " + decimal(*r->distance, 2) + " ft off the centre";
      text += "\n";
    }
  }
  return text;
}

// Returns 0 once the list is written, even if the progress was missing or unreadable; those
// problems only go to `err`.
int print_lesson_list(std::FILE* out, std::FILE* err) {
  LessonProgress progress;
  const std::optional<fs::path> data = data_dir();
  if (!data) {
    std::fputs("rcheli: no home folder: the progress of the lessons is unknown\n", err);
  } else {
    std::string problem;
    // Only the figures are kept, as nothing is saved here. Loading can still rename a damaged
    // file, so even printing the list may set one aside.
    progress = load_progress(progress_path(*data), &problem, Clock::now()).progress;
    if (!problem.empty()) std::fprintf(err, "rcheli: %s\n", problem.c_str());
  }
  const std::string text = format_lesson_list(lessons(), progress);
  // Output is buffered, so a full disk may show up only at the flush.
  const bool written = std::fputs(text.c_str(), out) >= 0 && std::fflush(out) == 0;
  if (!written) std::fputs("rcheli: cannot write the list of lessons\n", err);
  return written ? 0 : 1;
}

}  // namespace rcheli
