// rcheli-fly: flies the simulator's tick over a recorded transmitter byte
// stream, or a flight recording, in fast time and writes one CSV row per tick.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "rcheli/version.h"
#include "record/recording_file.h"
#include "tools/fly/flight.h"

namespace {

using namespace rcheli::fly;

// Flushes and closes standard output; the errno of a failure, else 0.
int close_output(int write_error) {
  // A full disk or a closed pipe shows at the latest when the last buffer goes out.
  if (std::fflush(stdout) != 0 && write_error == 0) write_error = errno;
  if (std::ferror(stdout) && write_error == 0) write_error = EIO;
  if (std::fclose(stdout) != 0 && write_error == 0) write_error = errno;
  return write_error;
}

int fly_recording_file(std::FILE* in, const std::string& file, const FlightOptions& options) {
  static char out_buffer[1 << 20];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  const RecordingResult result =
      fly_recording(in, file == "-" ? "standard input" : file, stdout, options);
  if (result.refused) {
    std::fprintf(stderr, "rcheli-fly: %s\n", result.problem.c_str());
    return 2;
  }
  const int write_error = close_output(result.flight.write_error);
  if (write_error != 0) {
    std::fprintf(stderr, "rcheli-fly: error writing standard output: %s\n",
                 std::strerror(write_error));
    return 1;
  }
  for (const Crash& crash : result.flight.crashes) {
    std::fprintf(stderr, "rcheli-fly: crashed at tick %llu: %s\n",
                 static_cast<unsigned long long>(crash.tick), crash.reason.c_str());
  }
  if (!result.problem.empty()) {
    // Flown up to the damage, and said where; a cut inside the last record
    // is what a crash or power cut leaves, so it is no failure.
    std::fprintf(stderr, "rcheli-fly: %s; flown up to there\n", result.problem.c_str());
    return result.cut_short ? 0 : 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Flies the simulator's tick over a recorded transmitter byte stream (as "
      "rcheli-tx --record saves it) and writes one CSV row per tick. A flight recording "
      "(rcheli --record, or the flights folder; known by its header) is flown with the mode and "
      "options it was recorded with, giving the live simulator's state at every tick, bit for "
      "bit; the mode options and --start-z are then not taken.",
      "rcheli-fly"};
  app.set_version_flag("--version", std::string("rcheli-fly ") + rcheli::kVersion);
  rcheli::FlightCommandLine flight;
  double start_z = 0.0;
  std::int64_t ticks = 0;
  bool quiet = false;
  std::string file;
  rcheli::add_flight_options(app, &flight);
  auto* start_z_option =
      app.add_option("--start-z", start_z, "Start at this height, ft (negative is up)");
  auto* ticks_option = app.add_option("--ticks", ticks, "Stop after N ticks")
                           ->check(CLI::Validator(
                               [](const std::string& text) {
                                 return !text.empty() && text.front() == '-'
                                            ? std::string("must be 0 or more")
                                            : std::string();
                               },
                               "N >= 0"));
  app.add_flag("--quiet", quiet, "Print only the last row");
  app.add_option("FILE", file, "Recorded byte stream or flight recording, or - for standard input")
      ->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "rcheli-fly: %s\n\n%s", e.what(), app.help().c_str());
    return 2;
  }

  FlightOptions options;
  const auto holds = rcheli::chosen_holds(flight);
  if (!holds) {
    std::fprintf(stderr, "rcheli-fly: %s\n", rcheli::holds_error(flight).c_str());
    return 2;
  }
  if (flight.free_flight) {
    options.free_flight = rcheli::chosen_free_flight(flight);
  } else {
    options.holds = *holds;
  }
  if (*start_z_option) options.start_z = start_z;
  if (*ticks_option) options.ticks = static_cast<std::uint64_t>(ticks);
  options.quiet = quiet;

  std::FILE* in = stdin;
  if (file != "-") {
    in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
      std::fprintf(stderr, "rcheli-fly: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
      return 2;
    }
  }
  // A pipe is flown as it comes, one flushed row a tick, so that a program
  // at the other end can fly in closed loop.
  struct stat input {};
  options.as_it_arrives = options.free_flight && fstat(fileno(in), &input) == 0 &&
                          (S_ISFIFO(input.st_mode) || S_ISSOCK(input.st_mode));
  // The first bytes tell a flight recording from a raw byte stream (whose
  // frames never begin so); they are flown either way. Not on a free-flight
  // pipe: a controller at the other end waits for the header line before it
  // sends a byte, and a recording's mode options are refused anyway.
  if (!options.as_it_arrives) options.already_read.resize(sizeof rcheli::kRecordingMagic);
  std::size_t peeked = 0;
  while (peeked < options.already_read.size()) {
    const ssize_t got = ::read(fileno(in), options.already_read.data() + peeked,
                               options.already_read.size() - peeked);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::fprintf(stderr, "rcheli-fly: error reading %s: %s\n", file.c_str(),
                   std::strerror(errno));
      return 2;
    }
    if (got == 0) break;
    peeked += static_cast<std::size_t>(got);
  }
  options.already_read.resize(peeked);
  if (rcheli::looks_like_recording(options.already_read)) {
    if (flight.free_flight || !flight.holds.empty() || *start_z_option) {
      std::fprintf(stderr,
                   "rcheli-fly: %s is a flight recording: it sets the mode and its options, so "
                   "--free-flight, --holds and --start-z are not taken\n",
                   file.c_str());
      return 2;
    }
    return fly_recording_file(in, file, options);
  }

  static char out_buffer[1 << 20];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

  const FlightResult result = fly(in, stdout, options);
  const int write_error = close_output(result.write_error);
  if (write_error != 0) {
    std::fprintf(stderr, "rcheli-fly: error writing standard output: %s\n",
                 std::strerror(write_error));
    return 1;
  }
  if (result.read_error != 0) {
    std::fprintf(stderr, "rcheli-fly: error reading %s: %s\n", file.c_str(),
                 std::strerror(result.read_error));
    return 2;
  }
  for (const Crash& crash : result.crashes) {
    std::fprintf(stderr, "rcheli-fly: crashed at tick %llu: %s\n",
                 static_cast<unsigned long long>(crash.tick), crash.reason.c_str());
  }
  if (result.first_non_finite_tick) {
    std::fprintf(stderr, "rcheli-fly: the state first became non-finite at tick %llu\n",
                 static_cast<unsigned long long>(*result.first_non_finite_tick));
  }
  if (result.frames == 0 && !(options.ticks && *options.ticks == 0)) {
    std::fprintf(stderr, "rcheli-fly: %s holds no complete transmitter frame\n", file.c_str());
    return 1;
  }
  if (result.ticks == 0 && (!options.ticks || *options.ticks > 0) && !options.free_flight) {
    std::fprintf(stderr, "rcheli-fly: %s holds %llu frames, fewer than the three of one tick\n",
                 file.c_str(), static_cast<unsigned long long>(result.frames));
  }
  return 0;
}
