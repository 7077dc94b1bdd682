// One CSV row of the flown state per tick: the columns rcheli-fly writes,
// and the live simulator's state log, so that both give the same text for
// the same state. Each number is the shortest form that reads back as the
// same double, so equal text is equal bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace rcheli {

// The exact mode's header line; free flight adds kTimeColumn at the end.
extern const char* const kCsvHeader;
inline constexpr const char* kTimeColumn = "time";  // model time, s

inline constexpr std::size_t kValueColumns = 30;  // every column after the tick number
using RowValues = std::array<double, kValueColumns>;

// The row's values from the model's records, in the header's order, with
// `render_z` (ft) as the drawn pose's height.
RowValues row_values(double render_z);

// Writes the header line, with the time column when `with_time`; false on
// a failed write.
bool write_csv_header(std::FILE* out, bool with_time);

class RowWriter {
 public:
  void format(std::uint64_t tick, const RowValues& values);
  // A free-flight row: the same columns, then the time.
  void format(std::uint64_t tick, const RowValues& values, double time);
  // False when the row could not be written.
  bool write(std::FILE* out) const { return std::fwrite(buffer_, 1, used_, out) == used_; }

 private:
  char* end() { return buffer_ + sizeof buffer_; }
  void append(double v);
  // 32 columns of at most 24 characters and their separators.
  char buffer_[32 * 26];
  std::size_t used_ = 0;
};

}  // namespace rcheli
