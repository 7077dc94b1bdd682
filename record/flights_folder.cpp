#include "record/flights_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string_view>
#include <utility>

namespace rcheli {

namespace {

std::string quoted(const std::filesystem::path& path) {
  return path.string();
}

}  // namespace

namespace {

constexpr std::string_view kFlightPrefix = "flight-";
constexpr std::string_view kFlightExtension = ".rcrec";
constexpr int kMaxSameSecond = 99;
constexpr std::size_t kMaxFolderEntries = 100000;  // entries looked at in the flights folder

// Sort key of a flight name: its time digits and its number within the
// second; nullopt for any other name.
std::optional<std::pair<std::string, int>> flight_key(const std::string& name) {
  constexpr std::size_t kStamp = 15;  // YYYYMMDD-HHMMSS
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
  const std::string tail = name.substr(kFlightPrefix.size() + kStamp, name.size() - plain);  // "-N"
  if (tail.size() < 2 || tail.size() > 3 || tail[0] != '-' || tail[1] == '0') return std::nullopt;
  int n = 0;
  for (std::size_t i = 1; i < tail.size(); ++i) {
    if (tail[i] < '0' || tail[i] > '9') return std::nullopt;
    n = n * 10 + (tail[i] - '0');
  }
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
  std::snprintf(name, sizeof name, "flight-%04d%02d%02d-%02d%02d%02d", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  std::string result = name;
  if (same_second > 1) result += "-" + std::to_string(same_second);
  return result + std::string(kFlightExtension);
}

std::vector<std::filesystem::path> list_flights(const std::filesystem::path& dir) {
  std::vector<std::pair<std::pair<std::string, int>, std::filesystem::path>> found;
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec), end;
  for (std::size_t seen = 0; !ec && it != end && seen < kMaxFolderEntries;
       it.increment(ec), ++seen) {
    std::error_code status_ec;
    if (!it->is_regular_file(status_ec) || it->is_symlink(status_ec)) continue;
    if (auto key = flight_key(it->path().filename().string())) {
      found.emplace_back(std::move(*key), it->path());
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<std::filesystem::path> flights;
  flights.reserve(found.size());
  for (auto& [key, path] : found) flights.push_back(std::move(path));
  return flights;
}

std::unique_ptr<RecordingWriter> start_flight_recording(const std::filesystem::path& dir,
                                                        const RecordingHeader& header,
                                                        std::chrono::system_clock::time_point when,
                                                        std::string* error, std::size_t keep,
                                                        RecordingWriter::Report report) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    *error = "cannot create the flights folder " + quoted(dir) + ": " + ec.message();
    return nullptr;
  }
  std::unique_ptr<RecordingWriter> writer;
  for (int n = 1; n <= kMaxSameSecond && !writer; ++n) {
    int open_errno = 0;
    writer = RecordingWriter::create_impl(dir / flight_file_name(when, n), header,
                                          RecordingWriter::Create::kNew, error, report,
                                          RecordingWriter::Overflow::kStop, &open_errno);
    if (!writer && open_errno != EEXIST) return nullptr;
  }
  if (!writer) return nullptr;  // *error names the last name tried

  // Oldest first; the new flight is never removed, even if the clock went back.
  std::vector<std::filesystem::path> flights = list_flights(dir);
  std::size_t excess = flights.size() > keep ? flights.size() - keep : 0;
  for (const std::filesystem::path& old : flights) {
    if (excess == 0) break;
    if (old == writer->path()) continue;
    std::error_code remove_ec;
    std::filesystem::remove(old, remove_ec);
    if (remove_ec && writer->report_) {
      writer->report_("cannot remove the old flight " + quoted(old) + ": " + remove_ec.message());
    }
    --excess;
  }
  return writer;
}

}  // namespace rcheli
