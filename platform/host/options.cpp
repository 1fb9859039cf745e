/*
 * Checks the command line against a table of options and answers later lookups by name. Parsing
 * fills three file-wide stores with the values, the names that were given and the remaining
 * arguments; the query functions read them and turn to the environment for a name the command line
 * left out. The stores are plain globals without a lock, and each parse begins by emptying them,
 * so parse before the first lookup. Values stay as text and are converted again on each integer
 * lookup.
 */
#include "platform/host/options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <map>
#include <vector>

namespace {
std::map<std::string, std::string> g_values;
// Holds options with a value as well as flags; lookups test only whether the name is present.
std::map<std::string, bool> g_flags;
std::vector<std::string> g_positional;

// "module-dir" becomes QX_MODULE_DIR.
std::string envName(const char* name) {
  std::string e = "QX_";
  for (const char* p = name; *p; ++p) e += (*p == '-') ? '_' : static_cast<char>(std::toupper(*p));
  return e;
}

// A whole number: decimal, or hexadecimal after 0x, with an optional '-'. Out of the 64-bit range
// is refused, not wrapped; so are a '+' and a decimal's leading zeros ("08" reads as octal to
// some, so it is taken as neither).
bool parseNumber(const char* v, long long* out) {
  if (!v || !*v) return false;
  const char* digits = v;
  if (*digits == '-') ++digits;
  int base = (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) ? 16 : 10;
  // strtoll would itself skip leading spaces and take a '+', so the first character after the '-'
  // is checked here. A bare "0x" also stops here, while "abc" passes and fails the end check
  // below.
  if (!std::isxdigit(static_cast<unsigned char>(digits[base == 16 ? 2 : 0]))) return false;
  if (base == 10 && digits[0] == '0' && digits[1] != 0) return false;
  char* end = nullptr;
  errno = 0;
  long long n = std::strtoll(v, &end, base);
  if (errno == ERANGE || !end || *end != 0) return false;
  *out = n;
  return true;
}

const OptionSpec kHelp{"help", "", "this text"};

// The result points into p.options or at kHelp, so the table must stay unchanged while it is used.
// kHelp is tried first and wins over a table entry of the same name.
const OptionSpec* findSpec(const ProgramOptions& p, const std::string& name) {
  if (name == kHelp.name) return &kHelp;
  for (const OptionSpec& o : p.options)
    if (o.name == name) return &o;
  return nullptr;
}
}  // namespace

void optionsClear() {
  g_values.clear();
  g_flags.clear();
  g_positional.clear();
}

std::string optionsUsage(const ProgramOptions& p) {
  std::string out = "usage: " + p.program + " [options]";
  if (!p.positional.empty()) out += " " + p.positional;
  out += "\n";
  if (!p.summary.empty()) out += p.summary + "\n";
  std::vector<const OptionSpec*> all{&kHelp};
  for (const OptionSpec& o : p.options) all.push_back(&o);
  auto head = [](const OptionSpec* o) { return "--" + o->name + (o->arg.empty() ? "" : " " + o->arg); };
  size_t width = 0;
  for (const OptionSpec* o : all) width = std::max(width, head(o).size());
  // One very long option must not push all help texts to the right: a head over 24 characters gets
  // its help on the next line instead.
  width = std::min<size_t>(width, 24);
  for (const OptionSpec* o : all) {
    std::string h = head(o);
    std::string line = "  " + h;
    std::string pad(width + 4, ' ');
    if (h.size() > width) {
      line += "\n" + pad;
    } else {
      // Help starts at column width + 4 in both branches. With width 10, "--help" takes 2 + 6
      // characters and 6 more spaces, 14 in all.
      line += std::string(width - h.size() + 2, ' ');
    }
    for (char c : o->help) line += c == '\n' ? "\n" + pad : std::string(1, c);
    out += line + "\n";
  }
  out += "Each option can also be set in the environment as QX_<NAME> (upper case, '-' as '_').\n";
  return out;
}

int optionsRefuse(const ProgramOptions& p, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n%s", p.program.c_str(), why.c_str(), optionsUsage(p).c_str());
  return 2;
}

int optionsParse(int argc, char** argv, const ProgramOptions& p) {
  optionsClear();
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
      if (p.positional.empty()) return optionsRefuse(p, "unexpected argument '" + a + "'");
      g_positional.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    if (a.rfind("--", 0) != 0) return optionsRefuse(p, "unknown option '" + a + "'");
    std::string name = a.substr(2);
    std::string value;
    bool hasValue = false;
    auto eq = name.find('=');
    // Only the first '=' splits, so "--name=a=b" has the value "a=b".
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    const OptionSpec* opt = findSpec(p, name);
    if (!opt) return optionsRefuse(p, "unknown option '--" + name + "'");
    if (opt->arg.empty()) {
      if (hasValue) return optionsRefuse(p, "--" + name + " takes no value");
      g_flags[name] = true;
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= argc) return optionsRefuse(p, "--" + name + " needs " + opt->arg);
      // The next argument is taken whatever it looks like, so "--level -1" works and a following
      // "--help" would be the value.
      value = argv[++i];
    }
    long long n = 0;
    if (opt->number && (!parseNumber(value.c_str(), &n) || n < opt->min || n > opt->max))
      return optionsRefuse(p, "--" + name + " takes a whole number from " + std::to_string(opt->min) +
                                  " to " + std::to_string(opt->max) + ", not '" + value + "'");
    g_values[name] = value;
    g_flags[name] = true;
  }
  // A number from the environment is held to the same range.
  for (const OptionSpec& o : p.options) {
    // The environment is checked only for options the command line did not give, since only then
    // will it be read.
    const char* env = g_values.count(o.name) ? nullptr : std::getenv(envName(o.name.c_str()).c_str());
    long long n = 0;
    if (o.number && env && *env && (!parseNumber(env, &n) || n < o.min || n > o.max))
      return optionsRefuse(p, envName(o.name.c_str()) + " takes a whole number from " +
                                  std::to_string(o.min) + " to " + std::to_string(o.max) + ", not '" + env + "'");
  }
  // Reached after everything has been checked, so a bad argument beside --help still ends with 2.
  // QX_HELP has no effect here.
  if (g_flags.count(kHelp.name)) {
    std::fputs(optionsUsage(p).c_str(), stdout);
    return 0;
  }
  return -1;
}

void optionsSet(const std::string& name, const std::string& value) {
  g_values[name] = value;
  g_flags[name] = true;
}

// The pointer refers to the stored string or to the environment, so it lasts only until that
// option is set again or cleared.
const char* optionValue(const char* name) {
  auto it = g_values.find(name);
  if (it != g_values.end()) return it->second.c_str();
  return std::getenv(envName(name).c_str());
}

// Being named on the command line is enough, so even "--name=0" counts as true; the "0" test
// concerns the environment alone.
bool optionFlag(const char* name) {
  if (g_flags.count(name)) return true;
  const char* e = std::getenv(envName(name).c_str());
  return e && *e && std::string(e) != "0";
}

int optionInt(const char* name, int fallback) {
  long long n = 0;
  // Out of range is refused, not wrapped: 4294998933 must not become port 31637.
  if (!parseNumber(optionValue(name), &n) || n < INT_MIN || n > INT_MAX) return fallback;
  return static_cast<int>(n);
}

int optionPositionalCount() { return static_cast<int>(g_positional.size()); }
const char* optionPositional(int index) {
  return (index >= 0 && index < optionPositionalCount()) ? g_positional[index].c_str() : nullptr;
}
