// Mixing cost per second of output (100 parts of 10 ms at 22050 Hz, 16-bit mono): one iteration
// is one second, so 10 ms per iteration is 1% of a core in real time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/sound/sound.h"
#include "engine/sound/sound_local.h"
#include "platform/dsound/dsound.h"

namespace {

void BM_MixOneSecond(benchmark::State& state) {
  int voices = int(state.range(0));
  int mixed = int(state.range(1));
  dsFakeReset();
  SoundSetup setup{10, 100, uint32_t(mixed)};
  if (sndInit(&setup) != 1 || sndIsSilent()) {
    state.SkipWithError("sound did not start");
    return;
  }
  std::vector<int8_t> data(20000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = int8_t((i * 37) % 251 - 125);
  SampleRecord* r = sampleAlloc(uint32_t(data.size()));
  std::memcpy(r->data, data.data(), data.size());
  r->length = int32_t(data.size());
  r->bits = 8;
  r->rate = 22050;
  r->loopLength = r->length;
  sampleEnvelope(r);
  sampleStore(0, 0, 0, r);
  for (int i = 0; i < voices; ++i) {
    SoundRequest q;
    sndRequestDefaults(&q);
    q.loopCount = -1;
    q.rate = 8000 + 311 * i;
    q.volume = 0x4000 + 97 * i;
    sndPlay(&q);
  }
  std::vector<uint8_t> out(220 * 2);
  PartDescriptor part{out.data(), nullptr, 220, 0};
  for (auto _ : state) {
    for (int p = 0; p < 100; ++p) mixPart(&part, &sndVoiceTable);
    benchmark::DoNotOptimize(out.data());
  }
  sndExit();
}

// {active voices, voices mixed at once}
BENCHMARK(BM_MixOneSecond)->Args({6, 6})->Args({32, 32})->Args({256, 256})->Args({256, 6})->Unit(benchmark::kMicrosecond);

}  // namespace
