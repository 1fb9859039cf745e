// The driver's frame and mode-change costs: one ddhost frame without the picture writing and the
// blank wait (goal under 1 ms), and the chip reset after a mode change without the refresh
// measurement (goal under 2 ms).
#include <benchmark/benchmark.h>

#include "driver/ddraw/ddraw.h"
#include "platform/chip/chip.h"
#include "platform/display16/display16.h"
#include "platform/win32/win32.h"
#include "tools/ddhost/host.h"

namespace {

DdDriverEntries linkedDriver() {
  DdDriverEntries e;
  e.dllMain = HalDllMain;
  e.driverInit = DriverInit;
  return e;
}

void BM_DdhostFrame(benchmark::State& state) {
  win32Configure({});
  DdHost host;
  DdHostConfig cfg;
  std::string error;
  if (!host.open(cfg, linkedDriver(), &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Both buffers get a picture once; the timed frames only check them.
  for (int i = 1; i <= 2; ++i)
    if (!host.frame(i)) {
      state.SkipWithError(host.mismatch().c_str());
      return;
    }
  const uint64_t period = 1000000 / 60 + 1;
  int i = 3;
  for (auto _ : state) {
    if (!host.frame(i++, false, false)) {
      state.SkipWithError(host.mismatch().c_str());
      break;
    }
    state.PauseTiming();
    win32AdvanceClock(period);  // the blank the frame did not wait for
    chipRun();
    state.ResumeTiming();
    if (!host.checkScanOut()) {
      state.SkipWithError(host.mismatch().c_str());
      break;
    }
  }
  host.close();
}
BENCHMARK(BM_DdhostFrame)->Unit(benchmark::kMicrosecond);

void BM_ModeChangeReset(benchmark::State& state) {
  win32Configure({});
  chipConfigure({});
  Display16Config dc;
  if (!display16Open(dc) || HalDllMain(nullptr, 1, nullptr) != 1 ||
      DriverInit(display16RecordAddress()) != 1) {
    state.SkipWithError("driver did not start");
    return;
  }
  display16FillVmiData();
  for (auto _ : state) {
    state.PauseTiming();
    display16SetMode(640, 480, 16);
    state.ResumeTiming();
    ResetChipState();
    display16Record()->modeChanged = 0;
  }
  if (!chipFaults().empty()) state.SkipWithError(chipFaultText().c_str());
}
BENCHMARK(BM_ModeChangeReset)->Unit(benchmark::kMicrosecond);

}  // namespace
