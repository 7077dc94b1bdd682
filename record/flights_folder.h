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
// UTC (sortable across time zones and summer time), with "-N" before the
// extension for the N-th flight begun in the same second (N = 2..99).
std::string flight_file_name(std::chrono::system_clock::time_point when, int same_second);

// Starts recording a flight in `dir` (created if missing): a new file with a
// name that no other flight has (O_EXCL), then removes the oldest flights
// so that `keep` remain, counting the new one. Other files in the folder
// are left alone. Null with *error set if no file could be created.
std::unique_ptr<RecordingWriter> start_flight_recording(const std::filesystem::path& dir,
                                                        const RecordingHeader& header,
                                                        std::chrono::system_clock::time_point when,
                                                        std::string* error,
                                                        std::size_t keep = kKeptFlights,
                                                        RecordingWriter::Report report = {});

// The flights in `dir`, oldest first (only names flight_file_name makes).
std::vector<std::filesystem::path> list_flights(const std::filesystem::path& dir);

}  // namespace rcheli
