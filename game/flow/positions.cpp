// Race positions, race times and HUD messages.
#include "game/flow/positions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/gfx2d/font.h"
#include "game/flow/game.h"
#include "game/flow/race_state.h"
#include "game/flow/seams.h"
#include "game/flow/sections.h"
#include "game/sim/ghost_play.h"
#include "game/sim/race_step.h"
#include "game/sim/records.h"

HudMessage* HudMessages = nullptr;

namespace {
constexpr int HUD_STYLE = 7;  // the message font; its line step is (HUD_STYLE - 5) x 8
}

void RankCars() {
  if (!CarRecords || carCount <= 0) return;
  int32_t n = carCount > MAX_CARS ? MAX_CARS : carCount;
  int64_t key[MAX_CARS];
  int32_t spl = SectionsPerLap;
  for (int32_t i = 0; i < n; ++i) {
    const CarRecord& c = CarRecords[i];
    int64_t l = c.laps, s = std::abs(int64_t(c.section)), t = c.sectionAge;
    if (!c.out) {
      if (s >= spl / 4 && c.quarter == 0) key[i] = t + 30 * (int64_t(spl) + 10) * l;
      else key[i] = t + 30 * ((int64_t(spl) + 10) * l + s);
    } else if (c.finishPlace == 0) {
      // Out without a place (a quitter): behind every car, whatever its laps.
      key[i] = INT64_MIN / 2;
    } else if (raceMode == 3) {
      key[i] = t + 30 * ((int64_t(spl) + 10) * l - 10 * int64_t(c.finishPlace));
    } else {
      key[i] = t + 30 * ((int64_t(spl) + 10) * l + 10 * (int64_t(carCount) - c.finishPlace));
      if (raceClockTicks < 250) key[i] -= 11;
    }
  }
  int32_t order[MAX_CARS];
  for (int32_t i = 0; i < n; ++i) order[i] = i;
  for (int32_t pass = 0; pass < n; ++pass)
    for (int32_t k = 0; k + 1 < n; ++k)
      if (key[order[k + 1]] > key[order[k]]) std::swap(order[k], order[k + 1]);
  for (int32_t k = 0; k < n; ++k) CarRecords[order[k]].racePosition = k + 1;
  // Two finished cars on one place: the cars out with a place are dealt 1..k again by race time.
  // Quitters (place 0) and cars still racing keep theirs; the pursue mode deals none (its places
  // count eliminations, and the first one out would win).
  bool tie = false;
  for (int32_t i = 0; i < n && !tie; ++i)
    for (int32_t j = i + 1; j < n && !tie; ++j)
      tie = CarRecords[i].out && CarRecords[j].out && CarRecords[i].finishPlace != 0 &&
            CarRecords[i].finishPlace == CarRecords[j].finishPlace;
  if (tie && raceMode != 3) {
    int32_t byTime[MAX_CARS];
    int32_t k = 0;
    for (int32_t i = 0; i < n; ++i)
      if (CarRecords[i].out && CarRecords[i].finishPlace != 0) byTime[k++] = i;
    for (int32_t pass = 0; pass < k; ++pass)
      for (int32_t m = 0; m + 1 < k; ++m)
        if (CarRecords[byTime[m + 1]].raceTime < CarRecords[byTime[m]].raceTime) std::swap(byTime[m], byTime[m + 1]);
    for (int32_t m = 0; m < k; ++m) CarRecords[byTime[m]].finishPlace = m + 1;
  }
  // The grid's order stands: a field on back slots (fewer than six cars in a cup) still counts
  // its positions from 1.
  if (raceClockTicks < 250 && !CarRecords[0].out)
    for (int32_t i = 0; i < n; ++i) {
      int32_t ahead = 0;
      for (int32_t j = 0; j < n; ++j) ahead += startGridOrder[j] < startGridOrder[i] ? 1 : 0;
      CarRecords[i].racePosition = ahead + 1;
    }
  // Against a running ghost the player is first or second.
  if (GhostCarRuns() && !CarRecords[0].out) CarRecords[0].racePosition = GhostRacePosition();
}

void UpdateRaceTimes() {
  if (!CarRecords) return;
  for (int32_t i = 0; i < carCount; ++i) {
    CarRecord& c = CarRecords[i];
    if (c.out || (raceMode != 3 && c.laps >= 3)) continue;
    c.raceTime = raceSeconds;
    c.lapTime = c.raceTime - c.lapStartTime;
  }
}

const char* FormatRaceTime(double t) {
  // Room for three full ints; the clamp keeps every conversion defined.
  static char text[3 * 12 + 3];
  if (!(t >= 0)) t = 0;
  if (t > 1e7) t = 1e7;
  int m = static_cast<int>(t / 60);
  if (m > 99) m = 99;
  int s = static_cast<int>(t);
  std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", m, s - 60 * m, static_cast<int>((t - s) * 100));
  return text;
}

int32_t PostHudMessage(const char* text, int32_t duration, int32_t period, int32_t viewport) {
  if (!HudMessages) return -1;
  for (int32_t j = 0; j < HUD_MESSAGES; ++j) {
    HudMessage& m = HudMessages[j];
    if (m.active) continue;
    m.active = 1;
    std::strncpy(m.text, text ? text : "", 99);
    m.text[99] = 0;
    m.duration = duration;
    m.blinkPeriod = period;
    m.viewport = viewport;
    m.age = 0;
    return j;
  }
  return -1;
}

void AgeHudMessages() {
  if (!HudMessages) return;
  for (int32_t j = 0; j < HUD_MESSAGES; ++j) {
    HudMessage& m = HudMessages[j];
    if (m.active == 1 && ++m.age > m.duration) m.active = 0;
  }
}

bool HudMessageVisible(const HudMessage& m) {
  return std::fmod(double(m.age), 2.0 * m.blinkPeriod) <= m.blinkPeriod;
}

void DrawHudMessages() {
  if (!HudMessages) return;
  int32_t slot = GameFonts[HUD_STYLE];
  if (slot < 0 || slot >= FONT_SLOTS) return;
  int32_t first[4];
  PlayerViewport(0, first);
  for (int32_t j = 0; j < HUD_MESSAGES; ++j) {
    const HudMessage& m = HudMessages[j];
    if (m.active != 1 || !HudMessageVisible(m)) continue;
    int32_t x;
    if (m.viewport == -1) {
      x = screenWidth / 2;
    } else {
      int32_t v[4];
      PlayerViewport(m.viewport, v);
      x = v[0] + (v[2] - v[0]) / 2;
    }
    int32_t y = first[3] - (j + 1) * (HUD_STYLE - 5) * 8;
    fontSlots[slot].alignment = 1;
    fontPrint(m.text, slot, x, y);
    fontSlots[slot].alignment = 0;
  }
}
