// A pilot's progress through the hover lessons, kept in the per-user data
// folder: per lesson the attempts, the passes (and when the first came) and
// the best figures. A small text file, written whole beside the old one and
// renamed over it; the format is in docs/lessons.md.
//
// Progress is never worth a lesson: every failure is one line for the
// caller to show, and the flying goes on. A damaged or foreign file is set
// aside under another name and progress starts afresh; a file from a newer
// rcheli, or anything at the path that is not a regular file of ours, is
// left alone and never replaced.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/lesson.h"
#include "sim/lesson_score.h"

namespace rcheli {

inline constexpr char kProgressMagic[] = "rcheli lesson progress";  // the first line
inline constexpr int kProgressVersion = 1;                    // a reader leaves a newer file alone
inline constexpr std::size_t kMaxProgressBytes = 256 * 1024;  // a bigger file is damaged
inline constexpr int kMaxProgressLesson = 999;                // lesson numbers kept, 1 .. this
inline constexpr char kProgressFileName[] = "lessons.txt";

// One lesson's figures. Times in s, distances in ft, rounded to 0.001.
struct LessonRecord {
  int lesson = 0;                          // its number, 1 .. kMaxProgressLesson
  std::uint32_t attempts = 0;              // attempts recorded
  std::uint32_t passes = 0;                // of them passed
  std::optional<std::int64_t> first_pass;  // when the first pass ended, s since 1970 UTC
  double longest = 0.0;                    // the longest unbroken stretch inside, s
  double inside = 0.0;                     // the most time inside in one attempt, s
  std::optional<double> distance;          // the best mean distance of a passed attempt, ft

  bool operator==(const LessonRecord&) const = default;
};

struct LessonProgress {
  std::vector<LessonRecord> lessons;  // by number, each once; lessons never tried are absent

  const LessonRecord* find(int lesson) const;  // nullptr when never tried
  bool operator==(const LessonProgress&) const = default;
};

// Adds the attempt `score` ended (passed, crashed, or left by a reset or
// the window closing) at `when`; `dt` is the tick, s. An attempt with no
// tick scored is no attempt: false and nothing changes.
bool record_attempt(LessonProgress* progress, const Lesson& lesson, const LessonScore& score,
                    double dt, std::chrono::system_clock::time_point when);

// The progress as read, and whether its file may be written.
struct ProgressFile {
  std::filesystem::path path;
  LessonProgress progress;
  // False when what lies at the path is not ours to replace: a newer
  // version, a symlink, FIFO, device or folder, another user's file, one
  // that cannot be read or set aside. save_progress then refuses.
  bool writable = true;
};

// `data_dir`/lessons.txt.
std::filesystem::path progress_path(const std::filesystem::path& data_dir);

// Reads the progress at `path`. No file is a fresh start without a
// problem. Otherwise *problem gets one line (file bytes escaped) when the
// file could not be taken as it is: damaged or foreign (renamed to
// `path`.damaged-YYYYMMDD-HHMMSS, the UTC time `now`, and progress starts
// afresh), or left alone. Empty when all went well. Never blocks on a FIFO.
ProgressFile load_progress(const std::filesystem::path& path, std::string* problem,
                           std::chrono::system_clock::time_point now);

// Writes the progress to its path (the folder created if missing): a new
// file beside it, synced, renamed over the old one only when that is a
// regular file of ours or absent. False with *error, one line naming the
// file, when nothing was replaced; the old file is then as it was.
bool save_progress(const ProgressFile& file, std::string* error);

// The file's text, as save_progress writes it.
std::string format_progress(const LessonProgress& progress);

// The lessons with their progress, one line each after a heading: number,
// title, the sticks the pilot and the instructor fly, passed or not,
// attempts and the best figures.
std::string format_lesson_list(std::span<const Lesson> lessons, const LessonProgress& progress);

// rcheli --lessons: every lesson with this user's progress (from the data
// folder) on `out`, a problem with the progress file in one line on `err`.
// 0, or 1 when `out` could not be written.
int print_lesson_list(std::FILE* out, std::FILE* err);

}  // namespace rcheli
