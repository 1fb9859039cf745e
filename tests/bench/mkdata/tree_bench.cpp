// The demo data tree, one core, Release: the seven tracks built in memory (by stage of the
// generator), the car set, and the whole tree as mkdata writes it, against
// writing the same bytes again in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "datakit/bytes.h"
#include "datakit/carset.h"
#include "datakit/track.h"
#include "tools/mkdata/generators.h"
#include "tools/mkdata/tracks.h"

namespace {

namespace fs = std::filesystem;

std::string scratch(const char* name) {
  fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  return (base / (std::string("qx_tree_bench_") + name)).string();
}

void BM_TracksInMemory(benchmark::State& state) {
  const auto plans = mkdata::demoTracks();
  std::map<std::string, double> stages;
  size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& p : plans) {
      auto mark = std::chrono::steady_clock::now();
      datakit::TrackBuild b = datakit::buildTrack(p, [&](const char* stage) {
        const auto now = std::chrono::steady_clock::now();
        std::string name = stage;
        std::replace(name.begin(), name.end(), ' ', '_');
        stages[name] += std::chrono::duration<double>(now - mark).count();
        mark = now;
      });
      for (const auto& [k, f] : b.files) bytes += f.size();
      benchmark::DoNotOptimize(b.files);
    }
  }
  for (const auto& [k, v] : stages) state.counters[k + "_s"] = benchmark::Counter(v / double(state.iterations()));
  state.counters["MB"] = benchmark::Counter(double(bytes) / 1e6 / double(state.iterations()));
}
BENCHMARK(BM_TracksInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CarSetInMemory(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(datakit::buildCarSet());
}
BENCHMARK(BM_CarSetInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every generator into a fresh folder (on a memory file system where there is one), then the
// same bytes written again: the ratio says how much of the run is generating.
void BM_WholeTree(benchmark::State& state) {
  const auto entries = mkdata::orderedGenerators();
  const std::string root = scratch("tree"), copy = scratch("copy");
  double generate = 0, write = 0;
  size_t bytes = 0;
  // The generators' report lines would bury the figures.
  std::fflush(stdout);
  const int saved = dup(1), null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, 1);
  for (auto _ : state) {
    fs::remove_all(root);
    fs::remove_all(copy);
    datakit::makeDirs(root);
    auto t0 = std::chrono::steady_clock::now();
    for (const auto& e : entries)
      if (!e.fn(root)) state.SkipWithError(e.name);
    auto t1 = std::chrono::steady_clock::now();
    std::vector<std::pair<std::string, std::vector<char>>> files;
    for (const auto& f : fs::recursive_directory_iterator(root)) {
      if (!f.is_regular_file()) continue;
      std::ifstream in(f.path(), std::ios::binary);
      files.push_back({fs::relative(f.path(), root).string(), std::vector<char>(std::istreambuf_iterator<char>(in), {})});
    }
    auto t2 = std::chrono::steady_clock::now();
    bytes = 0;
    for (const auto& [rel, data] : files) {
      fs::path p = fs::path(copy) / rel;
      fs::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary).write(data.data(), std::streamsize(data.size()));
      bytes += data.size();
    }
    auto t3 = std::chrono::steady_clock::now();
    generate += std::chrono::duration<double>(t1 - t0).count();
    write += std::chrono::duration<double>(t3 - t2).count();
  }
  std::fflush(stdout);
  if (saved >= 0) dup2(saved, 1);
  if (saved >= 0) close(saved);
  if (null >= 0) close(null);
  fs::remove_all(root);
  fs::remove_all(copy);
  const double n = double(state.iterations());
  state.counters["generate_s"] = benchmark::Counter(generate / n);
  state.counters["write_same_s"] = benchmark::Counter(write / n);
  state.counters["ratio"] = benchmark::Counter(write > 0 ? generate / write : 0);
  state.counters["MB"] = benchmark::Counter(double(bytes) / 1e6);
}
BENCHMARK(BM_WholeTree)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
