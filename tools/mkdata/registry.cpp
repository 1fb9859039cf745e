// The generators' registry, shared by mkdata and the tree benchmark.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/mkdata/generators.h"

namespace mkdata {
namespace {
// Being a function-local static, the list is built on first call, so a Registrar constructed
// during another file's static initialisation finds it ready.
std::vector<Generator>& registry() {
  static std::vector<Generator> r;
  return r;
}
}  // namespace

Registrar::Registrar(const char* name, int order, GeneratorFn fn) { registry().push_back({name, order, fn}); }

std::vector<Generator> orderedGenerators() {
  std::vector<Generator> entries = registry();
  // Sorts a copy; entries of equal order keep their registration sequence.
  std::stable_sort(entries.begin(), entries.end(), [](const Generator& a, const Generator& b) { return a.order < b.order; });
  return entries;
}

std::string hostPath(const std::string& root, const std::string& dataPath) {
  std::string p = dataPath;
  std::replace(p.begin(), p.end(), '\\', '/');
  return root + "/" + p;
}

// Walks the path one component at a time, taking the on-disk spelling where a name differs only in
// case. A component with no match keeps its given spelling, so paths yet to be created work too.
std::string caseKeptPath(const std::string& root, const std::string& dataPath) {
  namespace fs = std::filesystem;
  auto sameName = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             // tolower is undefined for negative char values, hence the casts.
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  };
  fs::path p = root;
  size_t i = 0;
  while (i <= dataPath.size()) {
    size_t j = dataPath.find('\\', i);
    if (j == std::string::npos) j = dataPath.size();
    const std::string comp = dataPath.substr(i, j - i);
    // For "AB\C" i goes 0, 3, 5, and 5 exceeds the size 4, ending the loop.
    i = j + 1;
    // Doubled, leading or trailing backslashes give empty components, which are dropped.
    if (comp.empty()) continue;
    std::string use = comp;
    std::error_code ec;
    if (fs::is_directory(p, ec))
      for (const auto& e : fs::directory_iterator(p, ec))
        if (sameName(e.path().filename().string(), comp)) {
          use = e.path().filename().string();
          break;
        }
    p /= use;
  }
  return p.string();
}
}  // namespace mkdata
