// rcheli-tx: a virtual transmitter. Plays the transmitter interface on a
// pseudo-terminal linked as COM<n>, so the simulator can be flown without
// hardware. The first line on standard output is exactly "COM<n>".
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/plain_errors.h"
#include "cli/program_output.h"
#include "link/serial_port.h"
#include "link/user_dirs.h"
#include "rcheli/version.h"
#include "record/printable.h"
#include "tools/tx/joystick/joystick_cli.h"
#include "tools/tx/number_parsing.h"
#include "tools/tx/record_offline.h"
#include "tools/tx/replay_stream.h"
#include "tools/tx/sources.h"
#include "tools/tx/stop_signals.h"
#include "tools/tx/transmitter.h"

namespace {

using namespace rcheli::tx;

// A wrong command line: one line, the typed text escaped; the status.
int refuse(const std::string& what) {
  std::cerr << rcheli::printable(rcheli::refusal("rcheli-tx", what), 4096) << "\n";
  return rcheli::kCommandLineStatus;
}

// The options as typed; numbers are read later, with messages of our own.
struct CommandLine {
  // An empty string means the option was not given. count starts as "0" because
  // transmitter_options() parses it unconditionally, and 0 stands for no end.
  std::string com, count = "0", sticks, switches, script, replay, record, joystick;
  // The rate is the one number CLI11 reads itself, with its range checked during parsing.
  double rate = kLineFrameRate;
  bool keyboard = false, quiet_prompt = false, offline = false, use_joystick = false;
  bool calibrate = false, list = false, config_folder = false;
};

// Reads the command line into *line; the exit status when the program ends
// here (help, version, a parse error).
std::optional<int> parse_command_line(int argc, char** argv, CommandLine* line) {
  CLI::App app{
      "Virtual transmitter for rcheli: streams stick frames on a pseudo-terminal linked "
      "as COM<n> (the first line on standard output)."};
  app.name("rcheli-tx");
  app.set_version_flag("--version", std::string("rcheli-tx ") + rcheli::kVersion);
  app.add_option("--com", line->com, "COM number to take (default: the first free from 1)")
      ->type_name("N");
  app.add_option("--rate", line->rate, "Frames per second (default: the 9600 baud line rate, 96)")
      ->type_name("FPS")
      ->check(rcheli::number(0.001, 10000.0));
  app.add_option("--count", line->count, "End after N frames (default: no end)")->type_name("N");
  // The help text takes its neutral values from kNeutralSticks, joined with commas, so the two
  // cannot drift apart.
  std::string neutral;
  for (std::uint16_t c : kNeutralSticks.channel) {
    neutral += (neutral.empty() ? "" : ",") + std::to_string(c);
  }
  auto* sticks_opt = app.add_option("--sticks", line->sticks,
                                    "Fixed channels C0,C1,C2,C3 (default: neutral " + neutral + ")")
                         ->type_name("C0,C1,C2,C3");
  auto* switch_opt = app.add_option("--switch", line->switches, "Fixed switch byte (default 0)")
                         ->type_name("BYTE");
  auto* script_opt =
      app.add_option("--script", line->script, "Play timed stick positions from FILE")
          ->type_name("FILE");
  auto* keyboard_opt = app.add_flag(
      "--keyboard", line->keyboard,
      "Steer the sticks from this terminal's keys (not the simulator window's: that is rcheli "
      "--keyboard-sticks)");
  auto* replay_opt =
      app.add_option("--replay", line->replay,
                     "Send a raw byte stream as --record saved it (a flight recording is "
                     "refused: rcheli --replay shows those)")
          ->type_name("FILE");
  auto* record_opt = app.add_option("--record", line->record,
                                    "Save the raw byte stream sent to FILE (not a flight "
                                    "recording: for --replay and rcheli-fly)")
                         ->type_name("FILE");
  app.add_flag("--quiet-prompt", line->quiet_prompt,
               "Leave out the hint to type the COM number at the simulator's prompt (for launchers "
               "that type it, such as rcheli-run)");
  auto* offline_opt = app.add_flag(
      "--offline", line->offline,
      "No port: write the frames to the --record file at once, as fast as they are made "
      "(fixed sticks also need --count)");
  // With the keyboard, replay and joystick ruled out, an offline run has either a script or fixed
  // sticks as its source. write_offline() relies on this when it decides whether a count is
  // needed.
  offline_opt->needs(record_opt)->excludes(keyboard_opt)->excludes(replay_opt);
  // The value is optional, so a bare --joystick leaves the string empty, just as leaving the
  // option out does. Only the option's count tells the two apart, which is why use_joystick is set
  // from it after parsing.
  auto* joystick_opt =
      app.add_option("--joystick", line->joystick,
                     "Read a USB transmitter in joystick mode, a simulator dongle or any "
                     "joystick (default: the calibrated one, else the first)")
          ->type_name("NAME|INDEX")
          ->expected(0, 1);
  auto* calibrate_opt =
      app.add_flag("--calibrate", line->calibrate,
                   "Calibrate a USB transmitter (pick it with --joystick) and save its mapping");
  auto* list_opt = app.add_flag("--list", line->list, "List the connected joysticks and exit");
  offline_opt->excludes(joystick_opt)->excludes(calibrate_opt)->excludes(list_opt);
  // An exclusion in CLI11 works in both directions, so stating it on one option of a pair is
  // enough. --joystick and --calibrate stay allowed together, because the first selects the device
  // for the second.
  for (auto* other : {sticks_opt, switch_opt, script_opt, keyboard_opt, replay_opt}) {
    joystick_opt->excludes(other);
    calibrate_opt->excludes(other);
    list_opt->excludes(other);
  }
  list_opt->excludes(calibrate_opt)->excludes(joystick_opt);
  // For scripts (rcheli-run), so that the folder rule lives in one place.
  auto* config_folder_opt =
      app.add_flag("--config-folder", line->config_folder,
                   "Print the per-user folder (COM links, transmitter.conf) and exit");
  for (auto* other : {sticks_opt, switch_opt, script_opt, keyboard_opt, replay_opt, record_opt,
                      offline_opt, joystick_opt, calibrate_opt, list_opt}) {
    config_folder_opt->excludes(other);
  }
  // --sticks and --switch exclude the other sources but not each other, since both describe the
  // same fixed frame.
  for (auto* other : {script_opt, keyboard_opt, replay_opt}) {
    sticks_opt->excludes(other);
    switch_opt->excludes(other);
  }
  // These are the last pairs among script, keyboard and replay. Together with the joystick's
  // exclusions they leave at most one source option, which the if chain in make_plan() depends on.
  // A new source option needs the same treatment.
  script_opt->excludes(keyboard_opt)->excludes(replay_opt);
  keyboard_opt->excludes(replay_opt);

  // CLI::Success, thrown for help and version, derives from CLI::ParseError. Its handler has to
  // come first, or a request for help would be refused as a wrong command line.
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    const int status = app.exit(e);
    return status != 0 ? status : rcheli::output_status(std::cout, "rcheli-tx");
  } catch (const CLI::ParseError& e) {
    return refuse(rcheli::plain_words(app, e));
  }
  line->use_joystick = joystick_opt->count() > 0;
  return std::nullopt;
}

int print_config_folder() {
  const std::optional<std::filesystem::path> folder = rcheli::config_dir();
  if (!folder) {
    std::cerr << "rcheli-tx: no home folder\n";
    return 1;
  }
  std::cout << folder->string() << "\n";
  // Output is buffered, so a failed write may show only at the flush. Testing the stream here lets
  // a script see status 1 instead of taking an empty answer as good.
  return std::cout.flush() ? 0 : 1;
}

// What is sent and how: the options and where the frames come from, a
// stick source or a replayed stream.
struct Plan {
  TransmitterOptions options;
  // Left null for a replay, where the frames come from the replay member instead. transmit() tells
  // the two cases apart by this pointer.
  std::unique_ptr<StickSource> source;
  ReplayStream replay;
  std::optional<double> script_end;  // s, with a script
  std::string joystick_note;
};

// An option value that does not read, refused as the command line is.
struct BadValue : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};
// A joystick that cannot be opened, already reported: the exit status.
struct NoJoystick {
  // Not derived from std::exception, so main() needs a handler of its own for it. make_plan()
  // prints the message before throwing, and main() only returns the status.
  int status;
};

// Parse failures are rethrown as BadValue so that main() can refuse them as command line faults.
// An std::invalid_argument from anywhere else still ends in the general handler with status 1.
TransmitterOptions transmitter_options(const CommandLine& line) {
  TransmitterOptions options;
  try {
    // Without --com the field keeps its default, which leaves the choice of port to the
    // Transmitter.
    if (!line.com.empty()) options.com = static_cast<int>(parse_number(line.com, 1, 255, "--com"));
    options.count = parse_number(line.count, UINT64_MAX, "--count");
  } catch (const std::invalid_argument& e) {
    throw BadValue(e.what());
  }
  options.rate = line.rate;
  options.record = line.record;
  return options;
}

// Channels and switch byte are set independently over the neutral frame, so --switch 1 alone sends
// neutral sticks with that byte.
rcheli::TxSticks fixed_sticks(const CommandLine& line) {
  rcheli::TxSticks sticks = kNeutralSticks;
  try {
    if (!line.sticks.empty()) sticks.channel = parse_channels(line.sticks);
    if (!line.switches.empty()) {
      sticks.switches = static_cast<std::uint8_t>(parse_number(line.switches, 255, "--switch"));
    }
  } catch (const std::invalid_argument& e) {
    throw BadValue(e.what());
  }
  return sticks;
}

// The source the options name: a script, the terminal's keys, a joystick,
// a replayed stream, or fixed sticks.
Plan make_plan(const CommandLine& line) {
  Plan plan;
  plan.options = transmitter_options(line);
  // Read for every source, though only FixedSource uses the result. With any other source both
  // options are excluded, so this is just the neutral frame.
  const rcheli::TxSticks sticks = fixed_sticks(line);
  if (!line.script.empty()) {
    std::ifstream in(line.script);
    if (!in) throw std::runtime_error("cannot read the script " + line.script);
    auto script = std::make_unique<ScriptSource>(parse_script(in, line.script));
    // Taken while the pointer still has its ScriptSource type, and before the move below empties
    // it.
    plan.script_end = script->end_seconds();
    plan.source = std::move(script);
  } else if (line.keyboard) {
    plan.source = std::make_unique<KeyboardSource>(0);
  } else if (line.use_joystick) {
    Result<OpenedJoystick> opened = open_joystick(line.joystick);
    if (!opened) {
      std::cerr << "rcheli-tx: " << opened.error() << "\n";
      // A missing joystick gets a status of its own, so a calling script can tell it from one that
      // is connected but cannot be used.
      throw NoJoystick{no_joystick_connected(opened.error()) ? kNoJoystickStatus : 1};
    }
    plan.source = std::move(opened->source);
    plan.joystick_note = opened->note;
  } else if (!line.replay.empty()) {
    // Opened while planning, so a replay file that is refused stops the program before a port is
    // made. The descriptor stays open in the plan until transmit() has sent the stream.
    plan.replay = open_replay(line.replay);
  } else {
    plan.source = std::make_unique<FixedSource>(sticks);
  }
  return plan;
}

// --offline: the frames straight into the --record file.
int write_offline(const CommandLine& line, Plan& plan) {
  // Fixed sticks have no end of their own and a count of 0 sets none, so the file would grow
  // without limit. A script brings its end time with it.
  if (!plan.script_end && plan.options.count == 0) {
    return refuse("--offline with fixed sticks needs --count N");
  }
  try {
    // Checked before the RecordFile below is constructed, so a refused length does not touch the
    // output file.
    check_offline_length(plan.script_end, plan.options.rate, plan.options.count);
  } catch (const std::invalid_argument& e) {
    return refuse(e.what());
  }
  RecordFile out(line.record);
  install_stop_signals();
  const std::uint64_t frames =
      record_offline(*plan.source, plan.options.rate, plan.options.count, out);
  std::cerr << "rcheli-tx: " << frames << " frames written to " << line.record << "\n";
  return 0;
}

// The port: the COM line, what it is sending, then the frames until the end.
int transmit(const CommandLine& line, Plan& plan) {
  plan.options.screen = ::isatty(2) != 0;
  // Installed before the Transmitter is constructed, so the port does not exist at a moment when a
  // stop signal would go unhandled.
  install_stop_signals();
  Transmitter tx(plan.options);
  // std::endl flushes, so a launcher reading through a pipe gets the number at once. All the other
  // text here goes to standard error, which keeps this line alone on standard output.
  std::cout << "COM" << tx.com() << std::endl;
  // A launcher that did not get the number could not connect, so a failed write ends the run
  // before any frame is sent.
  if (!std::cout) throw std::runtime_error("cannot write the COM number to standard output");
  std::cerr << "rcheli-tx: sending on COM" << tx.com() << " (" << tx.device() << " via "
            << rcheli::port_device_path(static_cast<std::uint32_t>(tx.com())) << ")";
  if (!line.quiet_prompt) std::cerr << "; type " << tx.com() << " at the simulator's prompt";
  std::cerr << "\n";
  if (line.keyboard) std::cerr << keyboard_help() << "\n";
  if (!plan.joystick_note.empty()) std::cerr << "rcheli-tx: " << plan.joystick_note << "\n";
  if (plan.source) {
    tx.run(*plan.source);
  } else {
    tx.replay(plan.replay.fd, line.replay, plan.replay.first);
    ::close(plan.replay.fd);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  // The test is whether a status is present, not its value: --help gives 0 and still ends the
  // program here.
  if (const std::optional<int> status = parse_command_line(argc, argv, &line)) return *status;
  // The folder, list and calibration actions return before make_plan(), so they open no port and
  // do not parse values such as --com or --count.
  if (line.config_folder) return print_config_folder();
  if (line.list) return list_joysticks(std::cout, std::cerr);
  if (line.calibrate) {
    return calibrate_joystick(line.joystick, 0, std::cout, std::cerr, ::isatty(1) != 0);
  }
  try {
    Plan plan = make_plan(line);
    // A file size limit then fails the write, which is reported, instead of
    // ending the program unexplained.
    std::signal(SIGXFSZ, SIG_IGN);
    return line.offline ? write_offline(line, plan) : transmit(line, plan);
  } catch (const BadValue& e) {
    // BadValue is itself an std::exception, so this handler has to stay ahead of the general one.
    // Otherwise a mistyped number would end with status 1 instead of the command line status.
    return refuse(e.what());
  } catch (const NoJoystick& e) {
    return e.status;
  } catch (const std::exception& e) {
    std::cerr << "rcheli-tx: " << e.what() << "\n";
    return 1;
  }
}
