#include "tools/fly/flight.h"

#include <charconv>
#include <cmath>
#include <string>

#include "app/tick.h"
#include "link/stick_frame.h"
#include "model/model.h"
#include "render/pose.h"

namespace rcheli::fly {

const char* const kCsvHeader =
    "tick,collective,longitudinal_cyclic,lateral_cyclic,tail_pitch,u,v,w,p,q,r,x,y,z,phi,theta,"
    "psi,a1,b1,main_thrust,main_induced_velocity,tail_thrust,tail_induced_velocity,total_power,"
    "force_x,force_y,force_z,moment_x,moment_y,moment_z,render_z\n";

std::optional<Holds> parse_holds(std::string_view list) {
  Holds holds{};
  if (list == "none") return holds;
  static constexpr std::string_view kNames = "uvwpqr";
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    if (name.size() != 1 || kNames.find(name[0]) == std::string_view::npos) return std::nullopt;
    holds[kNames.find(name[0])] = true;
    if (comma == std::string_view::npos) return holds;
    list.remove_prefix(comma + 1);
  }
}

namespace {

class RowWriter {
 public:
  void add(std::uint64_t value) {
    const auto r = std::to_chars(cursor(), end(), value);
    used_ = static_cast<std::size_t>(r.ptr - buffer_);
  }
  void add(double value) {
    buffer_[used_++] = ',';
    // Shortest form that reads back as the same double.
    const auto r = std::to_chars(cursor(), end(), value);
    used_ = static_cast<std::size_t>(r.ptr - buffer_);
    finite_ = finite_ && std::isfinite(value);
  }
  void finish() { buffer_[used_++] = '\n'; }
  void write(std::FILE* out) const { std::fwrite(buffer_, 1, used_, out); }
  bool finite() const { return finite_; }
  void clear() {
    used_ = 0;
    finite_ = true;
  }

 private:
  char* cursor() { return buffer_ + used_; }
  char* end() { return buffer_ + sizeof buffer_; }
  // 31 columns of at most 24 characters and their separators.
  char buffer_[31 * 26];
  std::size_t used_ = 0;
  bool finite_ = true;
};

void format_row(std::uint64_t tick, RowWriter& row) {
  const HeliState& s = heli_state;
  const double* c = sim_exchange.controls;
  row.clear();
  row.add(tick);
  for (double v : {c[0], c[1], c[2], c[3], s.u, s.v, s.w, s.p, s.q, s.r, s.x, s.y, s.z, s.phi,
                   s.theta, s.psi, main_rotor.a1, main_rotor.b1, main_rotor.thrust,
                   main_rotor.induced_velocity, tail_rotor.thrust, tail_rotor.induced_velocity,
                   s.total_power, s.force_x, s.force_y, s.force_z, s.moment_x, s.moment_y,
                   s.moment_z, render_pose.z}) {
    row.add(v);
  }
  row.finish();
}

void set_holds(const Holds& holds) {
  ModelConstants& k = model_constants;
  k.hold_u_dot = holds[0];
  k.hold_v_dot = holds[1];
  k.hold_w_dot = holds[2];
  k.hold_p_dot = holds[3];
  k.hold_q_dot = holds[4];
  k.hold_r_dot = holds[5];
}

}  // namespace

FlightResult fly(std::FILE* in, std::FILE* out, const FlightOptions& options) {
  set_holds(options.holds);
  model_setup();
  render_pose = RenderPose{};
  if (options.start_z) heli_state.z = *options.start_z;

  if (!options.quiet) std::fputs(kCsvHeader, out);
  FlightResult result;
  StickFrameDecoder decoder;
  StickFrame frame{};
  RowWriter row;
  bool have_row = false;
  unsigned char chunk[1 << 16];
  std::size_t got;
  while ((!options.ticks || result.ticks < *options.ticks) &&
         (got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
    for (std::size_t i = 0; i < got; ++i) {
      if (!decoder.feed(chunk[i], &frame)) continue;
      // Three frames a tick; the last of them is flown.
      if (++result.frames % 3 != 0) continue;
      tick_step(frame);
      format_row(++result.ticks, row);
      have_row = true;
      if (!row.finite() && !result.first_non_finite_tick) {
        result.first_non_finite_tick = result.ticks;
      }
      if (!options.quiet) row.write(out);
      if (options.ticks && result.ticks == *options.ticks) break;
    }
  }
  if (options.quiet && have_row) row.write(out);
  return result;
}

}  // namespace rcheli::fly
