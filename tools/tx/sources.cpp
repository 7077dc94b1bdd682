/*
 * Supplies stick positions for each frame, from a timed script or from terminal keys. parse_script
 * checks the text and builds steps in time order, which ScriptSource searches by the time given to
 * sample. KeyboardSource::sample drains the waiting input, passes each byte through KeyDecoder and
 * each finished key to apply_key, which moves the sticks or asks for a reset or quit. Both sources
 * end by returning false, and their status() reads what sample last stored.
 */
#include "tools/tx/sources.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "tools/tx/number_parsing.h"

namespace rcheli::tx {

// --- Scripts -----------------------------------------------------------------

namespace {

// The next line of `in` without its newline, at most kMaxScriptLine bytes;
// false at the end. A longer line sets `too_long` and is not read further.
bool read_bounded_line(std::istream& in, std::string& line, bool& too_long) {
  line.clear();
  too_long = false;
  std::streambuf* buffer = in.rdbuf();
  for (;;) {
    const int c = buffer->sbumpc();
    // A last line without a newline still counts; an end with nothing read returns false.
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return !line.empty();
    }
    if (c == '\n') return true;
    // The newline is looked for first, so a line of exactly kMaxScriptLine bytes passes and one
    // more byte makes it too long.
    if (line.size() == kMaxScriptLine) {
      too_long = true;
      return true;
    }
    line.push_back(static_cast<char>(c));
  }
}

}  // namespace

std::vector<ScriptStep> parse_script(std::istream& in, const std::string& name) {
  std::vector<ScriptStep> steps;
  std::string line;
  line.reserve(kMaxScriptLine);
  bool too_long = false;
  for (std::uint64_t number = 1; read_bounded_line(in, line, too_long); ++number) {
    const auto fail = [&](const std::string& what) {
      return std::runtime_error(name + " line " + std::to_string(number) + ": " + what);
    };
    if (too_long) throw fail("longer than " + std::to_string(kMaxScriptLine) + " bytes");
    // Without a '#', find gives npos and the whole line is kept. A line that is all comment has no
    // fields and is skipped, yet still counts in number.
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    std::vector<std::string> field;
    for (std::string f; fields >> f;) field.push_back(f);
    if (field.empty()) continue;
    if (field.size() != 5 && field.size() != 6) {
      throw fail("expected 'seconds c0 c1 c2 c3 [switch]', found " + std::to_string(field.size()) +
                 " fields");
    }
    ScriptStep step;
    const std::string& time = field[0];
    const auto [end, error] = std::from_chars(time.data(), time.data() + time.size(), step.seconds);
    // from_chars also takes inf, nan and negative numbers, and stops quietly at the first
    // character that does not fit, so each case is ruled out here.
    if (error != std::errc() || end != time.data() + time.size() || !std::isfinite(step.seconds) ||
        step.seconds < 0) {
      throw fail("'" + time + "' is not a time in seconds from 0 on");
    }
    // The binary search in ScriptSource::sample relies on this order. Equal times are allowed.
    if (!steps.empty() && step.seconds < steps.back().seconds) {
      throw fail("time " + time + " comes before the previous line's");
    }
    // parse_number knows nothing of lines, so its message is caught and thrown again with the
    // script's name and line number in front.
    try {
      for (int k = 0; k < 4; ++k) {
        step.sticks.channel[k] = static_cast<std::uint16_t>(
            parse_number(field[1 + k], 65535, "channel " + std::to_string(k)));
      }
      if (field.size() == 6) {
        step.sticks.switches = static_cast<std::uint8_t>(parse_number(field[5], 255, "switch"));
      }
    } catch (const std::invalid_argument& e) {
      throw fail(e.what());
    }
    if (steps.size() == kMaxScriptSteps) {
      throw fail("more than " + std::to_string(kMaxScriptSteps) + " stick positions");
    }
    steps.push_back(step);
  }
  if (in.bad()) throw std::runtime_error(name + ": cannot be read");
  if (steps.empty()) throw std::runtime_error(name + ": no stick positions in it");
  return steps;
}

ScriptSource::ScriptSource(std::vector<ScriptStep> steps) : steps_(std::move(steps)) {
  // The other methods call steps_.back(), which needs at least one step.
  if (steps_.empty()) throw std::invalid_argument("a script needs at least one step");
}

double ScriptSource::end_seconds() const {
  return steps_.back().seconds;
}

bool ScriptSource::sample(double seconds, TxSticks& out) {
  now_ = seconds;
  if (seconds > steps_.back().seconds) return false;
  // The last step whose time has come.
  const auto after =
      std::upper_bound(steps_.begin(), steps_.end(), seconds,
                       [](double t, const ScriptStep& step) { return t < step.seconds; });
  // upper_bound finds the first step later than seconds, so the one before it applies. With steps
  // at 1, 2, 2 and 5 s, time 2 gives the second of the pair at 2, and time 0.5 gives neutral
  // sticks.
  out = after == steps_.begin() ? kNeutralSticks : std::prev(after)->sticks;
  return true;
}

std::string ScriptSource::status() const {
  char text[64];
  std::snprintf(text, sizeof text, "script %.1f / %.1f s", now_, steps_.back().seconds);
  return text;
}

// --- Keyboard ----------------------------------------------------------------

int KeyDecoder::feed(unsigned char byte) {
  // state_ outlasts the call, so a sequence split over two reads still decodes. For ESC [ 1 ; 5 A
  // it goes from 0 to 1 to 2, stays at 2 through the parameters, and A returns kKeyUp with state_
  // back at 0.
  switch (state_) {
    case 1:
      state_ = (byte == '[' || byte == 'O') ? 2 : 0;
      return state_ == 2 ? -1 : byte;  // a lone ESC followed by a key: take the key
    case 2:
      if (byte >= '0' && byte <= '9') return -1;  // parameters, e.g. ESC [ 1 ; 5 A
      if (byte == ';') return -1;
      state_ = 0;
      switch (byte) {
        case 'A':
          return kKeyUp;
        case 'B':
          return kKeyDown;
        case 'C':
          return kKeyRight;
        case 'D':
          return kKeyLeft;
        default:
          return -1;  // some other function key
      }
    default:
      if (byte == 0x1B) {
        state_ = 1;
        return -1;
      }
      return byte;
  }
}

namespace {
// One key press's worth of stick toward deflection +1 (roll right, pitch
// forward, collective up, yaw right) or -1, kept within the radio's span.
void nudge(std::uint16_t& count, int channel, int toward) {
  // Callers give the sense of the deflection; count_direction takes from the channel's gain which
  // way the counts must go for it.
  const int step = toward * count_direction(kStickGains[channel]) * kKeyStep;
  // The sum is clamped as an int before it is narrowed, so 4 - 10 arrives as -6 instead of
  // wrapping to 65530.
  count = static_cast<std::uint16_t>(clamp_to_span(channel, int{count} + step));
}
}  // namespace

KeyAction apply_key(int key, TxSticks& sticks) {
  switch (key) {
    case kKeyLeft:
      nudge(sticks.channel[0], 0, -1);
      return KeyAction::moved;
    case kKeyRight:
      nudge(sticks.channel[0], 0, +1);
      return KeyAction::moved;
    case kKeyUp:
      nudge(sticks.channel[1], 1, +1);
      return KeyAction::moved;
    case kKeyDown:
      nudge(sticks.channel[1], 1, -1);
      return KeyAction::moved;
    case 'w':
    case 'W':
      nudge(sticks.channel[2], 2, +1);
      return KeyAction::moved;
    case 's':
    case 'S':
      nudge(sticks.channel[2], 2, -1);
      return KeyAction::moved;
    case 'd':
    case 'D':
      nudge(sticks.channel[3], 3, +1);
      return KeyAction::moved;
    case 'a':
    case 'A':
      nudge(sticks.channel[3], 3, -1);
      return KeyAction::moved;
    case 'c':
    case 'C':
      // Copies only the channels; the switch byte stays as it is.
      sticks.channel = kNeutralSticks.channel;
      return KeyAction::moved;
    case 'r':
    case 'R':
      return KeyAction::reset;
    case 'q':
    case 'Q':
    // Outside canonical mode the terminal passes Ctrl-D on as a byte instead of ending the input.
    case 0x04:
      return KeyAction::quit;  // 0x04: Ctrl-D
    default:
      return KeyAction::none;
  }
}

std::string keyboard_help() {
  // The 10 repeats kKeyStep by hand, so the two must change together.
  return "keys: arrows cyclic (right rolls right, up pitches forward), w/s collective, "
         "a/d tail (d yaws right), 10 counts a press, "
         "c centre, r reset, q quit";
}

KeyboardSource::KeyboardSource(int fd) : fd_(fd) {
  if (!::isatty(fd_) || ::tcgetattr(fd_, &saved_) != 0) {
    throw std::runtime_error("--keyboard needs a terminal on standard input");
  }
  termios t = saved_;
  t.c_lflag &= ~(ICANON | ECHO);  // keys one by one, unseen; ISIG kept so Ctrl-C stops
  // With both at 0, read returns at once with whatever is there, even nothing.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ::tcsetattr(fd_, TCSANOW, &t);
}

KeyboardSource::~KeyboardSource() {
  ::tcsetattr(fd_, TCSANOW, &saved_);
}

bool KeyboardSource::sample(double seconds, TxSticks& out) {
  bool quit = false;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
    unsigned char bytes[64];
    const ssize_t n = ::read(fd_, bytes, sizeof bytes);
    if (n <= 0) {
      // poll has just reported an event, so a read of 0 bytes means the input has ended, not that
      // no key was pressed.
      quit = quit || n == 0 || (p.revents & (POLLHUP | POLLERR)) != 0;  // end of input
      break;
    }
    for (ssize_t i = 0; i < n; ++i) {
      const int key = keys_.feed(bytes[i]);
      if (key < 0) continue;
      switch (apply_key(key, sticks_)) {
        case KeyAction::reset:
          // Pressed at 2.0 s, the reset holds while seconds is below 2.5; another press moves that
          // limit on.
          reset_until_ = seconds + kResetHold;
          break;
        case KeyAction::quit:
          quit = true;
          break;
        default:
          break;
      }
    }
  }
  // Tested after the input is drained; out is left unwritten on this path.
  if (quit) return false;
  // Held for a while, so that the simulator's tick (which keeps one frame in
  // five) surely sees it.
  resetting_ = seconds < reset_until_;
  sticks_.switches = resetting_ ? 0x01 : 0x00;
  out = sticks_;
  return true;
}

std::string KeyboardSource::status() const {
  return resetting_ ? "RESET" : "";
}

}  // namespace rcheli::tx
