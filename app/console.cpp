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

// Reads one line (without its newline); false at end of input with nothing read.
bool read_line(std::FILE* in, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  return c != EOF || !line.empty();
}

std::string reason(int error) {
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return "no such device";
    case EBUSY:
      return "in use by another program";
    case EACCES:
    case EPERM:
      return "permission denied (serial ports belong to the dialout group: "
             "sudo usermod -aG dialout $USER, then log in again)";
    default:
      return std::strerror(error);
  }
}

void report_failure(std::FILE* err, int port, int error) {
  if (port < 0 || port > 255) {
    std::fprintf(err, "COM%d: there is no such port; port numbers go from 1 to 255\n", port);
    return;
  }
  const std::string device = port_device_path(static_cast<std::uint32_t>(port));
  if (device.empty()) {
    std::fprintf(err, "COM%d: no device: link one as %s/COM%d\n", port, port_folder().c_str(),
                 port);
    return;
  }
  std::fprintf(err, "COM%d (%s): %s\n", port, device.c_str(), reason(error).c_str());
}

}  // namespace

std::optional<int> parse_port_number(std::string_view line) {
  std::string_view s = trim(line);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  long long value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range || value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

PortHandle ask_for_stick_port(std::FILE* in, std::FILE* out, std::FILE* err) {
  std::string line;
  for (;;) {
    std::fputs(kPortPrompt, out);
    std::fflush(out);
    if (!read_line(in, line)) return -1;
    const std::optional<int> port = parse_port_number(line);
    if (!port) {
      std::fprintf(err, "Please type the port number, for example 1 for COM1.\n");
      continue;
    }
    errno = 0;
    const PortHandle handle = open_stick_port(*port);
    if (handle != -1) return handle;
    report_failure(err, *port, errno);
  }
}

}  // namespace rcheli
