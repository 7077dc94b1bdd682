// rcheli's command line: the combinations it refuses (one line naming the
// conflict, the usage, status 2) and those it takes, as a table.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace rcheli {
namespace {

struct Parsed {
  std::optional<int> status;  // set when the program would end at once
  RcheliCommandLine line;
  std::string out, err;
};

Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "rcheli");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  Parsed p;
  char* out_text = nullptr;
  char* err_text = nullptr;
  std::size_t out_size = 0, err_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = open_memstream(&err_text, &err_size);
  p.status = parse_command_line(static_cast<int>(argv.size()), argv.data(), &p.line, out, err);
  std::fclose(out);
  std::fclose(err);
  p.out.assign(out_text, out_size);
  p.err.assign(err_text, err_size);
  std::free(out_text);
  std::free(err_text);
  return p;
}

TEST(RcheliCommandLine, ConflictsAreRefusedNamingThem) {
  const struct {
    std::vector<std::string> args;
    const char* says;  // in the first line
  } cases[] = {
      {{"--free-flight", "--keyboard-sticks", "--port", "3"}, "--port"},
      {{"--record", "f.rcrec", "--no-record"}, "--no-record"},
      {{"--replay", "f.rcrec", "--record", "g.rcrec"}, "--record"},
      {{"--replay", "f.rcrec", "--no-record"}, "--no-record"},
      {{"--replay", "f.rcrec", "--port", "3"}, "--port"},
      {{"--replay", "f.rcrec", "--free-flight"}, "--free-flight"},
      {{"--replay", "f.rcrec", "--holds", "w"}, "--holds"},
      {{"--replay", "f.rcrec", "--keyboard-sticks"}, "--keyboard-sticks"},
      {{"--replay", "f.rcrec", "--lesson", "1"}, "--lesson"},
      {{"--lesson", "0"}, "--lesson"},
      {{"--lesson", "10"}, "--lesson"},
      {{"--wind", "gale"}, "--wind"},
      {{"--pilot-spot", "3"}, "--pilot-spot"},
      // Values out of their range, and options it does not know.
      {{"--holds", "w,x"}, "--holds: 'w,x'"},
      {{"--port", "256"}, "--port"},
      {{"--port", "-1"}, "--port"},
      {{"--port", "three"}, "--port"},
      {{"--gyro", "sideways", "--free-flight"}, "--gyro"},
      {{"--gyro-gain", "2", "--free-flight"}, "--gyro-gain"},
      {{"--bogus"}, "--bogus"},
  };
  for (const auto& c : cases) {
    std::string typed;
    for (const std::string& a : c.args) typed += " " + a;
    SCOPED_TRACE(typed);
    const Parsed p = parse(c.args);
    EXPECT_EQ(p.status, 2);
    const std::string first = p.err.substr(0, p.err.find('\n'));
    EXPECT_EQ(first.rfind("rcheli: ", 0), 0u) << p.err;
    EXPECT_NE(first.find(c.says), std::string::npos) << first;
    EXPECT_NE(p.err.find("--free-flight"), std::string::npos) << "no usage after the line";
    EXPECT_EQ(p.out, "");
  }
}

TEST(RcheliCommandLine, KeyboardSticksNeverFlyTheExactModeWithoutAPort) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--keyboard-sticks"}, {"--keyboard-sticks", "--holds", "w"}}) {
    const Parsed p = parse(args);
    // Refused, or taken as free flight: never the exact mode on no port.
    if (!p.status) {
      EXPECT_TRUE(p.line.flight.free_flight) << args.size();
    } else {
      EXPECT_EQ(p.status, 2);
    }
  }
}

TEST(RcheliCommandLine, TheCombinationsItTakes) {
  const struct {
    std::vector<std::string> args;
    bool free_flight, keyboard_sticks, no_record;
    std::optional<int> port;
    const char* record;
    const char* replay;
  } cases[] = {
      {{}, false, false, false, std::nullopt, "", ""},
      {{"--port", "3"}, false, false, false, 3, "", ""},
      {{"--port", "0"}, false, false, false, 0, "", ""},
      {{"--record", "f.rcrec", "--port", "255"}, false, false, false, 255, "f.rcrec", ""},
      {{"--free-flight", "--beginner", "--keyboard-sticks"},
       true,
       true,
       false,
       std::nullopt,
       "",
       ""},
      {{"--free-flight", "--no-record", "--port", "2"}, true, false, true, 2, "", ""},
      {{"--replay", "f.rcrec"}, false, false, false, std::nullopt, "", "f.rcrec"},
      // What only free flight has means free flight: the aids, the air, a
      // lesson, the keyboard's sticks and the pilot's spot.
      {{"--gyro", "rate"}, true, false, false, std::nullopt, "", ""},
      {{"--gyro-gain", "1"}, true, false, false, std::nullopt, "", ""},
      {{"--self-level"}, true, false, false, std::nullopt, "", ""},
      {{"--altitude-hold"}, true, false, false, std::nullopt, "", ""},
      {{"--beginner"}, true, false, false, std::nullopt, "", ""},
      {{"--wind", "10,90"}, true, false, false, std::nullopt, "", ""},
      {{"--gusts", "light"}, true, false, false, std::nullopt, "", ""},
      {{"--lesson", "1", "--port", "1"}, true, false, false, 1, "", ""},
      {{"--keyboard-sticks"}, true, true, false, std::nullopt, "", ""},
      {{"--pilot-spot", "10,20"}, true, false, false, std::nullopt, "", ""},
      {{"--eye-height", "3"}, true, false, false, std::nullopt, "", ""},
      {{"--holds", "w"}, false, false, false, std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size() > 0 ? c.args[0] : "(none)");
    const Parsed p = parse(c.args);
    ASSERT_FALSE(p.status) << p.err;
    EXPECT_EQ(p.line.flight.free_flight, c.free_flight);
    EXPECT_EQ(p.line.keyboard_sticks, c.keyboard_sticks);
    EXPECT_EQ(p.line.no_record, c.no_record);
    EXPECT_EQ(p.line.port, c.port);
    EXPECT_EQ(p.line.record, c.record);
    EXPECT_EQ(p.line.replay, c.replay);
    EXPECT_EQ(p.err, "");
  }
}

}  // namespace
}  // namespace rcheli
