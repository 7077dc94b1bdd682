/*
 * Gets from a line of input to an open serial port, or to a message saying why not. The prompt
 * loop reads a bounded line, parses it to an int and tries to open that port; a failure leads back
 * to the prompt, except at the end of input or when a line never ends. Failures to open are
 * explained by report_failure, which is handed the errno that the open left.
 */
#include "app/console.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <string>

namespace rcheli {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

enum class Line { text, too_long, endless, end };

// Reads one line (without its newline) of at most kMaxPortLine characters;
// the rest of a longer line is read and dropped. A last line without a
// newline counts. Input that runs on for kMaxDroppedLine characters without
// a newline is not a person typing (e.g. /dev/zero): reading stops there.
Line read_line(std::FILE* in, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') {
    // c is already the first character over the limit here, so 256 characters and a newline still
    // pass as text. dropped starts at 1 to count that character.
    if (line.size() == kMaxPortLine) {
      for (std::size_t dropped = 1; (c = std::fgetc(in)) != EOF && c != '\n'; ++dropped) {
        if (dropped == kMaxDroppedLine) return Line::endless;
      }
      return Line::too_long;
    }
    line.push_back(static_cast<char>(c));
  }
  // A newline makes even an empty line text, so a bare Enter gets the hint and the prompt again;
  // end needs EOF with nothing read before it.
  return c != EOF || !line.empty() ? Line::text : Line::end;
}

std::string reason(int error) {
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return "no such device";
    case EBUSY:
      return "in use by another program";
    case ENOTTY:
      return "not a serial line or a virtual transmitter's pseudo-terminal";
    case EACCES:
    case EPERM:
      return "permission denied (serial ports belong to the dialout group: "
             "sudo usermod -aG dialout $USER, then log in again)";
    default:
      return std::strerror(error);
  }
}

// `typed` is the number as typed, for numbers too large to hold.
void report_failure(std::FILE* err, int port, std::string_view typed, int error) {
  // Numbers outside the range are shown from typed, since parsing caps the value: 99999999999
  // arrives as INT_MAX but is printed as it was entered.
  if (port < 0 || port > static_cast<int>(kMaxPortNumber)) {
    std::fprintf(err,
                 "COM%.*s: there is no such port (out of range); port numbers go from 1 to %u\n",
                 static_cast<int>(typed.size()), typed.data(), kMaxPortNumber);
    return;
  }
  // An empty path alone does not say why the lookup failed, so errno is cleared first to tell a
  // folder that cannot be read from a port that has no device.
  errno = 0;
  const std::string device = port_device_path(static_cast<std::uint32_t>(port));
  if (device.empty()) {
    const int lookup_error = errno;
    if (lookup_error != 0 && lookup_error != ENOENT) {
      std::fprintf(err, "COM%d: cannot look in the port folder %s: %s\n", port,
                   port_folder().c_str(), std::strerror(lookup_error));
      return;
    }
    std::fprintf(err, "COM%d: no device: link one as %s/COM%d\n", port, port_folder().c_str(),
                 port);
    return;
  }
  if (error == ENOTTY) {
    const std::string why = port_refusal(device);
    if (!why.empty()) {
      std::fprintf(err, "COM%d (%s): not a port: %s\n", port, device.c_str(), why.c_str());
      return;
    }
  }
  std::fprintf(err, "COM%d (%s): %s\n", port, device.c_str(), reason(error).c_str());
}

// The number as typed, without blanks or a leading '+'.
std::string_view typed_number(std::string_view line) {
  std::string_view s = trim(line);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  return s;
}

}  // namespace

std::optional<int> parse_port_number(std::string_view line) {
  std::string_view s = trim(line);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    // from_chars takes a minus but no plus, so the plus is removed by hand; without this test +-5
    // would then pass as -5.
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  long long value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Checked before the overflow: from_chars moves past all the digits even when the number does
  // not fit, so 12x is rejected here while a row of twenty nines goes on to the cap. value stays 0
  // on overflow, which is why ec is tested as well.
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range || value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

PortHandle open_stick_port_or_report(int port, std::FILE* err) {
  // Cleared so that a failure that sets no errno is not explained with an older one.
  errno = 0;
  const PortHandle handle = open_stick_port(port);
  if (handle == -1) report_failure(err, port, std::to_string(port), errno);
  return handle;
}

PortHandle ask_for_stick_port(std::FILE* in, std::FILE* out, std::FILE* err, int* chosen) {
  std::string line;
  for (;;) {
    std::fputs(kPortPrompt, out);
    std::fflush(out);
    const Line got = read_line(in, line);
    if (got == Line::end) return -1;
    if (got == Line::endless) {
      std::fprintf(err, "The input runs on for over %zu characters without a line end.\n",
                   kMaxDroppedLine);
      return -1;
    }
    if (got == Line::too_long) {
      std::fprintf(err, "That line is too long (over %zu characters); type the port number.\n",
                   kMaxPortLine);
      continue;
    }
    const std::optional<int> port = parse_port_number(line);
    if (!port) {
      std::fprintf(err, "Please type the port number, for example 1 for COM1.\n");
      continue;
    }
    errno = 0;
    const PortHandle handle = open_stick_port(*port);
    if (handle == -1) {
      report_failure(err, *port, typed_number(line), errno);
      continue;
    }
    // Written only on success; a return of -1 leaves *chosen as it was.
    if (chosen != nullptr) *chosen = *port;
    return handle;
  }
}

}  // namespace rcheli
