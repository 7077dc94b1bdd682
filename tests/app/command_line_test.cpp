// rcheli's command line: what it refuses (one plain line and "try --help",
// status 2) and the combinations it takes, as tables.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace rcheli {
namespace {

// Everything one call leaves behind: the status, the filled-in command line and the text of both
// streams, copied out so that a test can check it after the streams are closed.
struct Parsed {
  std::optional<int> status;  // set when the program would end at once
  RcheliCommandLine line;
  std::string out, err;
};

// Runs the parser in-process as main would, with two memory streams in place of the terminal. The
// arguments come by value because the program name is put in front of them and the parser gets
// writable pointers into them; {"--port", "3"} arrives as an argc of 3.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "rcheli");
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not grow or be reordered from here
  // until the parser has returned; that is why the program name goes in first.
  for (std::string& a : args) argv.push_back(a.data());
  Parsed p;
  char* out_text = nullptr;
  char* err_text = nullptr;
  std::size_t out_size = 0, err_size = 0;
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = open_memstream(&err_text, &err_size);
  p.status = parse_command_line(static_cast<int>(argv.size()), argv.data(), &p.line, out, err);
  // Closing comes before reading: open_memstream sets the text pointer and size only on a flush or
  // a close. The buffers outlive the streams and are the caller's to free, which happens once they
  // are copied.
  std::fclose(out);
  std::fclose(err);
  p.out.assign(out_text, out_size);
  p.err.assign(err_text, err_size);
  std::free(out_text);
  std::free(err_text);
  return p;
}

// One line in plain words and "try --help", never the usage nor the
// parser's own words; status 2.
TEST(RcheliCommandLine, AWrongCommandLineGetsOnePlainLine) {
  // Each row gives the arguments without the program name. Where several things are wrong only one
  // is reported: "--bogus=3 --port" complains of the unknown option, not of the missing N. A spot
  // is refused by its bad part ('2000'), a list of holds is quoted whole ('w,x').
  const struct {
    std::vector<std::string> args;
    const char* says;  // the whole line, between "rcheli: " and "; try --help"
  } cases[] = {
      // Conflicts.
      {{"--free-flight", "--keyboard-sticks", "--port", "3"},
       "--port cannot be used with --keyboard-sticks"},
      {{"--window-keys", "--port", "3"}, "--port cannot be used with --keyboard-sticks"},
      {{"--record", "f.rcrec", "--no-record"}, "--record cannot be used with --no-record"},
      {{"--replay", "f.rcrec", "--record", "g.rcrec"}, "--record cannot be used with --replay"},
      {{"--replay", "f.rcrec", "--no-record"}, "--no-record cannot be used with --replay"},
      {{"--replay", "f.rcrec", "--port", "3"}, "--port cannot be used with --replay"},
      {{"--replay", "f.rcrec", "--free-flight"}, "--free-flight cannot be used with --replay"},
      {{"--replay", "f.rcrec", "--holds", "w"}, "--holds cannot be used with --replay"},
      {{"--replay", "f.rcrec", "--keyboard-sticks"},
       "--keyboard-sticks cannot be used with --replay"},
      {{"--replay", "f.rcrec", "--lesson", "1"}, "--lesson cannot be used with --replay"},
      // Values out of their range, in the words rcheli-tx --com has.
      {{"--lesson", "0"}, "--lesson: '0' is not a whole number from 1 to 9"},
      {{"--lesson", "10"}, "--lesson: '10' is not a whole number from 1 to 9"},
      {{"--port", "256"}, "--port: '256' is not a whole number from 0 to 255"},
      {{"--port", "-1"}, "--port: '-1' is not a whole number from 0 to 255"},
      {{"--port", "three"}, "--port: 'three' is not a whole number from 0 to 255"},
      {{"--port", "3.0"}, "--port: '3.0' is not a whole number from 0 to 255"},
      {{"--seed", "-1"}, "--seed: '-1' is not a whole number, 0 or more"},
      {{"--gyro-gain", "2"}, "--gyro-gain: '2' is not a number from 0 to 1.5"},
      {{"--gyro-gain", "nan"}, "--gyro-gain: 'nan' is not a number from 0 to 1.5"},
      {{"--eye-height", "0"}, "--eye-height: '0' is not a number from 0.5 to 100"},
      {{"--pilot-spot", "2000,0"}, "--pilot-spot: '2000' is not a number from -1000 to 1000"},
      {{"--pilot-spot", "a,b"}, "--pilot-spot: 'a' is not a number from -1000 to 1000"},
      {{"--gyro", "sideways"}, "--gyro: 'sideways' is not off, rate or heading"},
      {{"--gusts", "gale"}, "--gusts: 'gale' is not off, light, moderate or strong"},
      {{"--holds", "w,x"}, "--holds: 'w,x' is not 'none' or a comma list of u,v,w,p,q,r"},
      {{"--wind", "gale"},
       "--wind: wind speed: expected a number and a unit, e.g. 10mph or 10mph,90"},
      // Values missing or one too many, options it does not know.
      {{"--port"}, "--port needs N"},
      {{"--pilot-spot", "3"}, "--pilot-spot needs X,Y"},
      {{"--replay"}, "--replay needs FILE"},
      {{"--free-flight=maybe"}, "--free-flight takes no value"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus=3", "--port"}, "unknown option --bogus"},
      {{"-z"}, "unknown option -z"},
      {{"3"}, "unexpected argument '3'"},
      // Bytes a terminal would act on are shown, not sent.
      {{"\x1b]0;T\x07"}, "unexpected argument '\\x1b]0;T\\x07'"},
  };
  for (const auto& c : cases) {
    std::string typed;
    for (const std::string& a : c.args) typed += " " + a;
    // Names the row in a failure message, since all rows share the checks below.
    SCOPED_TRACE(typed);
    const Parsed p = parse(c.args);
    // An empty status compares unequal to 2, so a line that was wrongly accepted fails here
    // without the optional being read.
    EXPECT_EQ(p.status, 2);
    // The whole text is compared, so a second line or a usage text after the right message fails
    // too.
    EXPECT_EQ(p.err, std::string("rcheli: ") + c.says + "; try --help\n");
    EXPECT_EQ(p.out, "");
  }
}

TEST(RcheliCommandLine, KeyboardSticksNeverFlyTheExactModeWithoutAPort) {
  // The first element spells out its type because the list's element type is deduced from it; the
  // second, in bare braces, is then converted to that type.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--keyboard-sticks"}, {"--keyboard-sticks", "--holds", "w"}}) {
    const Parsed p = parse(args);
    // Refused, or taken as free flight: never the exact mode on no port.
    if (!p.status) {
      // The argument count tells the two cases apart in a failure: 1 or 3.
      EXPECT_TRUE(p.line.flight.free_flight) << args.size();
    } else {
      // Any status lands here, 0 included, so ending quietly with success fails as well.
      EXPECT_EQ(p.status, 2);
    }
  }
}

TEST(RcheliCommandLine, TheCombinationsItTakes) {
  // Rows are filled by position: free flight, keyboard sticks, no record, then port, record and
  // replay. A new field has to go into every row in the same place.
  const struct {
    std::vector<std::string> args;
    bool free_flight, keyboard_sticks, no_record;
    // Empty means no port was given, which differs from port 0, a valid number with its own row.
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
    // The first row has no arguments, so args[0] may be read only after the size check.
    SCOPED_TRACE(c.args.size() > 0 ? c.args[0] : "(none)");
    const Parsed p = parse(c.args);
    // Stops the test at the first refused row and prints the parser's reason, as the fields below
    // mean something only for an accepted line.
    ASSERT_FALSE(p.status) << p.err;
    EXPECT_EQ(p.line.flight.free_flight, c.free_flight);
    EXPECT_EQ(p.line.keyboard_sticks, c.keyboard_sticks);
    EXPECT_EQ(p.line.no_record, c.no_record);
    EXPECT_EQ(p.line.port, c.port);
    EXPECT_EQ(p.line.record, c.record);
    EXPECT_EQ(p.line.replay, c.replay);
    // An accepted line must also be silent: a warning on the error stream fails the row.
    EXPECT_EQ(p.err, "");
  }
}

}  // namespace
}  // namespace rcheli
