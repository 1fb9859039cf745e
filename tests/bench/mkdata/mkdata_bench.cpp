// The generated race data in memory: the seven tracks and the car set, with the time of each
// stage of the track generator, and the ratio to copying the same bytes once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>

#include "datakit/carset.h"
#include "datakit/track.h"
#include "tools/mkdata/tracks.h"

namespace {

// Times the in-memory generation of the seven tracks and the car set, as a whole and, in
// BM_OneTrack, track by track. The whole-tree run passes buildTrack a callback that charges the
// time since the last mark to the stage it names. It then copies the results once with the clock
// stopped, as a yardstick for the generator's speed.
void BM_WholeRaceTree(benchmark::State& state) {
  auto plans = mkdata::demoTracks();
  std::map<std::string, double> stages;
  double bytes = 0, copySeconds = 0;
  for (auto _ : state) {
    // Reset on each pass, so MB is the size of one tree, whereas the stage and copy times add up
    // over the passes.
    bytes = 0;
    std::vector<std::vector<uint8_t>> all;
    for (const auto& s : plans) {
      auto mark = std::chrono::steady_clock::now();
      datakit::TrackBuild b = datakit::buildTrack(s, [&](const char* stage) {
        const auto now = std::chrono::steady_clock::now();
        std::string name = stage;
        std::replace(name.begin(), name.end(), ' ', '_');
        stages[name] += std::chrono::duration<double>(now - mark).count();
        mark = now;
      });
      // Moved rather than copied, so that gathering the files adds little to the timed part.
      for (auto& [ext, f] : b.files) all.push_back(std::move(f));
    }
    datakit::CarSet cars = datakit::buildCarSet();
    for (auto& [ext, f] : cars.files) all.push_back(std::move(f));
    state.PauseTiming();
    auto t0 = std::chrono::steady_clock::now();
    std::vector<uint8_t> copy;
    for (const auto& f : all) {
      copy.resize(f.size());
      std::memcpy(copy.data(), f.data(), f.size());
      benchmark::DoNotOptimize(copy.data());
      bytes += double(f.size());
    }
    copySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.ResumeTiming();
  }
  double n = double(state.iterations());
  // Sums over all tracks and passes become milliseconds per pass: 0.6 s over 3 passes gives 200.
  for (const auto& [k, v] : stages) state.counters[k + "_ms"] = 1000 * v / n;
  state.counters["MB"] = bytes / 1e6;
  state.counters["copy_ms"] = 1000 * copySeconds / n;
}
BENCHMARK(BM_WholeRaceTree)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OneTrack(benchmark::State& state) {
  auto plan = mkdata::demoTracks()[size_t(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(datakit::buildTrack(plan).files.size());
}
BENCHMARK(BM_OneTrack)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

}  // namespace
