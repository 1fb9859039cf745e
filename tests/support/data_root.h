// The data root set for one test and put back however the test ends (tests/support/guards.h).
#pragma once
#include <string>

#include "platform/host/files.h"

namespace qxtest {

class DataRoot {
 public:
  // Keeps the root to put back (what the test runs may set it).
  DataRoot() : saved_(fsRoot()) {}
  explicit DataRoot(const std::string& dir) : saved_(fsRoot()) { fsSetRoot(dir); }
  ~DataRoot() { fsSetRoot(saved_); }
  DataRoot(const DataRoot&) = delete;
  DataRoot& operator=(const DataRoot&) = delete;

 private:
  std::string saved_;
};

}  // namespace qxtest
