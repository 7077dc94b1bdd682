// The start-up dialogue, driven through in-memory console streams.
#include "app/console.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>

namespace rcheli {
namespace {

namespace fs = std::filesystem;

TEST(PortNumber, Parsing) {
  struct Case {
    const char* line;
    std::optional<int> expected;
  };
  const Case cases[] = {
      {"1", 1},
      {" 3 \r", 3},
      {"+4", 4},
      {"-1", -1},
      {"256", 256},
      {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
      {"", std::nullopt},
      {"COM1", std::nullopt},
      {"1x", std::nullopt},
      {"1 2", std::nullopt},
      {"+-1", std::nullopt},
      {"-", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_port_number(c.line), c.expected) << c.line;
}

// A console: `input` is what the person types; what the program prints on
// standard output and standard error is collected.
struct Console {
  explicit Console(const std::string& input) : text(input) {
    in = fmemopen(text.data(), text.size(), "r");
    out = open_memstream(&out_buf, &out_len);
    err = open_memstream(&err_buf, &err_len);
  }
  ~Console() {
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    free(out_buf);
    free(err_buf);
  }
  PortHandle run() {
    const PortHandle h = ask_for_stick_port(in, out, err);
    std::fflush(out);
    std::fflush(err);
    return h;
  }
  std::string printed() const { return {out_buf, out_len}; }
  std::string errors() const { return {err_buf, err_len}; }

  std::string text;
  std::FILE *in, *out, *err;
  char *out_buf = nullptr, *err_buf = nullptr;
  std::size_t out_len = 0, err_len = 0;
};

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/rcheli-console-XXXXXX";
    config = mkdtemp(tmpl);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    fs::create_directories(config / "rcheli" / "ports");
  }
  void TearDown() override { fs::remove_all(config); }
  fs::path config;
};

TEST_F(ConsoleTest, EndOfInputGivesUp) {
  Console c("");
  EXPECT_EQ(c.run(), -1);
  EXPECT_EQ(c.printed(), kPortPrompt);
}

TEST_F(ConsoleTest, EveryProblemIsOneLineAndThePromptAgain) {
  // Not a number; a number no port has; a negative one; a COM number with
  // nothing behind it; then the input ends.
  fs::create_symlink("/dev/rcheli-no-such-device", config / "rcheli" / "ports" / "COM9");
  Console c("two\n256\n-1\n9\n");
  EXPECT_EQ(c.run(), -1);
  std::string prompts;
  for (int i = 0; i < 5; ++i) prompts += kPortPrompt;
  EXPECT_EQ(c.printed(), prompts);
  const std::string e = c.errors();
  EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 4) << e;
  EXPECT_NE(e.find("Please type the port number"), std::string::npos) << e;
  EXPECT_NE(e.find("COM256: there is no such port"), std::string::npos) << e;
  EXPECT_NE(e.find("COM-1: there is no such port"), std::string::npos) << e;
  EXPECT_NE(e.find("COM9 (" + (config / "rcheli/ports/COM9").string() + "): no such device"),
            std::string::npos)
      << e;
}

TEST_F(ConsoleTest, NumberOnALastLineWithoutANewlineIsTaken) {
  int master, slave;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  fs::create_symlink(name, config / "rcheli" / "ports" / "COM7");
  Console c("7");  // printf 7 | rcheli
  const PortHandle h = c.run();
  EXPECT_GE(h, 3) << c.errors();
  close_port(h);
  close(slave);
  close(master);
}

TEST_F(ConsoleTest, ProblemsAreSaidAsTheyAre) {
  struct Case {
    std::string input, said;
  } cases[] = {
      // Too large even for the number type: said as typed, not as another number.
      {"99999999999999999999\n",
       "COM99999999999999999999: there is no such port (out of range); port numbers go from 1 "
       "to 255"},
      {"+300\n", "COM300: there is no such port (out of range)"},
      // A line longer than any number: dropped, not buffered whole.
      {std::string(5000, '1') + "\n", "That line is too long (over 256 characters)"},
      // Input without line ends (as /dev/zero gives): the dialogue ends.
      {std::string(kMaxDroppedLine + 300, '\0'), "The input runs on for over"},
  };
  for (const Case& c : cases) {
    Console console(c.input);
    EXPECT_EQ(console.run(), -1);
    const std::string e = console.errors();
    EXPECT_NE(e.find(c.said), std::string::npos) << e.substr(0, 300);
  }
  // A link to something that is no port: says what it points at.
  fs::create_symlink("/dev/null", config / "rcheli" / "ports" / "COM5");
  Console null_link("5\n");
  EXPECT_EQ(null_link.run(), -1);
  EXPECT_NE(null_link.errors().find("COM5 (" + (config / "rcheli/ports/COM5").string() +
                                    "): not a port: /dev/null is a character device that is "
                                    "not a terminal"),
            std::string::npos)
      << null_link.errors();
}

TEST_F(ConsoleTest, OpensALinkedPseudoTerminal) {
  int master, slave;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  fs::create_symlink(name, config / "rcheli" / "ports" / "COM7");
  Console c("0\n7\n");
  const PortHandle h = c.run();
  EXPECT_GE(h, 3);
  EXPECT_EQ(c.printed(), std::string(kPortPrompt) + kPortPrompt);
  EXPECT_NE(c.errors().find("COM0"), std::string::npos) << c.errors();
  // The same port a second time is in use.
  Console again("7\n");
  EXPECT_EQ(again.run(), -1);
  EXPECT_NE(again.errors().find("in use"), std::string::npos) << again.errors();
  close(h);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace rcheli
