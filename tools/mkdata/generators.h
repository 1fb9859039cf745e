// The demo data tree is the sum of generators, one per kind of data; each registers itself with
// QX_MKDATA_GENERATOR in its own file, so adding one touches nothing else.
#pragma once
#include <string>
#include <vector>

namespace mkdata {

// root: host folder of the data tree. Returns false (after printing why) on failure.
using GeneratorFn = bool (*)(const std::string& root);

struct Registrar {
  Registrar(const char* name, int order, GeneratorFn fn);
};

struct Generator {
  const char* name;
  int order;
  GeneratorFn fn;
};

// Every registered generator, in the order they must run.
std::vector<Generator> orderedGenerators();

// Host path of a data path below root (data paths use backslashes, as the game names them).
std::string hostPath(const std::string& root, const std::string& dataPath);

// The same, reusing folders and files that exist under another letter case (the start-up data
// writes placeholders such as levels\japan\japan.tex that later generators replace).
std::string caseKeptPath(const std::string& root, const std::string& dataPath);

}  // namespace mkdata

#define QX_MKDATA_CAT2(a, b) a##b
#define QX_MKDATA_CAT(a, b) QX_MKDATA_CAT2(a, b)
#define QX_MKDATA_GENERATOR(name, order, fn) \
  static ::mkdata::Registrar QX_MKDATA_CAT(mkdataReg_, __LINE__)(name, order, fn)
