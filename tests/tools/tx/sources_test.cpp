/*
 * Tests where stick positions come from: a timed script or the keys of a terminal. Script text is
 * parsed into steps, which a source then samples by time; key bytes are decoded into keys, which
 * are applied to the sticks, and the keyboard source is tested with both stages joined on a
 * pseudo-terminal. Malformed, endless and out-of-range input is covered as well.
 */
#include "tools/tx/sources.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "tests/link/pty_fixture.h"

namespace rcheli::tx {
namespace {

bool same(const TxSticks& a, const TxSticks& b) {
  return a.channel == b.channel && a.switches == b.switches;
}

// The name passed here is what each parse error must start with, as the malformed-line test
// checks.
std::vector<ScriptStep> parse(const std::string& text) {
  std::istringstream in(text);
  return parse_script(in, "demo.txt");
}

TEST(ParseScriptTest, ReadsStepsCommentsAndOptionalSwitch) {
  const auto steps = parse(
      "# seconds c0 c1 c2 c3 switch\n"
      "\n"
      "0    550 500 450 500      # neutral\n"
      "1.5  560 510 600 490 0x01\n"
      "  1.5 0 0x0D0D 65535 0 255\n");
  // Comment and blank lines give no step. The last two steps share the time 1.5, so equal times
  // are accepted; a time that goes back is refused in the next test.
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].seconds, 0.0);
  EXPECT_TRUE(same(steps[0].sticks, {{550, 500, 450, 500}, 0}));
  EXPECT_EQ(steps[1].seconds, 1.5);
  EXPECT_TRUE(same(steps[1].sticks, {{560, 510, 600, 490}, 1}));
  EXPECT_TRUE(same(steps[2].sticks, {{0, 0x0D0D, 65535, 0}, 255}));
}

TEST(ParseScriptTest, MalformedLinesNameTheirLineNumber) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"0 1 2 3\n", "line 1: expected"},
      {"0 1 2 3 4\n# ok\n1 1 2 3 4 5 6\n", "line 3: expected"},
      {"0 1 2 3 4\nsoon 1 2 3 4\n", "line 2: 'soon' is not a time"},
      {"-1 1 2 3 4\n", "line 1: '-1'"},
      {"nan 1 2 3 4\n", "line 1:"},
      {"2 1 2 3 4\n1 1 2 3 4\n", "line 2: time 1 comes before"},
      {"0 1 2 70000 4\n", "line 1: channel 2"},
      {"0 1 2 3 4 256\n", "line 1: switch"},
      {"# nothing\n\n", "no stick positions"},
  };
  for (const auto& c : cases) {
    try {
      parse(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << e.what() << " for " << c.text;
      EXPECT_EQ(std::string(e.what()).rfind("demo.txt", 0), 0u) << e.what();
    }
  }
}

// Input without an end: `line` repeated for ever, counting what was taken.
class EndlessInput : public std::streambuf {
 public:
  explicit EndlessInput(std::string line) : line_(std::move(line)) {}
  std::uint64_t taken() const { return taken_; }

 private:
  // Called when the buffer is used up; it offers the same line again and does not report an end.
  // The line must not be empty, as its first character is returned. taken_ grows by a whole line
  // per refill, so it can run ahead of what the parser has used.
  int_type underflow() override {
    taken_ += line_.size();
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(line_[0]);
  }
  std::string line_;
  std::uint64_t taken_ = 0;
};

// An endless line (e.g. /dev/zero as the script) or endless valid lines are
// refused at the bound, having read little more than it.
TEST(ParseScriptTest, EndlessInputIsRefusedAtItsBound) {
  const struct {
    std::string pattern;
    const char* message;
    std::uint64_t most_read;
  } cases[] = {
      {std::string(64, '\0'), "demo.txt line 1: longer than 4096 bytes", 2 * kMaxScriptLine},
      {"0 1 2 3 4 # ok\n" + std::string(5000, ' '), "demo.txt line 2: longer than 4096 bytes",
       2 * kMaxScriptLine + 5015},
      {"0 1 2 3 4\n", "demo.txt line 1000001: more than 1000000 stick positions",
       10 * (kMaxScriptSteps + 2)},
  };
  for (const auto& c : cases) {
    EndlessInput input(c.pattern);
    std::istream in(&input);
    try {
      parse_script(in, "demo.txt");
      ADD_FAILURE() << "accepted endless input";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_LE(input.taken(), c.most_read) << c.message;
  }
}

TEST(ScriptSourceTest, HoldsEachStepUntilTheNextAndEndsAtTheLast) {
  const TxSticks a{{600, 500, 450, 500}, 0}, b{{550, 400, 450, 500}, 1};
  // Before the first step, at 0.5 s, the sticks are neutral. The last step is still given at
  // exactly 2.0 s, and the source ends just after it.
  ScriptSource source({{0.5, a}, {1.0, b}, {2.0, a}});
  const struct {
    double t;
    bool more;
    TxSticks sticks;
  } samples[] = {{0.0, true, kNeutralSticks},
                 {0.49, true, kNeutralSticks},
                 {0.5, true, a},
                 {0.99, true, a},
                 {1.0, true, b},
                 {1.99, true, b},
                 {2.0, true, a},
                 {2.01, false, {}}};
  for (const auto& s : samples) {
    TxSticks out{};
    EXPECT_EQ(source.sample(s.t, out), s.more) << s.t;
    // Once the source has ended, the sticks are not compared.
    if (s.more) {
      EXPECT_TRUE(same(out, s.sticks)) << s.t;
    }
  }
}

TEST(KeyDecoderTest, ArrowSequencesAndPlainKeys) {
  const struct {
    std::vector<unsigned char> bytes;
    std::vector<int> keys;
  } cases[] = {
      {{'w', 's'}, {'w', 's'}},
      {{0x1B, '[', 'A', 0x1B, '[', 'B', 0x1B, '[', 'C', 0x1B, '[', 'D'},
       {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
      {{0x1B, 'O', 'A'}, {kKeyUp}},                              // application cursor mode
      {{0x1B, '[', '1', ';', '5', 'C', 'r'}, {kKeyRight, 'r'}},  // with modifiers
      {{0x1B, '[', '5', '~', 'q'}, {'q'}},                       // page up: ignored
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    std::vector<int> keys;
    for (unsigned char b : c.bytes) {
      // A negative result means that no key is complete yet, or that the sequence is ignored. The
      // decoder remembers its place in a sequence between bytes, so each case starts with a new
      // one.
      const int key = decoder.feed(b);
      if (key >= 0) keys.push_back(key);
    }
    EXPECT_EQ(keys, c.keys);
  }
}

// In the pilot's sense of a mode-2 radio. The model rolls left for a higher
// lateral count and yaws left for a higher tail count, so right arrow and d
// lower theirs; up (forward stick, nose down) and w (collective up) raise
// theirs.
TEST(ApplyKeyTest, KeysMoveTheirSticksTheWayThePilotMeans) {
  struct Case {
    int key;
    int channel;
    int change;  // counts
  };
  const Case cases[] = {
      {kKeyRight, 0, -10}, {kKeyLeft, 0, +10}, {kKeyUp, 1, +10}, {kKeyDown, 1, -10},
      {'w', 2, +10},       {'s', 2, -10},      {'d', 3, -10},    {'a', 3, +10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TxSticks sticks = kNeutralSticks;
    EXPECT_EQ(apply_key(c.key, sticks), KeyAction::moved);
    for (int k = 0; k < 4; ++k) {
      // The other three channels must stay put. The 16-bit counts are promoted to int before
      // subtracting, so a lowered stick gives -10 and not a wrapped value.
      EXPECT_EQ(sticks.channel[k] - kNeutralSticks.channel[k], k == c.channel ? c.change : 0) << k;
    }
  }
  TxSticks sticks = kNeutralSticks;
  EXPECT_EQ(apply_key('r', sticks), KeyAction::reset);
  EXPECT_EQ(apply_key('q', sticks), KeyAction::quit);
  EXPECT_EQ(apply_key('x', sticks), KeyAction::none);
  apply_key(kKeyRight, sticks);
  EXPECT_EQ(apply_key('c', sticks), KeyAction::moved);
  EXPECT_TRUE(same(sticks, kNeutralSticks));
}

// Held down, every key stops at the radio's end of its channel: lateral
// 350..750, longitudinal 300..700, collective 340..650, tail 300..700.
TEST(ApplyKeyTest, CountsStayWithinTheRadiosRange) {
  const int low[4] = {350, 300, 340, 300};
  const int high[4] = {750, 700, 650, 700};
  const int keys[] = {kKeyRight, kKeyLeft, kKeyUp, kKeyDown, 'w', 's', 'd', 'a'};
  for (int key : keys) {
    SCOPED_TRACE(key);
    TxSticks sticks = kNeutralSticks;
    int reached[4] = {};
    // 100 presses of 10 counts make 1000, more than the widest range of 400, so a key that works
    // must reach its end.
    for (int press = 0; press < 100; ++press) apply_key(key, sticks);
    for (int k = 0; k < 4; ++k) reached[k] = sticks.channel[k];
    for (int k = 0; k < 4; ++k) {
      EXPECT_GE(reached[k], low[k]) << k;
      EXPECT_LE(reached[k], high[k]) << k;
    }
    // It gets to the end: each key's channel is at low or high.
    bool at_an_end = false;
    // Neutral is not an end of any channel, so only the channel that the key moved can satisfy
    // this.
    for (int k = 0; k < 4; ++k)
      at_an_end = at_an_end || reached[k] == low[k] || reached[k] == high[k];
    EXPECT_TRUE(at_an_end);
  }
  // Counts from outside the range (a script's) come back into it on a press.
  TxSticks wild{{5, 0, 65530, 0}, 0};
  // Plain 16-bit sums would go wrong here: 0 - 10 wraps to 65526, and 65530 + 10 to 4. The results
  // must be 300 and 650 instead. Channel 3 gets no press and keeps its 0, so a press corrects just
  // its own channel.
  apply_key(kKeyLeft, wild);
  apply_key(kKeyDown, wild);
  apply_key('w', wild);
  EXPECT_TRUE(same(wild, {{350, 300, 650, 0}, 0}));
}

TEST(KeyboardSourceTest, NeedsATerminal) {
  // Opens without trouble but is not a terminal, so the refusal is about the kind of file and not
  // a bad descriptor.
  const int not_a_terminal = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_THROW(KeyboardSource source(not_a_terminal), std::runtime_error);
  ::close(not_a_terminal);
}

TEST(KeyboardSourceTest, KeysFromTheTerminalSteerAndResetHolds) {
  test::Pty terminal;
  const int fd = ::open(terminal.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    // The inner block ends the source's life before the terminal's mode is read back below.
    KeyboardSource source(fd);
    terminal.write({0x1B, '[', 'C', 'w', 'r'});
    // Five bytes: three for the right arrow, then w and r. Without the wait, the sample could run
    // before they arrive.
    ASSERT_TRUE(test::wait_queued(fd, 5));
    TxSticks out{};
    ASSERT_TRUE(source.sample(1.0, out));
    EXPECT_TRUE(same(out, {{540, 500, 460, 500}, 1}));
    // The reset switch is held by the time passed to sample(), not by a real clock, so the test
    // steps over the end of the hold without sleeping.
    ASSERT_TRUE(source.sample(1.0 + kResetHold - 0.01, out));
    EXPECT_EQ(out.switches, 1);
    ASSERT_TRUE(source.sample(1.0 + kResetHold + 0.01, out));
    EXPECT_EQ(out.switches, 0);
    terminal.write({'q'});
    ASSERT_TRUE(test::wait_queued(fd, 1));
    EXPECT_FALSE(source.sample(2.0, out));
  }
  termios t{};
  ASSERT_EQ(::tcgetattr(fd, &t), 0);
  EXPECT_NE(t.c_lflag & ICANON, 0u);  // the terminal is given back as it was
  ::close(fd);
}

}  // namespace
}  // namespace rcheli::tx
