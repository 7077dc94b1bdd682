/*
 * Checks the text of the status line by looking for its parts, which leaves their order and the
 * spacing between them free.
 */
#include "tools/tx/screen_line.h"

#include <gtest/gtest.h>

namespace rcheli::tx {
namespace {

TEST(ScreenLineTest, ShowsChannelsSwitchAndCounts) {
  const std::string line = screen_line({{550, 500, 450, 65535}, 0x0D}, 12, 3, "RESET");
  for (const char* part :
       {"CH0   550", "CH3 65535", "SW 0x0D", "frames 12", "3 not taken", "RESET"}) {
    EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
  }
}

}  // namespace
}  // namespace rcheli::tx
