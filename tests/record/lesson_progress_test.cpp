// The lesson progress file: what an attempt adds, the round trip through
// the file, files that are damaged, foreign, newer or not ours, a full disk,
// and the list rcheli --lessons prints.
#include "record/lesson_progress.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/size_limit.h"

namespace rcheli {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Scores count ticks and records hold seconds, so this turns one into the other. The tests lean on
// 273 ticks: 273 * 0.055 = 15.015 s is the first count to reach the lessons' 15 s, as 272 ticks
// give 14.96 s.
constexpr double kDt = 0.055;  // s, the live tick

// 2026-05-01T12:00:00Z
const Clock::time_point kMay1 = Clock::time_point(std::chrono::seconds(1777636800));

// The score carries a distance summed over ticks, so the mean is multiplied back: 0.7123 ft over
// 330 ticks is stored as 235.059. The expected records get the mean back by dividing by all ticks,
// not by the inside ones.
LessonScore make_score(LessonResult result, std::uint64_t ticks, std::uint64_t inside,
                       std::uint64_t longest, double mean_distance) {
  LessonScore s;
  s.result = result;
  s.ticks = ticks;
  s.inside_ticks = inside;
  s.longest_ticks = longest;
  s.distance_sum = mean_distance * static_cast<double>(ticks);
  return s;
}

// Binary mode keeps each byte as stored, since the tests compare damaged files exactly. A file
// that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The stream is a temporary, so it is flushed and closed when the
// statement ends and a load on the next line sees all the bytes.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Files in `dir` other than `except`.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  // Directory iteration has no defined order; sorting lets a test compare the result with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test a folder of its own, so that a check of the whole folder's contents sees only
// what that test left there.
class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string,
    // and the folder's name can be taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "rcheli-progress-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = progress_path(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Progress with a passed lesson 1 and a tried lesson 2.
  static LessonProgress some_progress() {
    LessonProgress p;
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not compile
    // in a function that returns the progress.
    EXPECT_TRUE(record_attempt(
        &p, lessons()[0], make_score(LessonResult::passed, 330, 300, 273, 0.7123), kDt, kMay1));
    // A crash counts as an attempt but not as a pass, so this record has neither a first-pass date
    // nor a distance, and its mean of 3.0 ft is not kept.
    EXPECT_TRUE(record_attempt(&p, lessons()[1],
                               make_score(LessonResult::crashed, 200, 120, 90, 3.0), kDt, kMay1));
    return p;
  }

  fs::path dir_;
  fs::path path_;
};

// Each best is kept on its own, so one record can mix attempts: here the longest stretch comes
// from a pass, the time inside from the crash and the distance from the last pass.
TEST_F(ProgressTest, AttemptsAddUpAndTheBestAreKept) {
  LessonProgress p;
  const Lesson& one = lessons()[0];
  // Nothing scored: no attempt.
  EXPECT_FALSE(record_attempt(&p, one, LessonScore{}, kDt, kMay1));
  // A refused attempt must not leave an empty record behind, or the lesson would count as tried.
  EXPECT_EQ(p.find(1), nullptr);

  // Left by a reset, passed, crashed, passed better a day later.
  EXPECT_TRUE(
      record_attempt(&p, one, make_score(LessonResult::flying, 100, 60, 50, 4.0), kDt, kMay1));
  // Five minutes after noon is where the 300 in the expected first-pass time comes from.
  EXPECT_TRUE(record_attempt(&p, one, make_score(LessonResult::passed, 400, 300, 273, 0.9), kDt,
                             kMay1 + std::chrono::minutes(5)));
  // The crash is the closest of all at 0.1 ft and has the most time inside. It may raise the
  // inside time, but its distance must not beat that of a pass.
  EXPECT_TRUE(record_attempt(&p, one, make_score(LessonResult::crashed, 900, 700, 200, 0.1), kDt,
                             kMay1 + std::chrono::hours(1)));
  EXPECT_TRUE(record_attempt(&p, one, make_score(LessonResult::passed, 300, 280, 273, 0.4567), kDt,
                             kMay1 + std::chrono::hours(24)));
  const LessonRecord* r = p.find(1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->attempts, 4u);
  EXPECT_EQ(r->passes, 2u);
  EXPECT_EQ(r->first_pass, 1777636800 + 300);  // the first pass, not the later one
  EXPECT_DOUBLE_EQ(r->longest, 15.015);        // 273 ticks
  EXPECT_DOUBLE_EQ(r->inside, 38.5);           // 700 ticks, from the crashed attempt
  EXPECT_DOUBLE_EQ(*r->distance, 0.457);       // passed attempts only, to 0.001 ft
  // Four attempts at one lesson share a single record.
  EXPECT_EQ(p.lessons.size(), 1u);
}

TEST_F(ProgressTest, RoundTripThroughTheFile) {
  ProgressFile file;
  // Starts with text in it, to show that a load without a problem clears the message instead of
  // leaving the old one.
  std::string problem = "stale";
  file = load_progress(path_, &problem, kMay1);
  EXPECT_EQ(problem, "");  // no file yet: a fresh start
  EXPECT_TRUE(file.writable);
  EXPECT_TRUE(file.progress.lessons.empty());

  file.progress = some_progress();
  // A lesson this rcheli does not know is kept for the one that does.
  Lesson later = lessons()[0];
  // The number is the lesson's identity in the progress. A record is found and written by it, not
  // by a place in the lesson table.
  later.number = 12;
  EXPECT_TRUE(record_attempt(&file.progress, later,
                             make_score(LessonResult::passed, 50, 50, 50, 1.0), kDt, kMay1));
  std::string error;
  ASSERT_TRUE(save_progress(file, &error)) << error;
  const std::string text = read_file(path_);
  // rfind from position 0 can match only at the start, so this tests that the text begins with the
  // two header lines.
  EXPECT_EQ(text.rfind("rcheli lesson progress\nversion 1\n", 0), 0u) << text;
  // The figures are those of some_progress: 273 ticks are 15.015 s, 300 ticks are 16.500 s, and
  // 0.7123 ft is written as 0.712.
  EXPECT_NE(text.find("lesson 1 attempts=1 passes=1 first-pass=2026-05-01T12:00:00Z "
                      "longest=15.015 inside=16.500 distance=0.712\n"),
            std::string::npos)
      << text;

  ProgressFile again = load_progress(path_, &problem, kMay1);
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(again.writable);
  // Exact equality holds because the distance is rounded to 0.001 ft when the attempt is recorded.
  // Were 0.7123 kept in memory and rounded only on saving, it would come back as 0.712 and differ.
  EXPECT_EQ(again.progress, file.progress);
  ASSERT_EQ(again.progress.lessons.size(), 3u);
  EXPECT_EQ(again.progress.lessons[2].lesson, 12);

  // Saved over the old file, with nothing left beside it.
  EXPECT_TRUE(record_attempt(&again.progress, lessons()[1],
                             make_score(LessonResult::passed, 300, 290, 273, 1.25), kDt, kMay1));
  ASSERT_TRUE(save_progress(again, &error)) << error;
  EXPECT_EQ(load_progress(path_, &problem, kMay1).progress, again.progress);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"lessons.txt"});

  // Hand-edited: comments, blank lines, extra spaces, lessons out of order.
  write_file(path_,
             "rcheli lesson progress\nversion 1\n\n# mine\nlesson 3  attempts=2 passes=0 "
             "longest=1.5 inside=2\nlesson 1 attempts=1 passes=0 longest=0 inside=0\nend\n");
  const ProgressFile edited = load_progress(path_, &problem, kMay1);
  EXPECT_EQ(problem, "");
  ASSERT_EQ(edited.progress.lessons.size(), 2u);
  // The file gave lesson 3 first; loading puts the records in order of lesson number.
  EXPECT_EQ(edited.progress.lessons[0].lesson, 1);
  EXPECT_EQ(edited.progress.lessons[1].attempts, 2u);
  EXPECT_DOUBLE_EQ(edited.progress.lessons[1].inside, 2.0);
}

// A file that is not good progress is set aside, once, and progress starts
// afresh; the bytes in the message are escaped.
TEST_F(ProgressTest, DamagedOrForeignFilesAreSetAside) {
  // The shared beginnings: head is a valid header, good a whole valid file, and lesson an
  // unfinished line to which a case adds its remaining keys. Each case then departs from a valid
  // file in the one thing it names.
  const std::string head = "rcheli lesson progress\nversion 1\n";
  const std::string good = head +
                           "lesson 1 attempts=2 passes=1 first-pass=2026-05-01T12:00:00Z "
                           "longest=15.000 inside=16.000 distance=0.500\nend\n";
  const std::string lesson = head + "lesson 1 attempts=2 passes=0 ";
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;  // in the problem
  };
  // The cuts are measured from the end of good. Dropping 30 bytes stops inside the word "inside",
  // while dropping 4 removes just "end" and its newline, so the lesson line is whole and only the
  // missing end mark betrays the cut. The checks go beyond syntax: an unbroken stretch of 5 s
  // cannot exceed 4 s inside in all, passes cannot outnumber attempts, and a pass needs its date.
  // The huge file has the permitted number of bytes in newlines alone, so the header and end mark
  // take it over.
  const std::vector<Case> cases = {
      {"empty", "", "is empty"},
      {"cut inside a line", good.substr(0, good.size() - 30), "cut short"},
      {"cut before the end", good.substr(0, good.size() - 4), "cut short"},
      {"wrong magic", "rcheli lesson progres\nversion 1\nend\n", "not a file of lesson progress"},
      {"foreign with escapes", "\x1b]0;owned\x07\n", "\\x1b]0;owned\\x07"},
      {"garbage", head + "\x89PNG\r\n\x1a\n\xff\xfe\n", "\\x89PNG\\x0d"},
      {"no version", "rcheli lesson progress\nversion one\nend\n", "no version"},
      {"version 0", "rcheli lesson progress\nversion 0\nend\n", "no version"},
      {"not a lesson", head + "lessen 1 attempts=1\nend\n", "is no lesson"},
      {"lesson 0", head + "lesson 0 attempts=1 passes=0 longest=0 inside=0\nend\n",
       "no lesson number"},
      {"lesson 1000", head + "lesson 1000 attempts=1 passes=0 longest=0 inside=0\nend\n",
       "no lesson number"},
      {"lesson twice",
       head + "lesson 2 attempts=1 passes=0 longest=0 inside=0\n"
              "lesson 2 attempts=1 passes=0 longest=0 inside=0\nend\n",
       "lesson 2 given twice"},
      {"key twice", lesson + "attempts=3 longest=0 inside=0\nend\n", "attempts given twice"},
      {"unknown key", lesson + "longest=0 inside=0 speed=9\nend\n", "unknown word \"speed=9\""},
      {"missing key", lesson + "longest=0\nend\n", "each needed"},
      {"huge count",
       head + "lesson 1 attempts=99999999999999999999 passes=0 longest=0 "
              "inside=0\nend\n",
       "out of range"},
      {"count past the cap",
       head + "lesson 1 attempts=1000000001 passes=0 longest=0 inside=0\n"
              "end\n",
       "out of range"},
      {"negative", lesson + "longest=-1 inside=0\nend\n", "out of range"},
      {"not a number", lesson + "longest=nan inside=0\nend\n", "out of range"},
      {"exponent", lesson + "longest=1e300 inside=1e300\nend\n", "out of range"},
      {"absurd time", lesson + "longest=0 inside=99999999\nend\n", "out of range"},
      {"more passes than attempts",
       head + "lesson 1 attempts=1 passes=2 first-pass=2026-05-01T12:00:00Z longest=1 inside=1 "
              "distance=1\nend\n",
       "do not agree"},
      {"longest beyond inside", lesson + "longest=5 inside=4\nend\n", "do not agree"},
      {"passed without a date",
       head + "lesson 1 attempts=1 passes=1 longest=1 inside=1 distance=1\nend\n", "do not agree"},
      {"no such day",
       head + "lesson 1 attempts=1 passes=1 first-pass=2026-02-30T12:00:00Z longest=1 inside=1 "
              "distance=1\nend\n",
       "out of range"},
      {"text after the end", good + "lesson 2\n", "text after the end"},
      {"a line too long", head + "# " + std::string(2000, 'x') + "\nend\n", "is damaged"},
      {"huge file", head + std::string(kMaxProgressBytes, '\n') + "end\n", "larger than 256 KiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path_, c.bytes);
    std::string problem;
    const ProgressFile file = load_progress(path_, &problem, kMay1);
    EXPECT_NE(problem.find(c.says), std::string::npos) << problem;
    EXPECT_NE(problem.find(path_.string()), std::string::npos) << problem;
    // The suffix is the time handed to load_progress, in UTC, which is why a fixed time makes the
    // new name predictable.
    EXPECT_NE(problem.find("set aside as " + path_.string() + ".damaged-20260501-120000"),
              std::string::npos)
        << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos);
    // Printable ASCII only, so raw control bytes from a damaged file cannot reach a terminal
    // through the message. Bytes above 0x7f fail in either case: they are negative where char is
    // signed, and beyond '~' where it is not.
    EXPECT_TRUE(std::all_of(problem.begin(), problem.end(), [](char ch) {
      return ch >= ' ' && ch <= '~';
    })) << problem;
    // With the damaged file moved away, the path is free and new progress may be saved there.
    EXPECT_TRUE(file.writable);
    EXPECT_TRUE(file.progress.lessons.empty());
    EXPECT_FALSE(fs::exists(path_));
    const fs::path aside = dir_ / "lessons.txt.damaged-20260501-120000";
    EXPECT_TRUE(read_file(aside) == c.bytes);  // not printed: it can be 256 KiB
    // Frees the name for the next case, which loads at the same time and would otherwise get one
    // ending in -2.
    fs::remove(aside);
  }
  // A second damaged file in the same second takes the next name; the good
  // one is read as it is.
  write_file(dir_ / "lessons.txt.damaged-20260501-120000", "older");
  write_file(path_, "junk\n");
  std::string problem;
  load_progress(path_, &problem, kMay1);
  EXPECT_NE(problem.find(".damaged-20260501-120000-2"), std::string::npos) << problem;
  EXPECT_EQ(read_file(dir_ / "lessons.txt.damaged-20260501-120000"), "older");
  write_file(path_, good);
  // The message still holds the complaint about the junk file, so the empty string checked next
  // also shows that it was cleared.
  const ProgressFile read = load_progress(path_, &problem, kMay1);
  EXPECT_EQ(problem, "");
  ASSERT_NE(read.progress.find(1), nullptr);
  EXPECT_EQ(read.progress.find(1)->passes, 1u);
}

TEST_F(ProgressTest, ANewerVersionIsLeftAloneAndNeverOverwritten) {
  // The key stars is unknown to this version. The version must be judged before the lesson lines
  // are read, or the file would be set aside as damaged.
  const std::string newer = "rcheli lesson progress\nversion 2\nlesson 1 stars=3\nend\n";
  write_file(path_, newer);
  std::string problem;
  ProgressFile file = load_progress(path_, &problem, kMay1);
  EXPECT_NE(problem.find(path_.string() + " is from a newer rcheli (version 2; this one reads 1)"),
            std::string::npos)
      << problem;
  EXPECT_NE(problem.find("left alone, progress is not saved"), std::string::npos) << problem;
  EXPECT_FALSE(file.writable);
  EXPECT_TRUE(file.progress.lessons.empty());

  // Gives the save something to write, so that its refusal comes from the file's state and not
  // from empty progress.
  file.progress = some_progress();
  std::string error;
  EXPECT_FALSE(save_progress(file, &error));
  EXPECT_NE(error.find(path_.string()), std::string::npos) << error;
  EXPECT_EQ(read_file(path_), newer);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"lessons.txt"});
}

using test::in_child_with_size_limit;

TEST_F(ProgressTest, AFullDiskIsReportedAndKeepsTheOldFile) {
  ProgressFile file;
  // No load fills in this record: the path is set by hand, and the save below succeeds because a
  // ProgressFile starts out writable.
  file.path = path_;
  file.progress = some_progress();
  std::string error;
  ASSERT_TRUE(save_progress(file, &error)) << error;
  const std::string before = read_file(path_);
  ASSERT_GT(before.size(), 100u);

  // More progress than the limit lets through.
  for (int n = 1; n <= 9; ++n) {
    Lesson lesson = lessons()[0];
    // Numbers 21 to 29 are new to the progress, so each adds a line to the file instead of
    // updating one.
    lesson.number = 20 + n;
    record_attempt(&file.progress, lesson, make_score(LessonResult::crashed, 10, 1, 1, 1.0), kDt,
                   kMay1);
  }
  // The limit is the old file's size, so the new text must be clearly longer or the save could
  // succeed and the test would show nothing.
  ASSERT_GT(format_progress(file.progress).size(), before.size() + 100);
  // The checks inside give distinct numbers instead of using test macros, so the status tells the
  // parent which one failed: 1 for a save that succeeded, 2 for a message without the path, 3 for
  // one without the system's reason.
  const int status = in_child_with_size_limit(before.size(), [&] {
    std::string message;
    if (save_progress(file, &message)) return 1;
    if (message.find("cannot save the lesson progress to " + path_.string()) == std::string::npos) {
      return 2;
    }
    // The system's text for EFBIG, the error of a write that passes the file size limit.
    if (message.find("File too large") == std::string::npos) return 3;
    return 0;
  });
  EXPECT_EQ(status, 0);
  // Writing straight into the old file would have truncated it before the failure.
  EXPECT_EQ(read_file(path_), before);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"lessons.txt"});  // no half-written file
}

// Anything at the path but a regular file is neither read, blocked on,
// replaced nor removed, even by a caller that insists on saving.
TEST_F(ProgressTest, APlantedLinkFifoOrFolderIsLeftAlone) {
  const fs::path elsewhere = dir_ / "elsewhere.txt";
  const std::string good = format_progress(some_progress());
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* says;
  };
  // Opening a FIFO to read normally waits for a writer, and none comes here. The link cases differ
  // in where they lead, to a good file, to nothing and to a device, yet the answer must be the
  // same for all three.
  const std::vector<Case> cases = {
      {"link to progress",
       [&] {
         write_file(elsewhere, good);
         fs::create_symlink(elsewhere, path_);
       },
       "is a symbolic link"},
      {"dangling link", [&] { fs::create_symlink(dir_ / "nowhere", path_); }, "is a symbolic link"},
      {"link to a device", [&] { fs::create_symlink("/dev/null", path_); }, "is a symbolic link"},
      {"FIFO", [&] { ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0); }, "is a FIFO"},
      {"folder", [&] { fs::create_directory(path_); }, "is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.plant();
    // symlink_status looks at the entry itself. Following it would report the target's type for a
    // link, and "not found" for the dangling one.
    const auto kind = fs::symlink_status(path_).type();
    // A load that waited on the FIFO would end here, not hang the suite.
    alarm(60);
    std::string problem;
    ProgressFile file = load_progress(path_, &problem, kMay1);
    // Cancels the alarm, which would otherwise end the process during a later test.
    alarm(0);
    EXPECT_NE(problem.find(path_.string() + " " + c.says), std::string::npos) << problem;
    EXPECT_NE(problem.find("left alone"), std::string::npos) << problem;
    EXPECT_FALSE(file.writable);
    EXPECT_TRUE(file.progress.lessons.empty());

    file.progress = some_progress();
    // Overrides what the load decided, so the refusal has to come from the save's own look at the
    // path and not from the flag.
    file.writable = true;
    std::string error;
    EXPECT_FALSE(save_progress(file, &error));
    EXPECT_NE(error.find(path_.string() + ": it " + c.says), std::string::npos) << error;
    // A save that renamed a new file into place would have turned a link or FIFO into a regular
    // file.
    EXPECT_EQ(fs::symlink_status(path_).type(), kind);
    if (fs::exists(elsewhere)) {
      EXPECT_EQ(read_file(elsewhere), good);
    }
    // Removes a link without touching its target, and the planted folder is empty, so a plain
    // remove is enough. Removing elsewhere.txt when a case never made it is no error.
    fs::remove(path_);
    fs::remove(elsewhere);
    EXPECT_TRUE(fs::is_empty(dir_));  // nothing set aside, no file left beside it
  }
}

TEST(LessonList, ShowsEachStateOfProgress) {
  // The table counts from 0 and the lessons from 1, so index 5 is lesson 6.
  const std::vector<Lesson> some = {lessons()[0], lessons()[1], lessons()[5]};
  LessonProgress p;
  // Lesson 1 passed twice in five; lesson 2 crashed once; 6 never tried.
  for (int i = 0; i < 3; ++i) {
    record_attempt(&p, some[0], make_score(LessonResult::crashed, 100, 50, 40, 2.0), kDt, kMay1);
  }
  record_attempt(&p, some[0], make_score(LessonResult::passed, 330, 296, 273, 0.7123), kDt, kMay1);
  // This later pass is worse in time inside and distance, so it may change only the counts: the
  // list keeps the first date and 0.71 ft.
  record_attempt(&p, some[0], make_score(LessonResult::passed, 330, 290, 273, 0.9), kDt,
                 kMay1 + std::chrono::hours(48));
  record_attempt(&p, some[1], make_score(LessonResult::crashed, 200, 164, 113, 3.0), kDt, kMay1);
  // The list rounds further than the record: 296 ticks are 16.28 s, shown as 16.3, and lesson 2's
  // 113 and 164 ticks are 6.215 s and 9.02 s, shown as 6.2 and 9.0. Lesson 2 shows no distance
  // because it was never passed. The name column fits the longest name listed, here "Hover,
  // tail-in".
  EXPECT_EQ(format_lesson_list(some, p),
            "Hover lessons\n"
            "  1  Collective      passed on 2026-05-01, 2 of 5 attempts\n"
            "     you: collective; instructor: cyclic, tail\n"
            "     best: 15.0 of 15 s unbroken, 16.3 s inside, 0.71 ft off the centre\n"
            "  2  Tail            not passed yet, 1 attempt\n"
            "     you: tail; instructor: cyclic, collective\n"
            "     best: 6.2 of 15 s unbroken, 9.0 s inside\n"
            "  6  Hover, tail-in  not tried yet\n"
            "     you: all four sticks, no instructor\n");

  // The whole table, untried: two lines a lesson, each fitting a terminal.
  const std::string all = format_lesson_list(lessons(), LessonProgress{});
  std::istringstream lines(all);
  int count = 0;
  for (std::string line; std::getline(lines, line) && count < 1000; ++count) {
    EXPECT_LE(line.size(), 80u) << line;
  }
  // One heading, then two lines each: an untried lesson has no line of best figures.
  EXPECT_EQ(count, 1 + 2 * static_cast<int>(lessons().size()));
  // When a lesson hands over only one direction of the cyclic, the two directions are named apart;
  // elsewhere they are simply "cyclic".
  EXPECT_NE(all.find("you: fore-aft cyclic; instructor: left-right cyclic, collective, tail\n"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("you: left-right cyclic; instructor: fore-aft cyclic, collective, tail\n"),
            std::string::npos)
      << all;
}

// What rcheli --lessons runs: the progress from the data folder, a problem
// with it on the error stream, a status that says whether the list got out.
TEST_F(ProgressTest, PrintedListReadsTheDataFolder) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate the pointer that getenv returned. The pointer is used
  // afterwards only to tell an unset variable from an empty one.
  const std::string saved = old != nullptr ? old : "";
  ASSERT_EQ(setenv("XDG_DATA_HOME", dir_.c_str(), 1), 0);
  const fs::path ours = dir_ / "rcheli" / "lessons.txt";
  ProgressFile file;
  file.path = ours;
  file.progress = some_progress();
  std::string error;
  ASSERT_TRUE(save_progress(file, &error)) << error;  // the folder made on the way

  // Runs the listing with a fresh error stream and hands back both texts. Pass null for printed
  // when the output stream is not to be read back.
  const auto run = [](std::FILE* out, std::string* printed, std::string* complaint) {
    std::FILE* err = std::tmpfile();
    const int status = print_lesson_list(out, err);
    const auto slurp = [](std::FILE* f) {
      std::string text;
      // The position is at the end after printing; rewinding also flushes, which C requires
      // between writing and reading the same stream.
      std::rewind(f);
      // c is an int because EOF lies outside the range of a byte. The size bound stops the loop if
      // the output runs away.
      for (int c; (c = std::fgetc(f)) != EOF && text.size() < 100000;) text += char(c);
      return text;
    };
    if (printed != nullptr) *printed = slurp(out);
    *complaint = slurp(err);
    std::fclose(err);
    return status;
  };
  std::FILE* out = std::tmpfile();
  std::string printed, complaint;
  EXPECT_EQ(run(out, &printed, &complaint), 0);
  std::fclose(out);
  EXPECT_EQ(complaint, "");
  EXPECT_NE(
      printed.find("  1  Collective                     passed on 2026-05-01, 1 of 1 attempt\n"),
      std::string::npos)
      << printed;

  write_file(ours, "not progress\n");
  out = std::tmpfile();
  // Bad progress is only a complaint: the list is still printed, with the lessons untried, and the
  // status stays 0.
  EXPECT_EQ(run(out, &printed, &complaint), 0);
  std::fclose(out);
  EXPECT_EQ(complaint.rfind("rcheli: the lesson progress " + ours.string() + " is not a file", 0),
            0u)
      << complaint;
  EXPECT_NE(printed.find("  1  Collective                     not tried yet\n"), std::string::npos)
      << printed;

  // A stream that takes no writes.
  const fs::path readonly = dir_ / "readonly";
  write_file(readonly, "");
  // Opened for reading only, so writes to the stream fail whatever the user's rights to the file
  // are.
  out = std::fopen(readonly.c_str(), "r");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(run(out, nullptr, &complaint), 1);
  std::fclose(out);
  EXPECT_NE(complaint.find("cannot write the list of lessons"), std::string::npos) << complaint;

  // The environment belongs to the whole process, so later tests would see the changed folder. A
  // variable that was unset is removed again, not left empty.
  if (old != nullptr) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace rcheli
