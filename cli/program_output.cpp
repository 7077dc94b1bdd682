#include "cli/program_output.h"

#include <cerrno>
#include <cstring>

namespace rcheli {
namespace {

int failed(const char* program, int error) {
  std::fprintf(stderr, "%s: cannot write the output: %s\n", program,
               std::strerror(error != 0 ? error : EIO));
  return 1;
}

}  // namespace

int output_status(std::FILE* out, const char* program) {
  errno = 0;
  if (std::fflush(out) != 0 || std::ferror(out)) return failed(program, errno);
  return 0;
}

int output_status(std::ostream& out, const char* program) {
  // A stream that failed before (std::endl flushes) keeps the errno of that write.
  if (!out.good()) return failed(program, errno);
  errno = 0;
  if (!out.flush()) return failed(program, errno);
  return 0;
}

}  // namespace rcheli
