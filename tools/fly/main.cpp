// rcheli-fly: flies the simulator's tick over a recorded transmitter byte
// stream in fast time and writes one CSV row per tick.
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "rcheli/version.h"
#include "tools/fly/flight.h"

int main(int argc, char** argv) {
  using namespace rcheli::fly;
  CLI::App app{
      "Flies the simulator's tick over a recorded transmitter byte stream (as "
      "rcheli-tx --record saves it) and writes one CSV row per tick.",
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
  app.add_option("FILE", file, "Recorded byte stream, or - for standard input")->required();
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
  static char out_buffer[1 << 20];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

  const FlightResult result = fly(in, stdout, options);
  // A full disk or a closed pipe shows at the latest when the last buffer goes out.
  int write_error = result.write_error;
  if (std::fflush(stdout) != 0 && write_error == 0) write_error = errno;
  if (std::ferror(stdout) && write_error == 0) write_error = EIO;
  if (std::fclose(stdout) != 0 && write_error == 0) write_error = errno;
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
