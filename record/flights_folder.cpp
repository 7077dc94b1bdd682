/*
 * Names flight recordings by UTC start time, opens new ones under a free name, lists the existing
 * ones by last write, and removes old ones beyond a count. A recording and its pruning meet
 * through the file lock: pruning tries to lock a flight first and leaves it alone if another
 * process holds it. The name written by flight_file_name must stay readable to flight_key, or
 * list_flights skips the file and prune_flights neither counts nor removes it.
 */
#include "record/flights_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <utility>

namespace rcheli {

namespace {

std::string quoted(const std::filesystem::path& path) {
  return path.string();
}

constexpr std::string_view kFlightPrefix = "flight-";
constexpr std::string_view kFlightExtension = ".rcrec";
constexpr int kMaxSameSecond = 99;
constexpr std::size_t kMaxFolderEntries = 100000;  // entries looked at in the flights folder

// Sort key of a flight name: its time digits and its number within the
// second; nullopt for any other name.
std::optional<std::pair<std::string, int>> flight_key(const std::string& name) {
  constexpr std::size_t kStamp = 15;  // YYYYMMDD-HHMMSS
  // Length of a name without "-N": 7 + 15 + 6 = 28 characters.
  const std::size_t plain = kFlightPrefix.size() + kStamp + kFlightExtension.size();
  if (name.size() < plain || name.compare(0, kFlightPrefix.size(), kFlightPrefix) != 0 ||
      !name.ends_with(kFlightExtension)) {
    return std::nullopt;
  }
  const std::string stamp = name.substr(kFlightPrefix.size(), kStamp);
  for (std::size_t i = 0; i < kStamp; ++i) {
    if (i == 8 ? stamp[i] != '-' : (stamp[i] < '0' || stamp[i] > '9')) return std::nullopt;
  }
  if (name.size() == plain) return std::pair{stamp, 1};
  // For "flight-20260501-120000-12.rcrec", 31 - 28 leaves the three characters "-12".
  const std::string tail = name.substr(kFlightPrefix.size() + kStamp, name.size() - plain);  // "-N"
  // One or two digits without a leading zero, so a second spelling such as "-02" is no flight
  // name.
  if (tail.size() < 2 || tail.size() > 3 || tail[0] != '-' || tail[1] == '0') return std::nullopt;
  int n = 0;
  for (std::size_t i = 1; i < tail.size(); ++i) {
    if (tail[i] < '0' || tail[i] > '9') return std::nullopt;
    n = n * 10 + (tail[i] - '0');
  }
  // The first flight of a second has no number, so "-1" is refused too.
  if (n < 2) return std::nullopt;
  return std::pair{stamp, n};
}

}  // namespace

std::filesystem::path flights_dir(const std::filesystem::path& data_dir) {
  return data_dir / "flights";
}

std::string flight_file_name(std::chrono::system_clock::time_point when, int same_second) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char name[64];
  // With same_second 2, noon on 1 May 2026 gives "flight-20260501-120000-2.rcrec".
  std::snprintf(name, sizeof name, "flight-%04d%02d%02d-%02d%02d%02d", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  std::string result = name;
  if (same_second > 1) result += "-" + std::to_string(same_second);
  return result + std::string(kFlightExtension);
}

std::vector<std::filesystem::path> list_flights(const std::filesystem::path& dir) {
  struct Found {
    std::filesystem::file_time_type written;
    std::pair<std::string, int> key;
    std::filesystem::path path;
    // Equal write times fall back to the stamp and then the number, compared as an int, so "-10"
    // sorts after "-2".
    auto operator<=>(const Found& other) const {
      if (written != other.written) return written <=> other.written;
      return key <=> other.key;
    }
  };
  std::vector<Found> found;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec), end;
  // An error while stepping ends the loop, and the flights found up to then are still returned.
  for (std::size_t seen = 0; !ec && it != end && seen < kMaxFolderEntries;
       it.increment(ec), ++seen) {
    std::error_code status_ec;
    // symlink_status does not follow a link, so a link to a recording is skipped; a failed look
    // yields no regular file either.
    if (!std::filesystem::is_regular_file(it->symlink_status(status_ec))) continue;
    auto key = flight_key(it->path().filename().string());
    if (!key) continue;
    const auto written = it->last_write_time(status_ec);
    if (status_ec) continue;
    found.push_back({written, std::move(*key), it->path()});
  }
  std::sort(found.begin(), found.end());
  std::vector<std::filesystem::path> flights;
  flights.reserve(found.size());
  for (Found& f : found) flights.push_back(std::move(f.path));
  return flights;
}

std::unique_ptr<RecordingWriter> start_flight_recording(const std::filesystem::path& dir,
                                                        const RecordingHeader& header,
                                                        std::chrono::system_clock::time_point when,
                                                        std::string* error,
                                                        RecordingWriter::Report report) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    *error = "cannot create the flights folder " + quoted(dir) + ": " + ec.message();
    return nullptr;
  }
  // Only EEXIST leads to the next number; another error would recur with every name, so it ends
  // the search.
  for (int n = 1; n <= kMaxSameSecond; ++n) {
    int open_errno = 0;
    auto target = RecordingTarget::open(dir / flight_file_name(when, n),
                                        RecordingTarget::Create::kNew, error, &open_errno);
    if (target) {
      target->remove_if_empty();
      // The writer can also fail with EEXIST, which moves on to the next name. `report` is not
      // moved from, because a later turn may need it again.
      auto writer = RecordingWriter::create(std::move(target), header, error, report,
                                            RecordingWriter::Overflow::kStop, &open_errno);
      if (writer || open_errno != EEXIST) return writer;
    } else if (open_errno != EEXIST) {
      return nullptr;
    }
  }
  return nullptr;  // *error names the last name tried
}

namespace {

// Whether the file `name` in the folder open as `dir` is a flight of ours
// that nobody is writing; if so, `remove` says whether to remove it too,
// and it is removed while locked. Missing or foreign: false.
bool flight_of_ours(int dir, const std::string& name, bool remove, bool* held, int* remove_errno) {
  *held = false;
  *remove_errno = 0;
  // O_NONBLOCK keeps a FIFO with a flight's name from blocking the open, and O_NOFOLLOW makes a
  // link fail here.
  const int fd =
      ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat held_st {
  }, named{};
  unsigned char first[sizeof kRecordingMagic];
  // Judged on the open descriptor, not the name; a file shorter than the magic fails the pread
  // comparison.
  bool ours = ::fstat(fd, &held_st) == 0 && S_ISREG(held_st.st_mode) &&
              ::pread(fd, first, sizeof first, 0) == static_cast<ssize_t>(sizeof first) &&
              looks_like_recording(first);
  if (ours && remove) {
    // LOCK_NB gives up at once instead of waiting for the flight to end. The name is then looked
    // up again, since another file may have taken it since the open; unlinking needs the same
    // device and inode.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      *held = true;  // a flight in the air
    } else if (::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
               named.st_dev == held_st.st_dev && named.st_ino == held_st.st_ino) {
      if (::unlinkat(dir, name.c_str(), 0) != 0) *remove_errno = errno;
    }
  }
  ::close(fd);
  // True also for a flight that is held or could not be removed, so the caller counts it.
  return ours;
}

}  // namespace

void prune_flights(const std::filesystem::path& dir, std::size_t keep,
                   const std::filesystem::path& spare, const RecordingWriter::Report& report) {
  // Opened before the listing, so that checks and removals go through one folder even if the path
  // is later pointed elsewhere.
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  const std::vector<std::filesystem::path> flights = list_flights(dir);
  std::size_t counted = 0;
  // Newest first: the first `keep` recordings stay.
  for (auto it = flights.rbegin(); it != flights.rend(); ++it) {
    const std::string name = it->filename().string();
    // With keep 2 and five flights, the two newest stay and three are removed. `spare` is matched
    // as a path, so it must be spelled as `dir` plus the file name.
    const bool remove = counted >= keep && *it != spare;
    bool held = false;
    int remove_errno = 0;
    if (!flight_of_ours(folder, name, remove, &held, &remove_errno)) continue;
    ++counted;
    if (remove_errno != 0 && report) {
      report("cannot remove the old flight " + quoted(*it) + ": " + std::strerror(remove_errno));
    }
  }
  ::close(folder);
}

}  // namespace rcheli
