// rcheli-fly: flies the simulator's tick over a recorded transmitter byte
// stream, or a flight recording, in fast time and writes one CSV row per tick.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "cli/plain_errors.h"
#include "rcheli/version.h"
#include "record/printable.h"
#include "record/recording_file.h"
#include "record/recording_verdict.h"
#include "tools/fly/flight.h"

namespace {

using namespace rcheli::fly;
using rcheli::printable;
using rcheli::RecordingVerdict;

struct Command {
  rcheli::FlightCommandLine flight;
  FlightOptions options;
  bool start_z_given = false;
  bool info = false;
  std::string file;
};

struct Input {
  std::FILE* in = stdin;
  std::string name;     // as the messages give it, escaped
  std::string as_read;  // as given, for the recording's own messages
  rcheli::FirstBytes kind = rcheli::FirstBytes::kOther;
};

// What the flight came to: the rows' outcome and the verdict on the input.
struct Outcome {
  FlightResult flight;
  RecordingVerdict verdict;
};

void say(const std::string& message) {
  std::fprintf(stderr, "rcheli-fly: %s\n", message.c_str());
}

// A wrong command line: one line, the typed text escaped; the status.
int refuse(const std::string& what) {
  std::fprintf(stderr, "%s\n", printable(rcheli::refusal("rcheli-fly", what), 4096).c_str());
  return rcheli::kCommandLineStatus;
}

// The command line into *command; the status to end with when the program
// is done already (help, version, an error).
std::optional<int> read_command_line(int argc, char** argv, Command* command) {
  CLI::App app{
      "Flies the simulator's tick over a recorded transmitter byte stream (as "
      "rcheli-tx --record saves it) and writes one CSV row per tick. A flight recording "
      "(rcheli --record, or the flights folder; known by its header) is flown with the mode and "
      "options it was recorded with, giving the live simulator's state at every tick, bit for "
      "bit; the mode options and --start-z are then not taken.",
      "rcheli-fly"};
  app.set_version_flag("--version", std::string("rcheli-fly ") + rcheli::kVersion);
  double start_z = 0.0;
  std::uint64_t ticks = 0;
  rcheli::add_flight_options(app, &command->flight);
  auto* start_z_option =
      app.add_option("--start-z", start_z, "Start at this height, ft (negative is up)")
          ->type_name("FT")
          ->check(rcheli::finite_number());
  auto* ticks_option = app.add_option("--ticks", ticks, "Stop after N ticks (0 or more)")
                           ->type_name("N")
                           ->check(rcheli::whole_number_or_more());
  app.add_flag("--quiet", command->options.quiet, "Print only the last row");
  app.add_flag("--info", command->info,
               "Say what FILE is (a flight recording: its format version, time step and mode "
               "options; else a stream) and fly nothing");
  app.add_option("FILE", command->file,
                 "Recorded byte stream or flight recording, or - for standard input")
      ->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return refuse(rcheli::plain_words(app, e));
  }
  const auto holds = rcheli::chosen_holds(command->flight);
  if (!holds) return refuse(rcheli::holds_error(command->flight));
  FlightOptions& options = command->options;
  if (command->flight.free_flight) {
    options.free_flight = rcheli::chosen_free_flight(command->flight);
  } else {
    options.holds = *holds;
  }
  command->start_z_given = static_cast<bool>(*start_z_option);
  if (command->start_z_given) options.start_z = start_z;
  if (*ticks_option) options.ticks = ticks;
  return std::nullopt;
}

// Opens FILE and reads its first bytes, which tell a flight recording from
// a raw byte stream (they are flown either way). Not on a free-flight pipe:
// a controller at the other end waits for the header line before it sends
// a byte, and a recording's mode options are refused anyway.
std::optional<int> open_input(Command* command, Input* input) {
  const bool standard_input = command->file == "-";
  input->as_read = standard_input ? "standard input" : command->file;
  input->name = printable(input->as_read, 4096);
  if (!standard_input) {
    input->in = std::fopen(command->file.c_str(), "rb");
    if (input->in == nullptr) {
      say("cannot read " + input->name + ": " + std::strerror(errno));
      return 2;
    }
  }
  FlightOptions& options = command->options;
  struct stat status {};
  options.as_it_arrives = options.free_flight && !command->info &&
                          fstat(fileno(input->in), &status) == 0 &&
                          (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
  if (options.as_it_arrives) return std::nullopt;
  std::vector<unsigned char>& first = options.already_read;
  first.resize(sizeof rcheli::kRecordingMagic);
  std::size_t peeked = 0;
  while (peeked < first.size()) {
    const ssize_t got = ::read(fileno(input->in), first.data() + peeked, first.size() - peeked);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      say("error reading " + input->name + ": " + std::strerror(errno));
      return 2;
    }
    if (got == 0) break;
    peeked += static_cast<std::size_t>(got);
  }
  first.resize(peeked);
  input->kind = rcheli::first_bytes_kind(first);
  return std::nullopt;
}

// --info: what the file is, one "key: value" line each.
int print_info(const Input& input, const Command& command) {
  if (input.kind == rcheli::FirstBytes::kOther) {
    std::printf("kind: stream\n");
    return 0;
  }
  RecordingVerdict verdict = rcheli::damaged_first_bytes(input.name);
  rcheli::RecordingReader reader(input.in, input.as_read, command.options.already_read);
  if (input.kind == rcheli::FirstBytes::kRecording) {
    if (reader.read_header()) {
      const rcheli::RecordingHeader& header = reader.header();
      char dt[32];
      *std::to_chars(dt, dt + sizeof dt - 1, header.dt()).ptr = '\0';
      std::printf("kind: recording\nversion: %u.%u\ntime_step: %s\noptions: %s\n", header.major,
                  header.minor, dt, printable(header.options, 4096).c_str());
      return 0;
    }
    verdict = rcheli::refused_recording(reader.error());
  }
  say(verdict.message);
  return verdict.status;
}

// A recording sets its own mode: the mode options cannot also be taken.
std::optional<int> refuse_mode_options(const Input& input, const Command& command) {
  if (input.kind != rcheli::FirstBytes::kRecording) return std::nullopt;
  if (command.flight.free_flight || !command.flight.holds.empty() || command.start_z_given) {
    say(input.name +
        " is a flight recording: it sets the mode and its options, so --free-flight, "
        "--holds and --start-z are not taken");
    return 2;
  }
  return std::nullopt;
}

// The verdict on a stream: unreadable, or without a tick to fly.
RecordingVerdict stream_verdict(const FlightResult& result, const Input& input,
                                const FlightOptions& options) {
  if (result.read_error != 0) {
    return {2, "error reading " + input.name + ": " + std::strerror(result.read_error)};
  }
  if (result.ticks > 0 || options.ticks == 0) return {};
  if (result.frames == 0) return {1, input.name + " holds no complete transmitter frame"};
  return {1, input.name + " holds " + std::to_string(result.frames) + " frames, fewer than the " +
                 std::to_string(frames_for_first_tick(options.free_flight.has_value())) +
                 " of one tick"};
}

Outcome fly_input(const Input& input, const Command& command) {
  static char out_buffer[1 << 20];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  Outcome outcome;
  switch (input.kind) {
    case rcheli::FirstBytes::kRecording: {
      RecordingResult flown = fly_recording(input.in, input.as_read, stdout, command.options);
      outcome.flight = std::move(flown.flight);
      outcome.verdict = std::move(flown.verdict);
      break;
    }
    case rcheli::FirstBytes::kDamagedRecording:
      outcome.verdict = rcheli::damaged_first_bytes(input.name);
      break;
    case rcheli::FirstBytes::kOther:
      outcome.flight = fly(input.in, stdout, command.options);
      outcome.verdict = stream_verdict(outcome.flight, input, command.options);
      break;
  }
  return outcome;
}

// Flushes and closes standard output; the errno of a failure, else 0.
int close_output(int write_error) {
  // A full disk or a closed pipe shows at the latest when the last buffer goes out.
  if (std::fflush(stdout) != 0 && write_error == 0) write_error = errno;
  if (std::ferror(stdout) && write_error == 0) write_error = EIO;
  if (std::fclose(stdout) != 0 && write_error == 0) write_error = errno;
  return write_error;
}

// The one report of a flight: a failed write, the crashes, the first
// non-finite tick and the verdict on the input; the exit status.
int report(const Outcome& outcome) {
  const FlightResult& flight = outcome.flight;
  const int write_error = close_output(flight.write_error);
  // A lesson's result is the last line, whatever came before it.
  const auto lesson_result = [&flight] {
    if (flight.lesson) std::fprintf(stderr, "%s\n", lesson_line(*flight.lesson).c_str());
  };
  if (write_error != 0) {
    say(std::string("error writing standard output: ") + std::strerror(write_error));
    lesson_result();
    return 1;
  }
  for (const Crash& crash : flight.crashes) {
    say("crashed at tick " + std::to_string(crash.tick) + ": " + crash.reason);
  }
  if (flight.first_non_finite_tick) {
    say("the state first became non-finite at tick " +
        std::to_string(*flight.first_non_finite_tick));
  }
  if (!outcome.verdict.message.empty()) say(outcome.verdict.message);
  lesson_result();
  return outcome.verdict.status;
}

}  // namespace

int main(int argc, char** argv) {
  Command command;
  if (const auto done = read_command_line(argc, argv, &command)) return *done;
  Input input;
  if (const auto failed = open_input(&command, &input)) return *failed;
  if (command.info) return print_info(input, command);
  if (const auto refused = refuse_mode_options(input, command)) return *refused;
  return report(fly_input(input, command));
}
