/*
 * Turns a stream of device readings and Enter presses into a complete stick mapping.
 * run_calibration owns the SDL handle and the terminal loop: each pass hands a fresh reading to
 * observe(), and each newline calls advance(), which judges the last reading for the current step.
 * The take_ methods share the travel limits, the centre snapshot and the list of axes already
 * given to a channel, so the order of steps matters: travel first, then centre, then directions,
 * then reset. A step that finds nothing usable leaves step_ as it was, and the same prompt is
 * shown again.
 */
#include "calibration.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ostream>

namespace rcheli::tx {

Calibrator::Calibrator(std::string device_guid, std::string device_name) {
  config_.device = std::move(device_guid);
  config_.name = std::move(device_name);
}

std::string Calibrator::prompt() const {
  switch (step_) {
    case Step::kRange:
      return "Move every stick to both ends a few times (roll, pitch, collective and yaw), "
             "then press Enter.";
    case Step::kCentre:
      return "Centre the sticks, put the collective at mid stick, turn the reset switch off, "
             "then press Enter.";
    case Step::kRollRight:
      return "Hold full right roll (aileron) and press Enter.";
    case Step::kPitchForward:
      return "Hold full forward pitch (elevator) and press Enter.";
    case Step::kCollectiveUp:
      return "Hold full collective up (the throttle stick) and press Enter.";
    case Step::kYawRight:
      return "Hold full right yaw (rudder) and press Enter.";
    case Step::kReset:
      return "Flip the reset switch on (or hold the reset button) and press Enter; "
             "press Enter without one to fly with no reset switch.";
    case Step::kDone:
      return "Calibration complete.";
  }
  return {};
}

// Called for every reading in every step, so travel keeps widening after the range step; a
// channel's saved limits are those known when its direction was taken.
void Calibrator::observe(const DeviceReading& r) {
  // The limits start from a real reading, not from 0: an axis resting at -32768 would otherwise
  // seem to have travelled 32768 units without being touched.
  if (now_.size() != r.axes.size()) {  // first reading (or the device changed): start over
    now_.assign(r.axes.begin(), r.axes.end());
    lo_ = now_;
    hi_ = now_;
    assigned_.assign(now_.size(), false);
  }
  for (std::size_t i = 0; i < r.axes.size(); ++i) {
    now_[i] = r.axes[i];
    lo_[i] = std::min(lo_[i], now_[i]);
    hi_[i] = std::max(hi_[i], now_[i]);
  }
  // Only the latest button state is kept, so a button pressed and released before Enter does not
  // count.
  buttons_.assign(r.buttons.begin(), r.buttons.end());
}

// Judges the step with the reading observe() stored last, so at least one reading must come first.
// Once done it changes nothing and returns an empty line.
std::string Calibrator::advance() {
  std::string message;
  switch (step_) {
    case Step::kRange:
      message = take_range();
      break;
    case Step::kCentre:
      message = take_centre();
      break;
    case Step::kRollRight:
      message = take_direction(Channel::kLateral);
      break;
    case Step::kPitchForward:
      message = take_direction(Channel::kLongitudinal);
      break;
    case Step::kCollectiveUp:
      message = take_direction(Channel::kCollective);
      break;
    case Step::kYawRight:
      message = take_direction(Channel::kTail);
      break;
    case Step::kReset:
      message = take_reset();
      break;
    case Step::kDone:
      break;
  }
  return message;
}

std::string Calibrator::take_range() {
  int sticks = 0;
  for (std::size_t i = 0; i < now_.size(); ++i)
    if (hi_[i] - lo_[i] >= kMinStickTravel) ++sticks;
  // More than four moving axes are accepted, such as a knob turned along with the sticks; the
  // direction steps pick out the four that matter.
  if (sticks < 4)
    return "Only " + std::to_string(sticks) +
           " axes moved far enough; move all four sticks to both ends, then press Enter.";
  step_ = Step::kCentre;
  return std::to_string(sticks) + " axes moved.";
}

std::string Calibrator::take_centre() {
  // The centre is a single snapshot, and the buttons are kept with it so that take_reset can tell
  // a switch flipped later from one that was already on.
  centre_ = now_;
  centre_buttons_ = buttons_;
  step_ = Step::kRollRight;
  return "Centre taken.";
}

// Gives the channel the free stick held farthest from its centre, so slight movement of the other
// sticks does no harm. On a tie the lowest axis index wins.
std::string Calibrator::take_direction(Channel channel) {
  const char* key = kChannelKeys[static_cast<int>(channel)];
  int best = -1;
  double best_d = 0.0;
  for (std::size_t i = 0; i < now_.size(); ++i) {
    // A stick: it travelled, and its centre lies well inside its travel.
    if (assigned_[i] || hi_[i] - lo_[i] < kMinStickTravel) continue;
    // The config parser applies the same kMinHalfSpan rule to a saved axis line, so an axis let
    // through here also passes when the file is checked.
    if (centre_[i] - lo_[i] < kMinHalfSpan || hi_[i] - centre_[i] < kMinHalfSpan) continue;
    double d = axis_deflection(now_[i], AxisCalibration{lo_[i], centre_[i], hi_[i]});
    if (best < 0 || std::fabs(d) > std::fabs(best_d)) {
      best = static_cast<int>(i);
      best_d = d;
    }
  }
  if (best < 0 || std::fabs(best_d) < kMinHeldDeflection)
    return std::string("No stick is held at an end for ") + key +
           "; hold it there and press Enter again.";
  // A taken axis is skipped in later directions and by take_reset, since the parser refuses two
  // channels on one axis or a reset switch on a channel's axis.
  assigned_[best] = true;
  // The sign gives the sense: a deflection of -0.8 passes the 0.5 limit by its size and records
  // the axis as reversed.
  config_.channel[static_cast<int>(channel)] = ChannelAxis{best, best_d < 0.0};
  config_.calibration[best] = AxisCalibration{lo_[best], centre_[best], hi_[best]};
  // Relies on the four direction steps standing together in Step with kReset right after them; a
  // step put between them changes this path.
  step_ = static_cast<Step>(static_cast<int>(step_) + 1);
  return std::string(key) + ": axis " + std::to_string(best) + (best_d < 0.0 ? ", reversed" : "");
}

// Unlike the other steps this one is never repeated, because finding no switch is a valid answer.
// Buttons are tried before axes, and only one that was off at the centre step and is on now
// counts.
std::string Calibrator::take_reset() {
  step_ = Step::kDone;
  for (std::size_t b = 0; b < buttons_.size(); ++b)
    if (buttons_[b] && (b >= centre_buttons_.size() || !centre_buttons_[b])) {
      config_.reset = ResetSwitch{ResetSwitch::Kind::kButton, static_cast<int>(b), 0};
      return "reset: button " + std::to_string(b);
    }
  int best = -1;
  int best_change = 0;
  for (std::size_t i = 0; i < now_.size(); ++i) {
    int change = now_[i] - centre_[i];
    if (!assigned_[i] && std::abs(change) >= kMinSwitchChange &&
        std::abs(change) > std::abs(best_change)) {
      best = static_cast<int>(i);
      best_change = change;
    }
  }
  if (best >= 0) {
    // The threshold halfway between the two switch positions.
    int threshold = centre_[best] + best_change / 2;
    config_.reset =
        ResetSwitch{best_change > 0 ? ResetSwitch::Kind::kAxisAbove : ResetSwitch::Kind::kAxisBelow,
                    best, threshold};
    return "reset: axis " + std::to_string(best) + (best_change > 0 ? " above " : " below ") +
           std::to_string(threshold);
  }
  config_.reset = ResetSwitch{};
  return "reset: none";
}

Result<JoystickConfig> run_calibration(const DeviceInfo& device, int in_fd, std::ostream& out,
                                       bool live) {
  SDL_Joystick* joystick = SDL_JoystickOpen(device.index);
  if (!joystick) {
    return Failure{std::string("cannot open joystick \"") + device.name + "\": " + SDL_GetError()};
  }
  // Closes the joystick on each way out of the function, the early failures included.
  struct Closer {
    SDL_Joystick* j;
    ~Closer() { SDL_JoystickClose(j); }
  } closer{joystick};

  Calibrator cal(device.guid, device.name);
  JoystickState state;
  std::string shown;  // the live line on screen
  out << "Calibrating \"" << device.name << "\".\n" << cal.prompt() << "\n" << std::flush;
  while (!cal.done()) {
    // No SDL event loop runs here, so the state must be refreshed by hand before it is read.
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(joystick)) {
      return Failure{"the joystick was unplugged; nothing saved"};
    }
    read_state(joystick, state);
    cal.observe(DeviceReading{state.axes, state.buttons});
    if (live) {  // rewritten only when it changes, to spare the terminal
      std::string line = "\r ";
      for (std::size_t i = 0; i < state.axes.size(); ++i)
        line += " " + std::to_string(i) + ":" + std::to_string(state.axes[i]);
      line += "  buttons ";
      for (std::uint8_t b : state.buttons) line += b ? '1' : '0';
      if (line != shown) out << line << "   " << std::flush;
      shown = std::move(line);
    }

    pollfd p{in_fd, POLLIN, 0};
    int ready = ::poll(&p, 1, 20);  // ms; also the rate the device is read at
    // A signal that interrupts the wait is not a failure; the loop just reads the device again.
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Failure{std::string("cannot read the terminal: ") + std::strerror(errno)};
    if (ready == 0) continue;
    char buf[256];
    ssize_t n = ::read(in_fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero bytes means the input was closed. The extra newline moves the error message off the
    // live line.
    if (n <= 0) {
      if (live) out << "\n";
      return Failure{"input ended before the calibration was complete; nothing saved"};
    }
    // One read can hold several newlines, and each advances a step using the same reading. Input
    // left over after the last step is ignored.
    for (ssize_t i = 0; i < n && !cal.done(); ++i) {
      if (buf[i] != '\n') continue;  // the terminal's echo of Enter ends the live line
      out << cal.advance() << "\n";
      if (!cal.done()) out << cal.prompt() << "\n";
      out << std::flush;
      // Forgetting the shown line makes it appear again under the new prompt even when no value
      // has changed.
      shown.clear();
    }
  }
  return cal.result();
}

}  // namespace rcheli::tx
