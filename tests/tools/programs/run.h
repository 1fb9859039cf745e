// Runs a built program in a folder with extra environment and collects what it said.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/tempdir.h"

namespace qxtest {

struct Run {
  int code = -1000;  // exit status, or -signal
  std::string out, err;
};

inline std::string binDir() {
  const char* env = std::getenv("QX_BIN_DIR");
  return env && *env ? env : QX_BIN_DIR_BUILT;
}

// env is put before the command ("A=1 B=2", or "-u NAME" pieces for env(1)).
inline Run runIn(const TempDir& dir, const std::string& env, const std::string& program,
                 const std::string& args) {
  // SDL's video drivers start the system's message bus library, which keeps a buffer for good:
  // not a leak of ours.
  dir.write(".lsan", "leak:libdbus-1.so\n");
  const std::string cmd = "cd '" + dir.path() + "' && env LSAN_OPTIONS=suppressions=.lsan " + env + " '" +
                          binDir() + "/" + program +
                          "' " + args + " 2>.stderr";
  Run r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  r.err = dir.read(".stderr");
  return r;
}

}  // namespace qxtest
