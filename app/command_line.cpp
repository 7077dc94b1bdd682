/*
 * Turns argv into a filled RcheliCommandLine, or into an exit status when the program should end
 * at once. The options and the rules on which go together are registered on a CLI11 app first; one
 * parse then stores the values and throws for help or a wrong command line. What the parser leaves
 * open (the version flag, the holds list, whether a port was given) is settled after it.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>

#include "cli/plain_errors.h"
#include "cli/program_output.h"
#include "rcheli/version.h"
#include "record/printable.h"

namespace rcheli {

namespace {

// The one line a wrong command line gets, the typed text escaped.
void refuse(const std::string& what, std::FILE* err) {
  std::fprintf(err, "%s\n", printable(refusal("rcheli", what), 4096).c_str());
}

}  // namespace

std::optional<int> parse_command_line(int argc, char** argv, RcheliCommandLine* line,
                                      std::FILE* out, std::FILE* err) {
  CLI::App app{
      "Flight simulator for radio-controlled model helicopters. Without options it asks for the "
      "transmitter's COM port and flies the exact model; --free-flight flies it as a pilot "
      "would, with ground contact, crashes and a heads-up display.",
      "rcheli"};
  bool version = false;
  add_flight_options(app, &line->flight);
  add_pilot_spot_options(app, &line->pilot);
  int port = 0;
  CLI::Option* port_option =
      app.add_option("--port", port, "The transmitter's COM number (answers the port prompt)")
          ->type_name("N")
          ->check(whole_number(0, 255));
  app.add_flag("--keyboard-sticks,--window-keys", line->keyboard_sticks,
               "Free flight with the sticks on the window's keys (arrows cyclic, a/d tail, w/s "
               "collective); no transmitter or port. --window-keys: rcheli-run's old name")
      ->excludes(port_option);
  // get_option throws for a name that is not registered, so this loop must come after the calls
  // that add these three.
  for (const char* name : {"--keyboard-sticks", "--pilot-spot", "--eye-height"}) {
    implies_free_flight(app.get_option(name), &line->flight);
  }
  CLI::Option* record = app.add_option(
      "--record", line->record,
      "Record this flight to FILE (either mode), from its first tick. An existing FILE is "
      "replaced only if it is a flight recording (or empty), unless --force. Free flight "
      "records every flight anyway, in the flights folder of the per-user data folder");
  record->type_name("FILE");
  app.add_flag("--force", line->force,
               "With --record: replace FILE even when it is not a flight recording")
      ->needs(record);
  app.add_flag("--no-record", line->no_record,
               "Free flight: do not record this flight in the flights folder")
      ->excludes(record);
  CLI::Option* replay =
      app.add_option("--replay", line->replay,
                     "Show the flight recording FILE in the window: pause, slow motion, fast "
                     "forward, step and jump back (keys in the help overlay, h)");
  replay->type_name("FILE");
  CLI::Option* replay_last =
      app.add_flag("--replay-last", line->replay_last,
                   "Show the newest flight in the flights folder, as --replay does");
  replay_last->excludes(replay);
  // CLI11 looks the names up at once, so each option excluded here has to be registered already.
  // An exclusion holds in both directions: --lesson with --replay is refused whichever is typed
  // first.
  for (CLI::Option* shown : {replay, replay_last}) {
    shown->excludes(record)
        ->excludes("--no-record")
        ->excludes(port_option)
        ->excludes("--free-flight")
        ->excludes("--holds")
        ->excludes("--keyboard-sticks")
        ->excludes("--lesson");
  }
  app.add_flag("--lessons", line->lessons,
               "Print the hover lessons with your progress (kept in the per-user data folder) "
               "and end");
  app.add_flag("--version", version, "Print the version and end");
  // CallForHelp derives from ParseError, so its handler has to stand first; otherwise --help would
  // be refused as a wrong command line.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), out);
    return output_status(out, "rcheli");
  } catch (const CLI::ParseError& e) {
    refuse(plain_words(app, e), err);
    return kCommandLineStatus;
  }
  // Tested once the whole line has parsed, so --version beside an unknown option is still refused.
  // Beside a bad --holds list it prints the version, as that list is checked only below.
  if (version) {
    std::fprintf(out, "rcheli %s\n", kVersion);
    return output_status(out, "rcheli");
  }
  if (!chosen_holds(line->flight)) {
    refuse(holds_error(line->flight), err);
    return kCommandLineStatus;
  }
  // The option itself tells whether it was given: --port 0 stores 0, while no --port leaves
  // line->port empty.
  if (*port_option) line->port = port;
  return std::nullopt;
}

}  // namespace rcheli
