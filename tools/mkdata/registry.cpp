// The generators' registry, shared by mkdata and the tree benchmark.
#include <algorithm>
#include <string>
#include <vector>

#include "tools/mkdata/generators.h"

namespace mkdata {
namespace {
std::vector<Generator>& registry() {
  static std::vector<Generator> r;
  return r;
}
}  // namespace

Registrar::Registrar(const char* name, int order, GeneratorFn fn) { registry().push_back({name, order, fn}); }

std::vector<Generator> orderedGenerators() {
  std::vector<Generator> entries = registry();
  std::stable_sort(entries.begin(), entries.end(), [](const Generator& a, const Generator& b) { return a.order < b.order; });
  return entries;
}

std::string hostPath(const std::string& root, const std::string& dataPath) {
  std::string p = dataPath;
  std::replace(p.begin(), p.end(), '\\', '/');
  return root + "/" + p;
}
}  // namespace mkdata
