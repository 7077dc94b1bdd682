// A decoded stick frame from its four channel counts and switch byte, for
// the tick tests.
#pragma once

#include "link/stick_frame.h"

namespace rcheli {

inline StickFrame frame_of(int c0, int c1, int c2, int c3, int switches = 0) {
  return StickFrame{{c0, c1, c2, c3}, switches};
}

}  // namespace rcheli
