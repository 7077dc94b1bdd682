/*
 * Pins down which texts the number and channel parsers accept and which they refuse with
 * std::invalid_argument. Tables of good and bad texts are run through each parser, and one case
 * also reads the error's wording.
 */
#include "tools/tx/number_parsing.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace rcheli::tx {
namespace {

TEST(ParseNumberTest, DecimalAndHexWithinRange) {
  const struct {
    const char* text;
    std::uint64_t max;
    std::uint64_t value;
  } good[] = {{"0", 255, 0},
              {"255", 255, 255},
              {"0x0D", 255, 13},
              {"0XfF", 255, 255},
              {"010", 255, 10}};  // a leading zero is still decimal
  for (const auto& c : good) EXPECT_EQ(parse_number(c.text, c.max, "x"), c.value) << c.text;
  // With a maximum of 255, "256" and "0x100" are one too high; the rest are malformed, "0x" for
  // having a prefix without digits.
  for (const char* bad : {"", "256", "-1", "+1", "1.5", "12a", "0x", " 1", "0x100", "abc"}) {
    EXPECT_THROW(parse_number(bad, 255, "x"), std::invalid_argument) << bad;
  }
}

TEST(ParseChannelsTest, FourCountsOrAClearError) {
  EXPECT_EQ(parse_channels("550,500,450,500"), (std::array<std::uint16_t, 4>{550, 500, 450, 500}));
  EXPECT_EQ(parse_channels("0,0x0D0D,65535,1"),
            (std::array<std::uint16_t, 4>{0, 0x0D0D, 65535, 1}));
  for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "1,,3,4", "1,2,3,65536", "1 ,2,3,4"}) {
    EXPECT_THROW(parse_channels(bad), std::invalid_argument) << bad;
  }
  // EXPECT_THROW would not show the message, so it is caught by hand. Channels count from 0:
  // 70000, the third value, is channel 2.
  try {
    parse_channels("1,2,70000,4");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("channel 2"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace rcheli::tx
