// The demo data tree for tests that run on it. CTest generates it once per run (the demo_tree
// fixture); a test program started by hand, with no tree there, generates its own once.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"

namespace qxtest {

// The tree, for reading only ("" after a failed generation, with the failure reported).
inline std::string demoTree() {
  namespace fs = std::filesystem;
  static std::string path;
  if (!path.empty()) return path;
  std::error_code ec;
  if (fs::is_regular_file(fs::path(QX_DEMO_TREE) / "SYS.COL", ec)) return path = QX_DEMO_TREE;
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
