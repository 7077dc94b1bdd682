// The flights folder: every free flight recorded in the per-user data
// folder, named by the time it began, the newest kKeptFlights kept.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "record/recording_file.h"

namespace rcheli {

inline constexpr std::size_t kKeptFlights = 20;  // flights kept in the flights folder

// The flights folder inside the per-user data folder.
std::filesystem::path flights_dir(const std::filesystem::path& data_dir);

// The name of a flight begun at `when`: "flight-YYYYMMDD-HHMMSS.rcrec" in
// UTC, with "-N" before the extension for the N-th flight begun in the
// same second (N = 2..99).
std::string flight_file_name(std::chrono::system_clock::time_point when, int same_second);

// Starts recording a flight in `dir` (created if missing): a new file with a
// name that no other file has (O_EXCL, no link followed), locked while it is
// written and removed at its close when no tick was recorded. Nothing is
// removed here (prune_flights does that when a flight ends). Null with
// *error set if no file could be created.
std::unique_ptr<RecordingWriter> start_flight_recording(const std::filesystem::path& dir,
                                                        const RecordingHeader& header,
                                                        std::chrono::system_clock::time_point when,
                                                        std::string* error,
                                                        RecordingWriter::Report report = {});

// Removes the flights last written longest ago so that `keep` remain,
// never `spare` (the flight just ended). Only what is surely a flight of
// ours goes: a regular file, not a link, with a flight's name and the
// recording magic, that no running simulator holds (its lock); so in a
// folder that is a link to somewhere else too, nothing else is touched.
// Files with a flight's name that are not recordings do not count. Each
// file that cannot be removed is told to `report`.
void prune_flights(const std::filesystem::path& dir, std::size_t keep,
                   const std::filesystem::path& spare, const RecordingWriter::Report& report);

// The flights in `dir` (names flight_file_name makes, regular files), the
// one last written longest ago first; a newest file's name breaks ties.
std::vector<std::filesystem::path> list_flights(const std::filesystem::path& dir);

}  // namespace rcheli
