#include "game/sim/trace.h"

#include "engine/sound/sound.h"
#include "game/sim/race_step.h"
#include "game/sim/records.h"
#include "game/sim/world_tick.h"

namespace {
FILE* g_trace = nullptr;
}

int RaceTraceOpen(const char* path) {
  RaceTraceClose();
  g_trace = path ? std::fopen(path, "wb") : nullptr;
  return g_trace ? 1 : 0;
}

void RaceTraceClose() {
  if (g_trace) std::fclose(g_trace);
  g_trace = nullptr;
}

bool RaceTraceActive() { return g_trace != nullptr; }

void RaceTraceWrite(FILE* out) {
  std::fprintf(out, "%d", raceFrameCounter);
  for (int32_t i = 0; CarRecords && i < carCount; ++i) {
    const CarRecord& c = CarRecords[i];
    const Voice* v = sndVoice(uint32_t(c.carVoices.engine[0]));
    const double steer = BodyRecords ? BodyRecords[i].steer : 0.0;
    std::fprintf(out, " | %.3f %.3f %a %d %d %d %d %d %d %.3f %.3f %a %.2f %d %u", c.x, c.z, c.heading, c.section,
                 c.quarter, c.laps, c.racePosition, c.out, c.gear, c.revs, c.speedKmh, steer, c.turboCharge,
                 c.turboMode, v ? v->rate : 0u);
  }
  WorldTraceWrite(out);
  std::fputc('\n', out);
}

void RaceTraceFrame() {
  if (g_trace) RaceTraceWrite(g_trace);
}
