/*
 * Keeps a line-based text log of the race in one file-static stream. RaceTraceOpen sets that
 * stream, RaceTraceFrame and the results, notice and footer writers add to it and do nothing while
 * it is null, and RaceTraceClose ends it. The errno of the first failure seen is held between
 * calls, so a caller learns of a failed write from the value RaceTraceClose returns.
 */
#include "game/sim/trace.h"

#include <cerrno>

#include "engine/sound/sound.h"
#include "game/sim/computer_driver.h"
#include "game/sim/race_step.h"
#include "game/sim/world_tick.h"
#include "game/state/records.h"

namespace {
FILE* g_trace = nullptr;
int g_traceError = 0;  // errno of the first failed write
}

int RaceTraceOpen(const char* path) {
  RaceTraceClose();
  g_trace = path ? std::fopen(path, "wb") : nullptr;
  g_traceError = 0;
  return g_trace ? 1 : 0;
}

int RaceTraceClose() {
  if (g_trace) {
    // An error with errno 0 is stored as EIO, so that a failed trace cannot return 0 as a good one
    // does.
    if (std::ferror(g_trace) && !g_traceError) g_traceError = errno ? errno : EIO;
    // Buffered lines may reach the disk only here, so a full disk can first show up in fclose.
    if (std::fclose(g_trace) != 0 && !g_traceError) g_traceError = errno ? errno : EIO;
  }
  g_trace = nullptr;
  const int error = g_traceError;
  g_traceError = 0;
  return error;
}

bool RaceTraceActive() { return g_trace != nullptr; }

void RaceTraceWrite(FILE* out) {
  std::fprintf(out, "%d", raceFrameCounter);
  // Without CarRecords the line holds the frame number and the world part alone.
  for (int32_t i = 0; CarRecords && i < carCount; ++i) {
    const CarRecord& c = CarRecords[i];
    const Voice* v = sndVoice(uint32_t(c.carVoices.engine[0]));
    const double steer = BodyRecords ? BodyRecords[i].steer : 0.0;
    std::fprintf(out, " | %.3f %.3f %a %d %d %d %d %d %d %.3f %.3f %a %.2f %d %u", c.x, c.z, c.heading, c.section,
                 c.quarter, c.laps, c.racePosition, c.out, c.gear, c.revs, c.speedKmh, steer, c.turboCharge,
                 c.turboMode, v ? v->rate : 0u);
    std::fprintf(out, " %.3f %d %d %d %d %d %d %d %.3f", c.fallSpeed, c.airborne, c.exploded, c.sunk, c.wrecked,
                 c.restartRequest, c.squashTimer, c.flipCounter, c.lastLapTime);
    const ComputerDriverRecord* d = ComputerDrivers ? &ComputerDrivers[i] : nullptr;
    std::fprintf(out, " %d %a %d %a", d ? d->stuckTicks : 0, d ? d->sideRatio : 0.0, d ? d->plannedLane : 0,
                 d ? d->lastSteer : 0.0);
  }
  WorldTraceWrite(out);
  std::fputc('\n', out);
}

void RaceTraceFrame() {
  if (!g_trace) return;
  RaceTraceWrite(g_trace);
  if (std::ferror(g_trace) && !g_traceError) g_traceError = errno ? errno : EIO;
}

void RaceTraceResultsRow(int state, int place, int car, const char* name, double time) {
  if (!g_trace) return;
  // Names come from the record or a peer: blanks and control codes would split the line.
  char clean[16] = {};
  // Stops after 15 characters, which leaves the last zeroed byte as the terminator.
  for (int k = 0; name && name[k] && k < 15; ++k) {
    const unsigned char ch = static_cast<unsigned char>(name[k]);
    // Blanks are replaced too, since the time follows the name: "A B" becomes "A_B" and stays one
    // field.
    clean[k] = ch <= ' ' || ch == 127 ? '_' : char(ch);
  }
  std::fprintf(g_trace, "results %d %d %d %s %.2f\n", state, place, car, clean[0] ? clean : "-", time);
}

void RaceTraceNotice(int code, int player, const char* text) {
  if (!g_trace) return;
  // The text holds a peer's name: control codes would break the line.
  char clean[100] = {};
  for (int k = 0; text && text[k] && k < 99; ++k) {
    const unsigned char ch = static_cast<unsigned char>(text[k]);
    // Spaces may stay here because the text is the last field of its line.
    clean[k] = ch < ' ' || ch == 127 ? '_' : char(ch);
  }
  std::fprintf(g_trace, "notice %d %d %s\n", code, player, clean);
}

void RaceTraceFooter(const char* text) {
  if (g_trace) std::fprintf(g_trace, "footer %s\n", text ? text : "");
}
