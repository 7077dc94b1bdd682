#include "record/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace rcheli {
namespace {

TEST(Printable, OnlyPrintableAsciiReachesTheTerminal) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"holds=none gyro=heading", "holds=none gyro=heading"},
      // A title change and a screen clear, as a crafted options word.
      {"x=\033]0;PWNED\007\033[2J", "x=\\x1b]0;PWNED\\x07\\x1b[2J"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
      {"\x7f\x80\xff", "\\x7f\\x80\\xff"},
      {"caf\xc3\xa9", "caf\\xc3\\xa9"},  // UTF-8 too: the bytes, never the terminal's reading
      {"back\\slash", "back\\\\slash"},  // so that an escape in the text cannot pass for ours
  };
  for (const Case& c : cases) EXPECT_EQ(printable(c.in), c.out);
}

TEST(Printable, LongInputIsCutAndSaysSo) {
  EXPECT_EQ(printable(std::string(300, 'a'), 4), "aaaa...");
  EXPECT_EQ(printable("abcd", 4), "abcd");
  EXPECT_EQ(printable(std::string(1 << 20, '\033')).size(), 256u * 4 + 3);
}

}  // namespace
}  // namespace rcheli
