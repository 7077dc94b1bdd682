#include "tools/tx/com_link.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/link/pty_fixture.h"

namespace rcheli::tx {
namespace {

class ComLinkTest : public ::testing::Test {
 protected:
  std::filesystem::path com(int n) const { return folder_.ports() / ("COM" + std::to_string(n)); }
  test::TempPortFolder folder_;
  test::Pty device_;  // something that exists, for "live" links
  test::Pty ours_, ours_too_;
};

TEST_F(ComLinkTest, TakesTheFirstFreeNumberAndRemovesItsLink) {
  folder_.link(1, device_.slave_path());  // live: taken
  folder_.link(2, "/dev/gone-adapter");   // stale: free again
  {
    ComLink link(ours_.slave_path(), 0);
    EXPECT_EQ(link.number(), 2);
    EXPECT_EQ(std::filesystem::read_symlink(com(2)), ours_.slave_path());
    ComLink next(ours_too_.slave_path(), 0);
    EXPECT_EQ(next.number(), 3);
  }
  EXPECT_FALSE(std::filesystem::is_symlink(com(2)));
  EXPECT_FALSE(std::filesystem::is_symlink(com(3)));
  EXPECT_TRUE(std::filesystem::is_symlink(com(1)));  // not ours: kept
}

TEST_F(ComLinkTest, GivenNumberMustBeFree) {
  folder_.link(5, device_.slave_path());
  try {
    ComLink link("/dev/pts/999", 5);
    FAIL() << "took a live link";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("COM5 is taken"), std::string::npos) << e.what();
  }
  EXPECT_EQ(std::filesystem::read_symlink(com(5)), device_.slave_path());
  ComLink link("/dev/pts/999", 7);
  EXPECT_EQ(link.number(), 7);
  EXPECT_THROW(ComLink("/dev/pts/999", 256), std::invalid_argument);
}

TEST_F(ComLinkTest, LeavesALinkThatSomeoneElseReplaced) {
  {
    ComLink link("/dev/pts/999", 4);
    folder_.link(4, device_.slave_path());  // another transmitter took COM4 over
  }
  EXPECT_EQ(std::filesystem::read_symlink(com(4)), device_.slave_path());
}

}  // namespace
}  // namespace rcheli::tx
