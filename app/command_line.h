// rcheli's command line. With no options it is the exact simulator, port
// prompt and all; --free-flight chooses free flight.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "cli/flight_options.h"

namespace rcheli {

struct RcheliCommandLine {
  FlightCommandLine flight;
  PilotSpotCommandLine pilot;    // where free flight's pilot stands
  std::optional<int> port;       // answers the port prompt
  bool keyboard_sticks = false;  // free flight on the window's keys: no port
  std::string record;            // --record FILE: this flight to FILE; empty when not given
  bool force = false;            // --force: --record may replace a file that is no recording
  bool no_record = false;        // --no-record: no recording in the flights folder
  std::string replay;            // --replay FILE: show a recorded flight; empty when not given
  bool replay_last = false;      // --replay-last: the newest flight in the flights folder
  bool lessons = false;          // --lessons: print the lessons with the pilot's progress
};

// Parses argv into *line. Returns the exit status when the program should
// end at once (0 after --help or --version, 1 when they cannot be written;
// 2 with one line on `err` for an unknown option or a bad value: what is
// wrong and "try --help"), else nothing.
std::optional<int> parse_command_line(int argc, char** argv, RcheliCommandLine* line,
                                      std::FILE* out, std::FILE* err);

}  // namespace rcheli
