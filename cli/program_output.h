// The end of a program that printed what it was asked for (--help,
// --version): a full disk or a closed pipe is an error like any other.
#pragma once

#include <cstdio>
#include <ostream>

namespace rcheli {

// 0 when everything written to `out` so far has reached it, else 1 after
// a line on stderr: "PROGRAM: cannot write the output: REASON".
int output_status(std::FILE* out, const char* program);
int output_status(std::ostream& out, const char* program);

}  // namespace rcheli
