/*
 * Grows and thins a mesh of rain drops or snow flakes for each viewport, drifts it around the car
 * shown there, and fades the weather sound. UpdateRainZoneFlags turns the current car's section
 * into a flag, and UpdateWeather reads the flags to decide whether drops are added or removed.
 * Each mesh starts with two counts, vertices in word 0 and primitives in word 1, followed by the
 * vertices and then the primitives. A drop has two primitives, so half of word 1 is the drop
 * count, which also sets the strength of the rain's palette tint.
 */
#include "game/sim/weather.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/maths.h"
#include "engine/gfx2d/display.h"
#include "engine/sound/sound.h"
#include "game/sim/convert.h"
#include "game/sim/effect_pool.h"
#include "game/sim/effects.h"
#include "game/sim/race_step.h"
#include "game/sim/view_state.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/sections.h"
#include "game/state/utils.h"

namespace {

constexpr double kTwoPi = 2 * kPi;

// The track's own palette goes first. Both sources skip 8 bytes before the colours, and a colour
// file that is too short gives null, on which the callers leave the palette alone.
const uint8_t* levelPalette() {
  if (trackPaletteFile) return trackPaletteFile + 8;
  return levelColFile.size >= COL_BYTES ? levelColFile.data + 8 : nullptr;
}

// The strength rises with the drops: 25 give 0.25 and the full 50 give 0.5. Each call starts from
// the level palette, so tints do not build up on one another.
void installTint(int32_t drops) {
  const uint8_t* pal = levelPalette();
  if (!pal) return;
  gfxSetPalette(TintPalette(pal, 34, 34, 49, drops / 50.0 * 0.5, nullptr));
}

int32_t* vertexWords(Mesh* m) { return reinterpret_cast<int32_t*>(m + 2); }

// Writes the primitive list behind the vertices for n drops.
void rewritePrimitives(Mesh* m, bool rain, int32_t n) {
  // The list starts right behind the last vertex, so its place moves with the vertex count. That
  // is why it is written again in full after each change.
  uint32_t* p = m + 2 + 3 * m[0];
  // Each drop has two primitives: in rain, primitive k joins vertices 2k and 2k + 1; in snow it
  // uses vertex k alone.
  for (int32_t k = 0; k < 2 * n; ++k) {
    if (rain) {
      // The last three words are carried along and never drawn; the shade-table word stays 0.
      const uint32_t rec[6] = {13, uint32_t(2 * k), uint32_t(2 * k + 1), 30464, 31488, 0};
      std::copy(rec, rec + 6, p);
      p += 6;
    } else {
      const uint32_t rec[9] = {7,         uint32_t(k), 0u << 8, 117u << 8, 31u << 8, 148u << 8, 127,
                               uint32_t(SpriteScaleX * 100), uint32_t(SpriteScaleY * 100)};
      std::copy(rec, rec + 9, p);
      p += 9;
    }
  }
}

// The new vertex lands where the primitives began, so the mesh must not be drawn until
// rewritePrimitives has run.
void addVertex(Mesh* m, int32_t x, int32_t y, int32_t z) {
  int32_t* v = vertexWords(m) + 3 * m[0];
  v[0] = x, v[1] = y, v[2] = z;
  ++m[0];
}

bool carOut(int32_t car) { return car < carCount && CarRecords[car].out != 0; }

void lightning(int32_t car) {
  const CarRecord& c = CarRecords[car];
  const int32_t k = TruncInt(4 * RandomUnit());
  // Picks a section 0 to 3 past the car's. The absolute value maps an alternative path to its row,
  // and a result past the lap's end becomes k.
  int64_t row = int64_t(std::abs(int64_t(c.section))) + k;
  if (row >= SectionsPerLap) row = k;
  if (!SectionTable || row < 0 || row >= MAX_SECTIONS) return;
  const int32_t marker = SectionTable[row].marker;
  if (!Placements || marker < 0 || marker >= placementCount) return;
  const PlacementRecord& p = Placements[marker];
  EffectRequest[0] = EFFECT_LIGHTNING;
  EffectRequest[1] = TruncInt((p.x + 25600 + 200 * RandomUnit() - 100) * 1024);
  EffectRequest[2] = TruncInt(-double(p.y) * 1024);
  EffectRequest[3] = TruncInt((p.z + 25600 + 200 * RandomUnit() - 100) * 1024);
  EffectRequest[4] = car;
  EffectRequest[5] = 0;
  EffectRequest[6] = 6;
  SpawnEffectObject(EffectRequest);
  PlayPositionedSound(1, 0, 2, 0, 0x10000, 0, 0, float(TruncInt(c.rearAxleX)), float(TruncInt(c.rearAxleZ)));
}

void viewportWeather(int32_t v, bool dropUpdate) {
  Mesh* m = WeatherDropMesh[v];
  if (!m) return;
  const int32_t car = v == 0 ? viewedCar : 1;
  if (car < 0 || car >= carCount) return;
  CarRecord& c = CarRecords[car];
  const bool rain = WeatherKind == 1;
  const bool finished = afterFinishTimer >= 0.0;
  const bool single = viewportCount == 1;
  const int32_t perDrop = rain ? 4 : 2;

  if (dropUpdate) {
    bool changed = false;
    // One drop is added per update up to 100 primitives, so filling an empty mesh to 50 drops
    // takes 50 updates.
    if (RainZoneFlags[v] == 1 && !finished && m[1] < 100) {
      if (single && rain) installTint(int32_t(m[1] / 2));
      const int32_t x = TruncInt(1000 * RandomUnit());
      const int32_t h = TruncInt(800 * RandomUnit());
      const int32_t z = TruncInt(1000 * RandomUnit());
      if (rain) {
        addVertex(m, x, -h, z);
        addVertex(m, x + 4, -h + 60, z);
        // The drop's second copy lies 800 units from the first, matching the 800 that fallY is
        // moved back by below, so after that step one copy takes the height the other had.
        addVertex(m, x, -h - 800, z);
        addVertex(m, x + 4, -h - 740, z);
      } else {
        addVertex(m, x, -h, z);
        addVertex(m, x, -h - 800, z);
      }
      m[1] += 2;
      changed = true;
    } else if ((RainZoneFlags[v] == 0 || finished) && m[1] > 0) {
      // The count is unsigned, so the minimum keeps it from wrapping round below zero.
      m[0] -= std::min<uint32_t>(m[0], perDrop);
      m[1] -= 2;
      if (single && rain) installTint(int32_t(m[1] / 2));
      changed = true;
    }
    if (changed) rewritePrimitives(m, rain, int32_t(m[1] / 2));
  }

  if (m[0] > 0) {
    WeatherDriftState& d = WeatherDrift[v];
    if (rain) {
      d.x += 5;
      d.fallY -= 25;
      if (!finished && TruncInt(100 * RandomUnit()) == 0)
        PlayPositionedSound(1, 0, 1, 0, 0x10000, 0, 0, float(TruncInt(c.rearAxleX)), float(TruncInt(c.rearAxleZ)));
    } else {
      // A full sway takes about 53 calls and swings the flakes 20 units to either side.
      SnowPhase[v] += 0.11781;
      if (SnowPhase[v] > kTwoPi) SnowPhase[v] -= kTwoPi;
      d.x = TruncInt(20 * std::sin(SnowPhase[v]));
      d.fallY -= 5;
      // Faster cars slant the snow more: at 60 the shift is 23 units against the direction of
      // motion. It is set afresh from the first vertex of each pair, so it does not add up over
      // calls.
      const double k = 3 + c.speedKmh / 3;
      const int32_t sx = -TruncInt(std::cos(c.motionHeading) * k);
      const int32_t sz = -TruncInt(std::sin(c.motionHeading) * k);
      int32_t* vx = vertexWords(m);
      for (uint32_t i = 0; i + 1 < m[0]; i += 2) {
        vx[3 * (i + 1)] = vx[3 * i] + sx;
        vx[3 * (i + 1) + 2] = vx[3 * i + 2] + sz;
      }
    }
    if (d.fallY < -800) {
      d.x = 0;
      d.fallY += 800;
    }
    if (WeatherHandles) {
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          ObjectHandle& h = WeatherHandles[v * WEATHER_OBJECTS + 3 * i + j];
          // Nine copies form a grid of 1000-unit tiles, the range the drops are scattered over.
          // With the car at x 5300 the columns start at 4000, 5000 and 6000, plus the drift, so
          // the car has tiles on both sides.
          h.x = (j - 1 + TruncInt(c.x / 1000)) * 1000 + d.x;
          h.y = TruncInt(c.y - 200) + d.fallY;
          h.z = (i - 1 + TruncInt(c.z / 1000)) * 1000;
          h.angle1 = h.angle2 = h.angle3 = 0;
          if (QU_MOVEOBJECT(&h) != 0) logPrintf("FEL VID QU_MOVEOBJECT WEATHER\n");
        }
    }
    if (Voice* voice = sndVoice(WeatherVoices[v])) voice->volume = TruncInt(m[0] / 100.0 * 65536);
    // Strikes about once in 200 calls while the viewport's flag is set.
    if (rain && RainZoneFlags[v] == 1 && raceObstacles == 1 && TruncInt(200 * RandomUnit()) == 0)
      lightning(car);
  }
}

}  // namespace

void UpdateWeather() {
  if (carCount <= 0) return;
  const bool falling = WeatherKind == 1 || WeatherKind == 2;
  if (carOut(0) && afterFinishTimer >= 120.0 && falling) {
    const bool left = (WeatherDropMesh[0] && WeatherDropMesh[0][1] > 0) ||
                      (WeatherDropMesh[1] && WeatherDropMesh[1][1] > 0);
    // Clearing the primitive counts makes this test fail next time, so the untinted palette is put
    // back once. In split screen it waits for car 1 to be out too.
    if (left && (raceSplitScreen == 0 || carOut(1))) {
      if (const uint8_t* pal = levelPalette()) gfxSetPalette(pal);
      for (Mesh* m : WeatherDropMesh)
        if (m) m[1] = 0;
    }
  } else if (falling) {
    // Drop counts change only when more than two ticks have passed since the last change, while
    // the drift moves on every call. The time is stored after the loop, so both viewports act on
    // the same decision.
    const bool dropUpdate = raceClockTicks > WeatherLastDropUpdate + 2;
    const int32_t viewports = std::min(std::max(viewportCount, 1), WEATHER_VIEWPORTS);
    for (int32_t v = 0; v < viewports; ++v) viewportWeather(v, dropUpdate);
    if (dropUpdate) WeatherLastDropUpdate = TruncInt(raceClockTicks);
  }
  // Kind 3 has no drops and only fades its sound here: 12 calls from 0 to 30000, and back down to
  // no less than 0.
  if (WeatherKind == 1 || WeatherKind == 3) {
    const int32_t viewports = std::min(std::max(viewportCount, 1), WEATHER_VIEWPORTS);
    for (int32_t v = 0; v < viewports; ++v) {
      Voice* voice = sndVoice(WeatherVoices[v]);
      if (!voice) continue;
      if (RainZoneFlags[v] == 1 && voice->volume < 30000) voice->volume += 2500;
      else if (RainZoneFlags[v] == 0 && voice->volume > 0) voice->volume = std::max(0, voice->volume - 2500);
    }
  }
}

// This is the primitive count of the first viewport, twice its number of drops, so it runs from 0
// to 100.
int32_t RainStrength() { return WeatherDropMesh[0] ? int32_t(WeatherDropMesh[0][1]) : 0; }

// Kind 1 tests the signed section, so alternative paths, which are negative, lie outside its zone.
// The others use the absolute value: section -60 is inside for kind 2 on track 4.
bool InWeatherZone(int32_t kind, int32_t track, int32_t s) {
  switch (kind) {
    case 1: return track == 0 && s >= 46 && s <= 119;
    case 3: return track == 1 && std::abs(s) >= 1 && std::abs(s) <= 29;
    case 2: return track == 4 && std::abs(s) >= 29 && std::abs(s) <= 99;
    default: return false;
  }
}

// Flags are indexed by car and read by viewport, so just car 0, and car 1 in split screen, may
// write one. On a track that does not match the weather kind the flag keeps its value.
void UpdateRainZoneFlags() {
  const int32_t car = currentCar;
  if (car < 0 || car >= carCount) return;
  if (car == 1 && raceSplitScreen == 0) return;
  if (car > 1) return;
  const int32_t track = WeatherKind == 1 ? 0 : WeatherKind == 2 ? 4 : WeatherKind == 3 ? 1 : -1;
  if (track < 0 || track != raceTrack) return;
  RainZoneFlags[car] = InWeatherZone(WeatherKind, raceTrack, CarRecords[car].section) ? 1 : 0;
}
