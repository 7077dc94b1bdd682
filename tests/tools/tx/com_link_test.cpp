#include "tools/tx/com_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>

#include "link/serial_port.h"
#include "tests/link/pty_fixture.h"

namespace rcheli::tx {
namespace {

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ComLinkTest : public ::testing::Test {
 protected:
  std::filesystem::path com(int n) const { return folder_.ports() / ("COM" + std::to_string(n)); }
  std::filesystem::path record(int n) const { return folder_.ports() / owner_record_name(n); }
  // What a transmitter killed with SIGKILL leaves: its link and its record,
  // unlocked.
  void stale(int n, const std::string& target) const {
    folder_.link(n, target);
    std::ofstream(record(n)) << "rcheli-tx 999999\n" << target << "\n";
  }
  std::string refusal(const std::string& device, int n) const {
    try {
      ComLink link(device, n);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "taken";
  }

  test::TempPortFolder folder_;
  test::Pty device_;  // something that exists, for "live" links
  test::Pty ours_, ours_too_;
};

TEST_F(ComLinkTest, TakesAStaleOrFreeNumberAndRemovesOnlyItsOwnLink) {
  folder_.link(1, device_.slave_path());               // a user's adapter: taken
  stale(2, "/dev/pts/998");                            // a dead transmitter's: free again
  folder_.link(3, "/dev/serial/by-id/usb-unplugged");  // a user's, dangling: still taken
  {
    ComLink link(ours_.slave_path(), 0);
    EXPECT_EQ(link.number(), 2);
    EXPECT_EQ(std::filesystem::read_symlink(com(2)), ours_.slave_path());
    ComLink next(ours_too_.slave_path(), 0);
    EXPECT_EQ(next.number(), 4);
  }
  EXPECT_FALSE(std::filesystem::is_symlink(com(2)));
  EXPECT_FALSE(std::filesystem::is_symlink(com(4)));
  EXPECT_FALSE(std::filesystem::exists(record(2)));
  EXPECT_FALSE(std::filesystem::exists(record(4)));
  EXPECT_EQ(std::filesystem::read_symlink(com(1)), device_.slave_path());
  EXPECT_EQ(std::filesystem::read_symlink(com(3)), "/dev/serial/by-id/usb-unplugged");
  EXPECT_FALSE(std::filesystem::exists(record(3)));  // no record left behind for it
}

// After SIGKILL the new pseudo-terminal often gets the old number, so the
// stale link's target exists: it is still taken over, before any free number.
TEST_F(ComLinkTest, ARestartedTransmitterTakesOverItsStaleLink) {
  stale(5, ours_.slave_path());
  ComLink link(ours_.slave_path(), 0);
  EXPECT_EQ(link.number(), 5);
  EXPECT_EQ(std::filesystem::read_symlink(com(5)), ours_.slave_path());
  EXPECT_NE(slurp(record(5)).find("rcheli-tx " + std::to_string(::getpid()) + "\n"),
            std::string::npos);
}

TEST_F(ComLinkTest, AGivenNumberMustBeFreeOrStale) {
  folder_.link(5, device_.slave_path());
  folder_.link(6, "/dev/serial/by-id/usb-unplugged");
  stale(7, device_.slave_path());
  ComLink running("/dev/pts/997", 8);
  const struct {
    int number;
    const char* says;  // "" = taken
  } cases[] = {
      {5, "COM5 is taken: "}, {6, "usb-unplugged is not a link that rcheli-tx made"},
      {7, "taken"},           {8, "COM8 is taken by a running transmitter (rcheli-tx "},
      {9, "taken"},
  };
  for (const auto& c : cases) {
    const std::string said = refusal(ours_.slave_path(), c.number);
    EXPECT_NE(said.find(c.says), std::string::npos) << c.number << ": " << said;
  }
  EXPECT_EQ(std::filesystem::read_symlink(com(5)), device_.slave_path());
  EXPECT_EQ(std::filesystem::read_symlink(com(6)), "/dev/serial/by-id/usb-unplugged");
  EXPECT_EQ(std::filesystem::read_symlink(com(8)), "/dev/pts/997");
  EXPECT_FALSE(std::filesystem::exists(com(7)));  // taken over, then removed at its end
  EXPECT_FALSE(std::filesystem::exists(com(9)));
  EXPECT_THROW(ComLink("/dev/pts/999", 256), std::invalid_argument);
}

// A record that is a link (planted to make the transmitter write elsewhere)
// is not followed, and its number is left alone.
TEST_F(ComLinkTest, AnOwnerRecordThatIsALinkIsNotFollowed) {
  const auto bait = folder_.root() / "bait";
  std::ofstream(bait) << "keep\n";
  std::filesystem::create_symlink(bait, record(1));
  EXPECT_NE(refusal(ours_.slave_path(), 1).find("cannot be used"), std::string::npos);
  ComLink link(ours_.slave_path(), 0);
  EXPECT_EQ(link.number(), 2);
  EXPECT_EQ(slurp(bait), "keep\n");
  EXPECT_FALSE(std::filesystem::exists(com(1)));
}

TEST_F(ComLinkTest, LeavesALinkThatSomeoneElseReplaced) {
  {
    ComLink link("/dev/pts/999", 4);
    folder_.link(4, device_.slave_path());  // pointed elsewhere by hand
  }
  EXPECT_EQ(std::filesystem::read_symlink(com(4)), device_.slave_path());
}

// Claims race for the same stale links: each number goes to one of them.
TEST_F(ComLinkTest, ClaimsAtOnceGetDistinctNumbers) {
  constexpr int kClaims = 8;
  for (int n = 1; n <= 4; ++n) stale(n, "/dev/pts/99" + std::to_string(n));
  std::vector<std::unique_ptr<ComLink>> links(kClaims);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClaims; ++i) {
    threads.emplace_back([&links, i] {
      links[i] = std::make_unique<ComLink>("/dev/pts/" + std::to_string(900 + i), 0);
    });
  }
  for (auto& t : threads) t.join();
  std::set<int> numbers;
  for (int i = 0; i < kClaims; ++i) {
    numbers.insert(links[i]->number());
    EXPECT_EQ(std::filesystem::read_symlink(com(links[i]->number())),
              "/dev/pts/" + std::to_string(900 + i));
  }
  EXPECT_EQ(numbers, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace rcheli::tx
