#include "record/state_row.h"

#include <charconv>
#include <cstring>

#include "model/model.h"

namespace rcheli {

const char* const kCsvHeader =
    "tick,collective,longitudinal_cyclic,lateral_cyclic,tail_pitch,u,v,w,p,q,r,x,y,z,phi,theta,"
    "psi,a1,b1,main_thrust,main_induced_velocity,tail_thrust,tail_induced_velocity,total_power,"
    "force_x,force_y,force_z,moment_x,moment_y,moment_z,render_z\n";

RowValues row_values(double render_z) {
  const HeliState& s = heli_state;
  const double* c = sim_exchange.controls;
  // clang-format off
  return {c[0], c[1], c[2], c[3], s.u, s.v, s.w, s.p, s.q, s.r, s.x, s.y, s.z, s.phi, s.theta,
          s.psi, main_rotor.a1, main_rotor.b1, main_rotor.thrust, main_rotor.induced_velocity,
          tail_rotor.thrust, tail_rotor.induced_velocity, s.total_power, s.force_x, s.force_y,
          s.force_z, s.moment_x, s.moment_y, s.moment_z, render_z};
  // clang-format on
}

bool write_csv_header(std::FILE* out, bool with_time) {
  const std::size_t length = std::strlen(kCsvHeader) - (with_time ? 1 : 0);
  if (std::fwrite(kCsvHeader, 1, length, out) != length) return false;
  return !with_time || std::fprintf(out, ",%s\n", kTimeColumn) > 0;
}

void RowWriter::format(std::uint64_t tick, const RowValues& values) {
  used_ = static_cast<std::size_t>(std::to_chars(buffer_, end(), tick).ptr - buffer_);
  for (double v : values) append(v);
  buffer_[used_++] = '\n';
}

void RowWriter::format(std::uint64_t tick, const RowValues& values, double time) {
  format(tick, values);
  --used_;
  append(time);
  buffer_[used_++] = '\n';
}

void RowWriter::append(double v) {
  buffer_[used_++] = ',';
  // Shortest form that reads back as the same double.
  used_ = static_cast<std::size_t>(std::to_chars(buffer_ + used_, end(), v).ptr - buffer_);
}

}  // namespace rcheli
