/*
 * Keeps the program's options in three global containers: values by name, names that were given,
 * and positional arguments. Parsing replaces them all; lookups read them first and turn to the
 * environment only for a name not found there. A pointer returned for a stored value lasts until
 * that option is set again or the options are cleared.
 */
#include "platform/win32/options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <vector>

namespace {
std::map<std::string, std::string> g_values;
std::map<std::string, bool> g_flags;
std::vector<std::string> g_positional;

// Options that take no value; everything else of the form --name takes the next argument unless
// written --name=value.
bool isFlagName(const std::string& n) {
  return n == "help" || n == "headless" || n == "window" || n == "real-clock" ||
         n == "no-perf-counter" || n == "verbose";
}

std::string envName(const char* name) {
  std::string e = "QX_";
  for (const char* p = name; *p; ++p) e += (*p == '-') ? '_' : static_cast<char>(std::toupper(*p));
  return e;
}
}  // namespace

void optionsClear() {
  g_values.clear();
  g_flags.clear();
  g_positional.clear();
}

void optionsParse(int argc, char** argv) {
  optionsClear();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) != 0 || a.size() == 2) {
      g_positional.push_back(a);
      continue;
    }
    std::string name = a.substr(2);
    auto eq = name.find('=');
    if (eq != std::string::npos) {
      g_values[name.substr(0, eq)] = name.substr(eq + 1);
      g_flags[name.substr(0, eq)] = true;
    } else if (isFlagName(name) || i + 1 >= argc) {
      // A name at the end of the command line has no argument to take, so it becomes a flag
      // without a value.
      g_flags[name] = true;
    } else {
      g_values[name] = argv[++i];
      g_flags[name] = true;
    }
  }
}

void optionsSet(const std::string& name, const std::string& value) {
  g_values[name] = value;
  g_flags[name] = true;
}

const char* optionValue(const char* name) {
  auto it = g_values.find(name);
  if (it != g_values.end()) return it->second.c_str();
  return std::getenv(envName(name).c_str());
}

bool optionFlag(const char* name) {
  // Presence alone counts here, so --verbose=0 is still true; only the environment form treats "0"
  // or an empty string as off.
  if (g_flags.count(name)) return true;
  const char* e = std::getenv(envName(name).c_str());
  return e && *e && std::string(e) != "0";
}

int optionInt(const char* name, int fallback) {
  const char* v = optionValue(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  errno = 0;
  // Base 0 reads 0x10 as 16 and 010 as 8. Trailing text, as in "12a", leaves end short of the
  // terminating zero and gives the fallback.
  long n = std::strtol(v, &end, 0);
  // Out of range is refused, not wrapped: 4294998933 must not become port 31637.
  if (errno == ERANGE || n < INT_MIN || n > INT_MAX) return fallback;
  return (end && *end == 0) ? static_cast<int>(n) : fallback;
}

int optionPositionalCount() { return static_cast<int>(g_positional.size()); }
const char* optionPositional(int index) {
  return (index >= 0 && index < optionPositionalCount()) ? g_positional[index].c_str() : nullptr;
}
