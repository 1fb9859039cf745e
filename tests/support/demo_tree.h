// The demo data tree for tests that run on it. CTest generates it once per run (the demo_tree
// fixture); a test program started by hand, with no tree there, generates its own once.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"

namespace qxtest {

enum class SharedTree { kAbsent, kReady, kUnfinished };

// The shared tree at `path`, ready once `stamp` is there: the fixture writes the stamp after the
// tree's last file. A tree without it is being written (a test program started by hand while CTest
// runs the fixture), so this waits for the stamp, at most `wait`; a tree still without it then
// is a failure of the test (mkdata stopped halfway, or still busy), never half a tree to copy.
inline SharedTree sharedDemoTree(const std::string& path, const std::string& stamp,
                                 std::chrono::milliseconds wait) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(path, ec)) return SharedTree::kAbsent;
  const auto until = std::chrono::steady_clock::now() + wait;
  while (!fs::is_regular_file(stamp, ec)) {
    if (std::chrono::steady_clock::now() >= until) {
      ADD_FAILURE() << "the demo tree " << path << " has no stamp " << stamp << " after "
                    << wait.count() << " ms: mkdata is still writing it or was stopped halfway"
                    << " (the CTest case demo_tree writes it again)";
      return SharedTree::kUnfinished;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return SharedTree::kReady;
}

// The tree, for reading only ("" after a failure, with the failure reported). The wait for the
// shared tree is several times what mkdata takes under the sanitizers, and well inside a unit
// test's time limit.
inline std::string demoTree() {
  static std::string path;
  if (!path.empty()) return path;
  switch (sharedDemoTree(QX_DEMO_TREE, QX_DEMO_TREE_STAMP, std::chrono::seconds(60))) {
    case SharedTree::kReady: return path = QX_DEMO_TREE;
    case SharedTree::kUnfinished: return "";
    case SharedTree::kAbsent: break;
  }
  static TempDir own;
  std::string cmd = "'";
  cmd += binDir() + "/mkdata' '" + own.path() + "' >/dev/null";
  if (std::system(cmd.c_str()) != 0) {
    ADD_FAILURE() << "mkdata failed: " << cmd;
    return "";
  }
  return path = own.path();
}

// A copy of the tree in `dir`, for a test that writes into it.
inline void copyDemoTree(const TempDir& dir) {
  namespace fs = std::filesystem;
  const std::string tree = demoTree();
  ASSERT_FALSE(tree.empty());
  std::error_code ec;
  fs::copy(tree, dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  ASSERT_FALSE(ec) << "copying the demo tree: " << ec.message();
}

}  // namespace qxtest
