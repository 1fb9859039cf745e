/*
 * Builds a library path from the running program's own location, read from the /proc/self/exe
 * link.
 */
#include "tools/common/module_path.h"

#include <unistd.h>

#include <climits>

std::string moduleBesideProgram(const std::string& name) {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return name;
  // readlink writes no terminator; the size passed leaves room for it.
  buf[n] = 0;
  std::string dir(buf);
  dir = dir.substr(0, dir.rfind('/'));
  return dir + "/../lib/" + name;
}
