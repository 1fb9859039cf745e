/*
 * Checks the three answers of sharedDemoTree on small trees in temporary folders: absent, ready
 * and unfinished. The elapsed time is checked along with the answer where it matters, an upper
 * bound to show that nothing was waited for and a lower bound to show that the wait took place.
 */
#include "tests/support/demo_tree.h"

#include <gtest/gtest-spi.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using std::chrono::milliseconds;
using qxtest::SharedTree;

TEST(DemoTree, NoSharedTreeIsAbsentAtOnce) {
  qxtest::TempDir dir;
  const auto start = std::chrono::steady_clock::now();
  // The five seconds allowed would show in the elapsed time if a missing folder were waited for.
  EXPECT_EQ(qxtest::sharedDemoTree(dir.file("tree"), dir.file("tree/.mkdata-stamp"), milliseconds(5000)),
            SharedTree::kAbsent);
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
}

TEST(DemoTree, AStampedTreeIsReady) {
  qxtest::TempDir dir;
  dir.write("tree/SYS.COL", "x");
  dir.write("tree/.mkdata-stamp", "mkdata\n");
  // No wait is allowed, yet the tree is ready: the stamp is looked for before the deadline is.
  EXPECT_EQ(qxtest::sharedDemoTree(dir.file("tree"), dir.file("tree/.mkdata-stamp"), milliseconds(0)),
            SharedTree::kReady);
}

// The first files of a tree are there long before its last: the stamp, written after the last, is
// what is waited for.
TEST(DemoTree, ATreeBeingWrittenIsWaitedForUntilItsStamp) {
  qxtest::TempDir dir;
  dir.write("tree/SYS.COL", "x");
  std::thread writer([&] {
    std::this_thread::sleep_for(milliseconds(300));
    dir.write("tree/levels/japan/japan.tex", "x");
    dir.write("tree/.mkdata-stamp", "mkdata\n");
  });
  const auto start = std::chrono::steady_clock::now();
  const SharedTree got =
      qxtest::sharedDemoTree(dir.file("tree"), dir.file("tree/.mkdata-stamp"), milliseconds(20000));
  const auto waited = std::chrono::steady_clock::now() - start;
  // Joined before the checks, and before dir, which the thread uses by reference, is destroyed.
  writer.join();
  EXPECT_EQ(got, SharedTree::kReady);
  EXPECT_GE(waited, milliseconds(300));
  EXPECT_TRUE(std::filesystem::exists(dir.file("tree/levels/japan/japan.tex")));
}

TEST(DemoTree, ATreeThatNeverGetsItsStampFailsTheTestAfterTheWait) {
  qxtest::TempDir dir;
  dir.write("tree/SYS.COL", "x");
  // Starts as a value the call must replace.
  SharedTree got = SharedTree::kReady;
  const auto start = std::chrono::steady_clock::now();
  // The macro catches the failure that the call reports and passes if its text contains these
  // words.
  EXPECT_NONFATAL_FAILURE(
      got = qxtest::sharedDemoTree(dir.file("tree"), dir.file("tree/.mkdata-stamp"), milliseconds(200)),
      "has no stamp");
  EXPECT_EQ(got, SharedTree::kUnfinished);
  EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(200));
}

}  // namespace
