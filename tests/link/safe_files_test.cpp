/*
 * Exercises replace_file, open_for_reading and open_log on real files, links, FIFOs and devices in
 * a scratch folder. A test passes a path to the fixture's replace, which hands replace_file a
 * callback that writes the text to the stream it is given. The result is then judged from outside:
 * slurp reads the contents back, status calls check type and permissions, and expect_only looks
 * for leftovers. The steps inside a test build on each other, so their order matters.
 */
#include "link/safe_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace rcheli {
namespace {

namespace fs = std::filesystem;

// Reads to end of file, so on a FIFO it blocks until a writer has opened and closed it. A path
// that cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// True means stdio accepted every byte, some of which may still sit in its buffer; a device's
// refusal can therefore surface as late as the flush or close.
bool writes(const std::string& text, std::FILE* out) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// GoogleTest builds a new fixture for each test, so no test sees another's files.
class SafeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "rcheli-safe-XXXXXX").string();
    // mkdtemp fills in the X characters in place, so pattern holds the real folder name only after
    // this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  bool replace(const fs::path& path, const std::string& text, std::string* error) {
    return replace_file(
        path, [&text](std::FILE* out) { return writes(text, out); }, error);
  }
  // Nothing but the names given is left in the folder (no temporaries).
  void expect_only(std::initializer_list<const char*> names) {
    // The lookup catches unexpected names and the final count catches missing ones; this works
    // because names in a folder are unique, so the list must not repeat one.
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir_)) {
      ++n;
      EXPECT_NE(std::find_if(names.begin(), names.end(),
                             [&e](const char* name) { return e.path().filename() == name; }),
                names.end())
          << e.path();
    }
    EXPECT_EQ(n, names.size());
  }

  fs::path dir_;
};

TEST_F(SafeFilesTest, RegularFilesAreReplacedWholeAndLinksFollowedNotReplaced) {
  std::string error;
  const fs::path out = dir_ / "out.png";
  ASSERT_TRUE(replace(out, "first", &error)) << error;
  EXPECT_EQ(slurp(out), "first");
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  // An existing file keeps its permissions.
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write);
  // The mode is now 0600, unlike the 0644 a new file got above, so a replacement created with
  // default permissions would show.
  ASSERT_TRUE(replace(out, "second", &error)) << error;
  EXPECT_EQ(slurp(out), "second");
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A write that fails leaves the old file and no temporary.
  EXPECT_FALSE(replace_file(
      out, [](std::FILE*) { return false; }, &error));
  EXPECT_NE(error.find(out.string()), std::string::npos) << error;
  EXPECT_EQ(slurp(out), "second");
  // A link planted at the name a temporary once had is never written through.
  std::ofstream(dir_ / "victim") << "precious";
  fs::create_symlink(dir_ / "victim", dir_ / "out.png.partial");
  ASSERT_TRUE(replace(out, "third", &error)) << error;
  EXPECT_EQ(slurp(dir_ / "victim"), "precious");
  // A link: the file it names is replaced, the link stays a link.
  fs::create_symlink(dir_ / "victim", dir_ / "link.png");
  ASSERT_TRUE(replace(dir_ / "link.png", "through", &error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.png"));
  EXPECT_EQ(slurp(dir_ / "victim"), "through");
  // out.png.partial belongs here: it is the link planted above, not a leftover.
  expect_only({"out.png", "victim", "out.png.partial", "link.png"});
}

TEST_F(SafeFilesTest, FifosAndDevicesStayWhatTheyAre) {
  std::string error;
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  // The reader needs its own thread, since opening a FIFO to read waits for a writer. Joining it
  // before looking at got makes that access free of a race.
  std::thread reader([&] { got = slurp(fifo); });
  EXPECT_TRUE(replace(fifo, "into the pipe", &error)) << error;
  reader.join();
  EXPECT_EQ(got, "into the pipe");
  EXPECT_TRUE(fs::is_fifo(fifo));
  // Nobody reading: refused after a bounded wait.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_FALSE(replace(fifo, "lost", &error));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(20));
  EXPECT_NE(error.find("a FIFO that nobody reads"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_FALSE(open_for_reading(fifo, &error));  // and nobody writing
  EXPECT_NE(error.find("a FIFO that nobody writes"), std::string::npos) << error;
  // A device that takes no bytes (a copy of /dev/full, where root can make one).
  const fs::path full = dir_ / "full";
  if (mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0) {
    EXPECT_FALSE(replace(full, std::string(8192, 'x'), &error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_character_file(full));
  }
  EXPECT_FALSE(replace(dir_, "x", &error));
  EXPECT_NE(error.find("a folder"), std::string::npos) << error;
  expect_only({"fifo", "full"});
}

TEST_F(SafeFilesTest, LogsFollowNoLinkAndTruncateOrAppendOnlyAFile) {
  std::string error;
  std::ofstream(dir_ / "victim") << "precious";
  fs::create_symlink(dir_ / "victim", dir_ / "log");
  // With append false a followed link would empty the victim, which the read below would reveal.
  EXPECT_EQ(open_log(dir_ / "log", false, &error), nullptr);
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  EXPECT_EQ(slurp(dir_ / "victim"), "precious");
  const fs::path log = dir_ / "real.log";
  // The first pass creates the file with one line, the second appends to make two, and the third
  // truncates back to one.
  for (const bool append : {false, true, false}) {
    std::FILE* out = open_log(log, append, &error);
    ASSERT_NE(out, nullptr) << error;
    EXPECT_TRUE(writes("line\n", out));
    EXPECT_EQ(std::fclose(out), 0);
    EXPECT_EQ(slurp(log), append ? "line\nline\n" : "line\n");
  }
}

}  // namespace
}  // namespace rcheli
