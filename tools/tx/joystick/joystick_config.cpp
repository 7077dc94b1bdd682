/*
 * Reads, checks and writes the transmitter's mapping file. Text goes through Parser, which handles
 * one line at a time, fills a JoystickConfig and at the end checks the rules that span several
 * lines; format_config writes the same syntax back. Loading separates a file that does not exist
 * from one that cannot be used. Saving first parses its own output, so a mapping that the parser
 * would refuse never replaces the file. Any change to the syntax must therefore be made in both
 * the parser and the formatter.
 */
#include "joystick_config.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include "link/safe_files.h"
#include "link/user_dirs.h"

namespace rcheli::tx {
namespace {

// A transmitter.conf is a few hundred bytes; anything far larger is not one.
constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;

// The newline is left out because Parser::run has already split on it. The carriage return is
// included, so files with CRLF line ends parse the same.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Returns a view into the caller's text, which must stay alive; text that is all blanks gives an
// empty view.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Runs of blanks never give empty words, so callers can check the form of a line by the number of
// words. The words are views into s.
std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_space(s[i])) ++i;
    std::size_t start = i;
    while (i < s.size() && !is_space(s[i])) ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

// The whole word must be a number within lo to hi. "12x" fails because from_chars stops before the
// end, "+5" because it takes no plus sign, and a number too big for int through ec.
std::optional<int> parse_int(std::string_view word, int lo, int hi) {
  int value = 0;
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, value);
  if (ec != std::errc{} || ptr != end || value < lo || value > hi) return std::nullopt;
  return value;
}

bool is_guid(std::string_view s) {
  if (s.size() != 32) return false;
  for (char c : s) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::string in_quotes(std::string_view s) {
  return "'" + std::string(s) + "'";
}

// Holds the state of a single parse, so each text needs a new Parser. The line methods return
// false once error_ is set, and run() stops there, so the first fault is the one reported.
class Parser {
 public:
  Result<JoystickConfig, ConfigError> run(std::string_view text) {
    int line_no = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t nl = text.find('\n', pos);
      std::size_t end = nl == std::string_view::npos ? text.size() : nl;
      if (!line_one(++line_no, trim(text.substr(pos, end - pos)))) return Failure{error_};
      // Steps past the newline. In "a\nb" the last line has none, so end is 3 and pos becomes 4,
      // which ends the loop.
      pos = end + 1;
    }
    if (!finish()) return Failure{error_};
    return config_;
  }

 private:
  // Returns false so that a check can record its fault and leave in one return statement.
  bool error(int line, std::string message) {
    error_ = ConfigError{line, std::move(message)};
    return false;
  }

  bool line_one(int n, std::string_view line) {
    // Only a line that starts with # is a comment; a # later in a line belongs to the value.
    if (line.empty() || line.front() == '#') return true;
    // The first = divides the line, so "name = A=B" keeps A=B as the name.
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return error(n, "expected 'KEY = VALUE'");
    std::vector<std::string_view> key_words = split_words(line.substr(0, eq));
    std::string_view value = trim(line.substr(eq + 1));
    std::vector<std::string_view> words = split_words(value);
    if (key_words.empty()) return error(n, "no key before '='");

    std::string key;
    // Joining the words with one space makes "axis   3" and "axis 3" the same key for the
    // duplicate check.
    for (std::string_view w : key_words) key += (key.empty() ? "" : " ") + std::string(w);
    if (!seen_.insert(key).second) return error(n, in_quotes(key) + " given twice");
    // Kept for finish(), which finds its faults only after the lines have gone by.
    line_of_[key] = n;

    std::string_view k = key_words[0];
    if (key_words.size() == 2 && k == "axis") {
      std::optional<int> axis = parse_int(key_words[1], 0, kMaxDeviceInputs - 1);
      if (!axis) return error(n, "axis index must be 0 to " + std::to_string(kMaxDeviceInputs - 1));
      return calibration_line(n, *axis, words);
    }
    if (key_words.size() != 1) return error(n, "unknown key " + in_quotes(key));
    if (k == "format") {
      if (words.size() != 1 || words[0] != "1")
        return error(n,
                     "unsupported format " + in_quotes(value) + " (this program reads format 1)");
      return true;
    }
    if (k == "device") {
      // An empty value is accepted and leaves the mapping tied to no device, just as when the line
      // is absent.
      if (!value.empty() && !is_guid(value))
        return error(n, "device must be a 32-digit hexadecimal joystick GUID");
      config_.device = std::string(value);
      return true;
    }
    if (k == "name") {
      // Any text is accepted as a name, inner blanks included; only the ends have been trimmed.
      config_.name = std::string(value);
      return true;
    }
    if (k == "reset") return reset_line(n, words);
    for (std::size_t c = 0; c < kChannelKeys.size(); ++c)
      if (k == kChannelKeys[c]) return channel_line(n, c, words);
    return error(n, "unknown key " + in_quotes(key));
  }

  // Takes one or two words: "2 reversed" gives axis 2 with its sense flipped. A missing or
  // unusable axis number leaves axis empty, so both end in the same message.
  bool channel_line(int n, std::size_t c, const std::vector<std::string_view>& words) {
    std::optional<int> axis;
    if (!words.empty()) axis = parse_int(words[0], 0, kMaxDeviceInputs - 1);
    bool reversed = words.size() == 2 && words[1] == "reversed";
    if (!axis || words.size() > 2 || (words.size() == 2 && !reversed))
      return error(n, std::string("expected '") + kChannelKeys[c] + " = AXIS' or '" +
                          kChannelKeys[c] + " = AXIS reversed', AXIS 0 to " +
                          std::to_string(kMaxDeviceInputs - 1));
    config_.channel[c] = ChannelAxis{*axis, reversed};
    return true;
  }

  bool reset_line(int n, const std::vector<std::string_view>& words) {
    const std::string usage =
        "expected 'reset = none', 'reset = button N', 'reset = axis N above VALUE' or "
        "'reset = axis N below VALUE'";
    // Built apart and stored only when the whole line is valid. "axis 5 below 0" becomes
    // kAxisBelow with index 5 and threshold 0; a button has no use for the threshold and gets 0.
    ResetSwitch r;
    if (words.size() == 1 && words[0] == "none") {
      r.kind = ResetSwitch::Kind::kNone;
    } else if (words.size() == 2 && words[0] == "button") {
      std::optional<int> b = parse_int(words[1], 0, kMaxDeviceInputs - 1);
      if (!b) return error(n, usage);
      r = ResetSwitch{ResetSwitch::Kind::kButton, *b, 0};
    } else if (words.size() == 4 && words[0] == "axis" &&
               (words[2] == "above" || words[2] == "below")) {
      std::optional<int> a = parse_int(words[1], 0, kMaxDeviceInputs - 1);
      std::optional<int> t = parse_int(words[3], kAxisRawMin, kAxisRawMax);
      if (!a || !t) return error(n, usage);
      r = ResetSwitch{
          words[2] == "above" ? ResetSwitch::Kind::kAxisAbove : ResetSwitch::Kind::kAxisBelow, *a,
          *t};
    } else {
      return error(n, usage);
    }
    config_.reset = r;
    return true;
  }

  bool calibration_line(int n, int axis, const std::vector<std::string_view>& words) {
    // With any other number of words the three values stay empty and the line is refused below.
    std::optional<int> v[3];
    if (words.size() == 3)
      for (int i = 0; i < 3; ++i) v[i] = parse_int(words[i], kAxisRawMin, kAxisRawMax);
    if (words.size() != 3 || !v[0] || !v[1] || !v[2])
      return error(n, "expected 'axis N = MINIMUM CENTRE MAXIMUM', each " +
                          std::to_string(kAxisRawMin) + " to " + std::to_string(kAxisRawMax));
    AxisCalibration cal{*v[0], *v[1], *v[2]};
    // Besides ruling out tiny spans, this forces the order minimum, centre, maximum, since a
    // centre on the wrong side gives a negative difference.
    if (cal.centre - cal.minimum < kMinHalfSpan || cal.maximum - cal.centre < kMinHalfSpan)
      return error(n, "axis " + std::to_string(axis) + ": the centre must lie at least " +
                          std::to_string(kMinHalfSpan) +
                          " above the minimum and below the maximum");
    config_.calibration[axis] = cal;
    return true;
  }

  // These rules need the whole file, because the keys may come in any order.
  bool finish() {
    for (const char* key : {"format", "lateral", "longitudinal", "collective", "tail", "reset"})
      if (!seen_.count(key)) return error(0, "missing " + in_quotes(key));
    for (std::size_t a = 0; a < kChannelKeys.size(); ++a)
      for (std::size_t b = a + 1; b < kChannelKeys.size(); ++b)
        if (config_.channel[a].axis == config_.channel[b].axis)
          return error(std::max(line_of_[kChannelKeys[a]], line_of_[kChannelKeys[b]]),
                       std::string(kChannelKeys[a]) + " and " + kChannelKeys[b] + " both on axis " +
                           std::to_string(config_.channel[a].axis));
    const ResetSwitch& r = config_.reset;
    // Only an axis reset can clash with a channel. Buttons are numbered separately, so button 2
    // and axis 2 may both be in use.
    if (r.kind == ResetSwitch::Kind::kAxisAbove || r.kind == ResetSwitch::Kind::kAxisBelow)
      for (std::size_t c = 0; c < kChannelKeys.size(); ++c)
        if (config_.channel[c].axis == r.index)
          return error(line_of_["reset"], "reset switch on axis " + std::to_string(r.index) +
                                              ", which drives " + kChannelKeys[c]);
    return true;
  }

  JoystickConfig config_;
  ConfigError error_;
  std::set<std::string> seen_;
  std::map<std::string, int> line_of_;
};

// A line break inside a device name would otherwise start a new line in the file and be read as a
// key. The cast to unsigned keeps the bytes of UTF-8 letters, which would be negative where char
// is signed. The ends are trimmed because the parser trims them too, and check_config compares the
// two.
std::string one_line(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return std::string(trim(out));
}

}  // namespace

// Channel n flies on axis n and button 0 resets. No device is named and no axis has a calibration,
// so axis_calibration gives its fallback for each.
JoystickConfig default_config() {
  JoystickConfig c;
  for (int i = 0; i < 4; ++i) c.channel[i] = ChannelAxis{i, false};
  c.reset = ResetSwitch{ResetSwitch::Kind::kButton, 0, 0};
  return c;
}

// An axis with no saved line gets the default values of AxisCalibration, so callers need not
// handle a missing entry.
AxisCalibration axis_calibration(const JoystickConfig& config, int axis) {
  auto it = config.calibration.find(axis);
  return it == config.calibration.end() ? AxisCalibration{} : it->second;
}

std::string ConfigError::to_string() const {
  return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

Result<JoystickConfig, ConfigError> parse_config(std::string_view text) {
  return Parser{}.run(text);
}

// What is written here must be accepted by Parser. An empty device or name is left out, which
// parses back to the same empty value.
std::string format_config(const JoystickConfig& config) {
  std::ostringstream out;
  out << "# rcheli-tx transmitter mapping and calibration, written by rcheli-tx --calibrate.\n"
         "# Channels: device axis, \"reversed\" flips it. reset: none, button N,\n"
         "# axis N above VALUE or axis N below VALUE. axis N: minimum centre maximum.\n"
         "format = 1\n";
  if (!config.device.empty()) out << "device = " << config.device << "\n";
  if (!config.name.empty()) out << "name = " << one_line(config.name) << "\n";
  for (std::size_t c = 0; c < kChannelKeys.size(); ++c)
    out << kChannelKeys[c] << " = " << config.channel[c].axis
        << (config.channel[c].reversed ? " reversed" : "") << "\n";
  const ResetSwitch& r = config.reset;
  switch (r.kind) {
    case ResetSwitch::Kind::kNone:
      out << "reset = none\n";
      break;
    case ResetSwitch::Kind::kButton:
      out << "reset = button " << r.index << "\n";
      break;
    case ResetSwitch::Kind::kAxisAbove:
    case ResetSwitch::Kind::kAxisBelow:
      out << "reset = axis " << r.index
          << (r.kind == ResetSwitch::Kind::kAxisAbove ? " above " : " below ") << r.threshold
          << "\n";
      break;
  }
  for (const auto& [axis, cal] : config.calibration)
    out << "axis " << axis << " = " << cal.minimum << " " << cal.centre << " " << cal.maximum
        << "\n";
  return out.str();
}

// Formats the mapping, parses it and compares, so the parser's rules also guard what is saved,
// such as no two channels on one axis. The line number of a fault is dropped because it would
// refer to text the user has never seen.
Result<void> check_config(const JoystickConfig& config) {
  Result<JoystickConfig, ConfigError> back = parse_config(format_config(config));
  if (!back) return Failure{back.error().message};
  JoystickConfig expected = config;
  // The name is written in its cleaned form, so the comparison must expect that form or a name
  // with a control character could never be saved.
  expected.name = one_line(config.name);
  if (!(*back == expected)) return Failure{"the mapping does not survive being saved"};
  return {};
}

// Empty when there is no config folder; callers test for that before they load or save.
std::filesystem::path config_path() {
  const std::optional<std::filesystem::path> config = config_dir();
  return config ? *config / "transmitter.conf" : std::filesystem::path();
}

// Has three outcomes: an empty optional when there is no file, a Failure when the file cannot be
// read or parsed, and otherwise the mapping.
Result<std::optional<JoystickConfig>> load_config(const std::filesystem::path& path) {
  std::error_code ec;
  bool there = std::filesystem::exists(path, ec);
  // exists() also returns false when the check itself failed, for example for lack of permission.
  // Only a false without an error means there is no file.
  if (!there && !ec) return std::optional<JoystickConfig>();  // no file
  if (ec) return Failure{path.string() + ": " + ec.message()};
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return Failure{path.string() + ": " + ec.message()};
  // Checked before reading, so a huge file is never pulled into memory; 65536 bytes still pass.
  if (size > kMaxFileBytes) return Failure{path.string() + ": too large for a transmitter file"};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // Tests the input stream, which has failed if the file could not be opened. An empty file sets
  // the fail bit on text instead, and the parser then refuses it for the missing format line.
  if (!in) return Failure{path.string() + ": cannot be read"};
  Result<JoystickConfig, ConfigError> parsed = parse_config(text.str());
  if (!parsed) return Failure{path.string() + ": " + parsed.error().to_string()};
  return std::optional<JoystickConfig>(std::move(*parsed));
}

Result<void> save_config(const std::filesystem::path& path, const JoystickConfig& config) {
  // Comes before any folder or file is touched, so a refused mapping leaves the disk as it was.
  if (Result<void> fits = check_config(config); !fits) {
    return Failure{"not saved: " + fits.error()};
  }
  std::error_code ec;
  // A bare file name has no parent, and there is then no folder to create.
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), ec);
    // The error code is tested and not the return value, because create_directories also returns
    // false when the folder already exists.
    if (ec) return Failure{path.parent_path().string() + ": " + ec.message()};
  }
  const std::string text = format_config(config);
  std::string error;
  const bool saved = replace_file(
      path,
      [&text](std::FILE* out) {
        // A short write returns false, which tells replace_file that the content is incomplete.
        return std::fwrite(text.data(), 1, text.size(), out) == text.size();
      },
      &error);
  if (!saved) return Failure{error};
  return {};
}

}  // namespace rcheli::tx
