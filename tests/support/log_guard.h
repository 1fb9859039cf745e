// The engine log's switches, and whether it is open, put back however a test ends
// (tests/support/guards.h): a log left open writes the next tests' lines into a file of a folder
// that is gone.
#pragma once
#include <cstdint>

#include "engine/core/log.h"

namespace qxtest {

class LogGuard {
 public:
  LogGuard() : enabled_(logEnabled), console_(logToConsole), file_(logToFile) {}
  ~LogGuard() {
    if (!enabled_) logClose();
    logEnabled = enabled_;
    logToConsole = console_;
    logToFile = file_;
  }
  LogGuard(const LogGuard&) = delete;
  LogGuard& operator=(const LogGuard&) = delete;

 private:
  uint8_t enabled_, console_, file_;
};

}  // namespace qxtest
