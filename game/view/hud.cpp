// The heads-up display of a viewport: times, position, rev dial and speed, gear, turbo, road and
// wrong-way signs, the pursue ruler, start lights and finish banner, then the HUD messages.
// Sprites and text go straight into the back buffer (the race leaves direct drawing on), clipped
// to the viewport; the needle and the turbo bar are flat triangles of a small draw list.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/maths.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/world/world.h"
#include "game/sim/positions.h"
#include "game/sim/race_step.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/sections.h"
#include "game/state/utils.h"
#include "game/view/panel_layout.h"
#include "game/view/race_view.h"

// Rows go by raceCup, columns by a section's sign code, values are frames of PanelSigns. Code 3
// gives frame 2 in the first three rows and frame 3 in the mirrored one.
const int32_t RoadSignTable[4][20] = {
    {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    // Mirrored tracks: the left and right turn signs change places.
    {0, 1, 0, 3, 2, 5, 4, 7, 6, 8, 9, 11, 10, 12, 13, 14, 15},
};

const char* const LastPlaceTexts[6] = {
    "WARNING, YOU'RE LAST!",  "SIE SIND LETZTER!",        "ATTENZIONE, SEI ULTIMO",
    "AVISO, ERES EL ULTIMO",  "VARNING, DU LIGGER SIST!", "ATTENTION, VOUS ETES DERNIER!",
};

namespace {
constexpr int32_t kWrongWaySign = 15;

DrawWord g_needle[8];
DrawWord g_bar[2][8];
// The lists hold fixed pointers ended by null; flat() rewrites the commands behind them before
// each draw.
DrawWord* g_needleList[2] = {g_needle, nullptr};
DrawWord* g_barList[3] = {g_bar[0], g_bar[1], nullptr};

struct Rect {
  int32_t x0, y0, x1, y1;
};

// An out-of-range PanelSize falls back to the middle layout, so the layout tables are never
// indexed outside their three rows.
int32_t panel() { return PanelSize >= 0 && PanelSize <= 2 ? PanelSize : 1; }
const int32_t* pos() { return HudPositions[panel()]; }
const int32_t* off() { return HudOffsets[panel()]; }

// N comes from the sprite group itself, so a bad index or an unloaded sprite draws nothing instead
// of reading past the array. Positions are passed on in 1/256 pixel.
template <size_t N>
void sprite(SpriteRecord* (&group)[N], int32_t index, int32_t x, int32_t y) {
  if (index < 0 || size_t(index) >= N || !group[index]) return;
  const SpritePos p{x * 256, y * 256};
  gfxDrawSprite(group[index], &p, nullptr);
}

void text(const char* s, int32_t family, int32_t x, int32_t y) {
  const int32_t slot = raceFontSlots[family][panel()];
  if (slot < 0 || slot >= FONT_SLOTS) return;
  fontSlots[slot].alignment = 0;
  fontPrint(s, slot, x, y);
}

void flat(DrawWord* c, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t xc, int32_t yc, int32_t colour) {
  const DrawWord w[8] = {DRAW_FLAT, xa * 256, ya * 256, xb * 256, yb * 256, xc * 256, yc * 256, colour};
  std::copy(w, w + 8, c);
}

Rect viewportOf(int32_t car) {
  int32_t r[4];
  PlayerViewport(car, r);
  return Rect{r[0], r[1], r[2], r[3]};
}

bool pausedLocally() { return racePaused == 1 && netSession.role == NET_ROLE_LOCAL; }
// Exactly -1.0 marks a countdown that is over; the times, signs and the last start light wait for
// it.
bool racing() { return startCountdown == -1.0; }

void startSound(int32_t sample, const CarRecord& c) {
  PlayPositionedSound(0, 4, sample, 0, 0x10000, 22000, 0, float(c.rearAxleX), float(c.rearAxleZ));
}

void times(const CarRecord& c, const Rect& v) {
  sprite(PanelSprites.PanelTop, 0, v.x0 + 7, v.y0 + 7);
  if (levelTabFile.size >= TABLE_BYTES) gfx2dColourTable = levelTabFile.data;
  text(racing() ? FormatRaceTime(c.raceTime) : "--:--:--", 0, v.x0 + 7, v.y0 + off()[0]);
  sprite(PanelSprites.PanelTop, 1, v.x0 + 7, v.y0 + pos()[0]);
  if (!racing()) {
    text("--:--:--", 0, v.x0 + 7, v.y0 + off()[1]);
    return;
  }
  // Row k shows the running lap while laps is k - 1, and the stored time once that lap is done.
  // With laps at 1, row 1 shows lapTimes[0], row 2 the running lapTime, and row 3 is left out.
  for (int32_t k = 1; k <= 3; ++k) {
    if (c.laps < k - 1) break;
    text(FormatRaceTime(c.laps == k - 1 ? c.lapTime : c.lapTimes[k - 1]), 0, v.x0 + 7, v.y0 + off()[k]);
  }
}

void position(const CarRecord& c, const Rect& v) {
  // A lone car has no position to show, unless it races a ghost in mode 2.
  const bool ghost = raceMode == 2 && raceGhost != 0;
  if (carCount <= 1 && !ghost) return;
  char s[32];
  if (raceMode == 3) {
    if (c.out == 0) std::snprintf(s, sizeof s, "%d/%d", c.racePosition, CarsInRace);
    else std::snprintf(s, sizeof s, "%d", c.racePosition);
  } else {
    sprite(PanelSprites.PanelTop, 2, v.x0 + pos()[1], v.y1 + pos()[2]);
    std::snprintf(s, sizeof s, "%d", c.out == 0 ? c.racePosition : c.finishPlace);
  }
  text(s, 1, v.x0 + off()[4], v.y1 + off()[5]);
}

void gear(CarRecord& c, const Rect& v) {
  // Each gear is four frames apart, so the lever glides: from gear 1 to 2 displayGear goes from 4
  // to 8 in 8 ticks. The min and max stop it on the target, where it would otherwise swing to and
  // fro.
  const double target = 4.0 * c.gear, step = frameTicks * 0.5;
  if (c.displayGear < target) c.displayGear = std::min(target, c.displayGear + step);
  else if (c.displayGear > target) c.displayGear = std::max(target, c.displayGear - step);
  sprite(PanelSprites.PanelRow, std::clamp(static_cast<int32_t>(c.displayGear), 0, 8), v.x1 + pos()[3], v.y1 + pos()[4]);
}

void turbo(CarRecord& c, const Rect& v) {
  static const double kDivisor[3] = {4.2, 2.1, 1.0};
  const int32_t xl = v.x1 + pos()[17], xr = v.x1 + pos()[19], yb = v.y1 + pos()[18];
  // The divisor scales the bar to the panel size: a charge of 100 is 100 pixels high in the
  // largest layout and about 24 in the smallest.
  const int32_t yt = static_cast<int32_t>(v.y1 + pos()[18] - c.turboCharge / kDivisor[panel()]);
  flat(g_bar[0], xl, yb, xr, yb, xr, yt, 215);
  flat(g_bar[1], xl, yb, xr, yt, xl, yt, 215);
  // The view's clip and colour table are those DrawSpeedometer has just set, so the bar has to be
  // drawn after it for the same viewport.
  worldMainView.drawList = g_barList;
  drawListExecute(&worldMainView);
  sprite(PanelSprites.PanelTriple, 0, v.x1 + pos()[13], v.y1 + pos()[14]);
  // The lamp: steady while charged, a slow blink when full, a flicker while it fires or is low.
  int32_t frame = 0;
  const bool idle = c.turboMode == 0;
  if (idle && c.turboCharge >= 20 && c.turboCharge < 100) {
    frame = 0;
  } else if (idle && c.turboCharge >= 100) {
    // Counts 0 to 14 and lights the lamp for the first 7, a cycle of 15 frames. A local pause
    // freezes the counter.
    if (!pausedLocally() && ++c.turboLampCounter > 14) c.turboLampCounter = 0;
    frame = c.turboLampCounter < 7 ? 1 : 0;
  } else {
    if (!pausedLocally() && ++c.turboLampCounter > 1) c.turboLampCounter = 0;
    frame = c.turboLampCounter;
  }
  // The clamp matters when the slow blink leaves a count above 1 and a pause keeps the flicker
  // branch from resetting it.
  sprite(PanelSprites.PanelTriple, 1 + std::clamp(frame, 0, 1), v.x1 + pos()[15], v.y1 + pos()[16]);
}

void signs(CarRecord& c, const Rect& v) {
  if (c.out != 0 || !racing()) return;
  const int32_t y = v.y0 + pos()[27];
  const int32_t w = PanelRects[panel()][34].width;
  const int32_t x = v.x0 + (v.x1 - v.x0) / 2 - w / 2;
  // Needs both a lasting wrong heading, counted by UpdateWrongWay, and a section number that has
  // dropped. The warning takes the place of the road sign and leaves its blink counter alone.
  if (c.wrongWayCounter > 25 && c.section < c.prevSection) {
    sprite(PanelSprites.PanelSigns, kWrongWaySign, x, y);
    return;
  }
  const int32_t code = SectionViewOf(c.section).sign;
  // Only a section without a sign resets the blink, so signs on consecutive sections run on as one
  // and do not blink afresh.
  if (code <= 0) {
    c.roadSignCounter = 0;
    return;
  }
  // Blinks 4 frames on, 4 off for its first 24 frames, then stays.
  if (c.roadSignCounter < 24) ++c.roadSignCounter;
  if ((c.roadSignCounter / 4) % 2 == 0 || c.roadSignCounter >= 24)
    sprite(PanelSprites.PanelSigns, RoadSignTable[raceCup >= 0 && raceCup < 4 ? raceCup : 0][std::min(code, 16)], x, y);
}

// Maps one lap onto 300 pixels, with the start at the bottom: section 50 of 200 sits 75 pixels up.
// The absolute value puts a car on an alternative path level with the main one. Cars stay at the
// bottom until the race clock reaches 250 or while they have no section.
int32_t rulerY(const CarRecord& c, const Rect& v) {
  constexpr int32_t L = 300;
  double p = 0;
  if (raceClockTicks >= 250 && SectionsPerLap > 0 && c.section != SECTION_NONE && -SECTION_NONE != c.section)
    p = std::abs(c.section) / double(SectionsPerLap);
  return v.y0 + L - static_cast<int32_t>(L * p);
}

void pursue(int32_t car, int32_t vp, const Rect& v) {
  const CarRecord& me = CarRecords[car];
  if (me.racePosition == CarsInRace && me.out == 0 && !pausedLocally()) {
    const int32_t lang = raceLanguage >= 0 && raceLanguage < 6 ? raceLanguage : 0;
    PostHudMessage(LastPlaceTexts[lang], 0, 1, vp == 0 && !SplitViewsShown() ? -1 : vp);
  }
  sprite(PanelSprites.PanelBarHigh, 0, v.x0 + 8, v.y0 + 8);
  auto marker = [&](int32_t i) {
    const CarRecord& c = CarRecords[i];
    const int32_t y = rulerY(c, v);
    sprite(PanelSprites.PanelTinyTiles, PlayerModel(i), v.x0 + 5, y + 5);
    if (c.racePosition == 1) sprite(PanelSprites.PanelMark, 0, v.x0 + 19, y + 8);
  };
  // Runs backwards so that car 0's marker is drawn last and lies on top where markers overlap.
  for (int32_t i = carCount - 1; i >= 0; --i) {
    const CarRecord& c = CarRecords[i];
    if (c.out == 0) {
      marker(i);
    } else if (c.finishPlace != 1 && c.blowTimer < 10) {
      // A car that is out without having won shows the frame numbered by its blowTimer, and
      // vanishes from the ruler at 10.
      sprite(PanelSprites.PanelSmallTiles, static_cast<int32_t>(c.blowTimer), v.x0, rulerY(c, v));
    }
  }
  // The second viewport belongs to car 1, so its marker is drawn again above the others.
  if (vp == 1 && carCount > 1 && CarRecords[1].out == 0) marker(1);
}

// The countdown runs upwards through the lights and then becomes -1.0. hudStartLightStage lets
// each sound play once, however many frames or viewports draw the same light. Each step needs the
// one before it, so the stage must be back at 0 before another countdown can sound.
void startLights(const CarRecord& c, const Rect& v) {
  const int32_t x = v.x0 + (v.x1 - v.x0) / 2 - pos()[24] / 2, y = v.y0 + pos()[25];
  const double t = startCountdown;
  if (t >= 50 && t < 100) {
    sprite(PanelSprites.PanelFrames, 0, x, y);
  } else if (t >= 100 && t < 150) {
    sprite(PanelSprites.PanelFrames, 1, x, y);
    if (hudStartLightStage == 0) {
      startSound(0, c);
      hudStartLightStage = 1;
    }
  } else if (t >= 150 && t < 200) {
    sprite(PanelSprites.PanelFrames, 2, x, y);
    if (hudStartLightStage == 1) {
      startSound(0, c);
      hudStartLightStage = 2;
    }
  } else if (racing() && raceClockTicks < 250) {
    sprite(PanelSprites.PanelFrames, 3, x, y);
    if (hudStartLightStage == 2) {
      startSound(1, c);
      hudStartLightStage = 3;
    }
  }
}

void finishBanner(const CarRecord& c, int32_t vp, const Rect& v) {
  if (afterFinishTimer < 0 || finishBannerTimer[vp] >= 120 || (raceMode == 2 && carCount == 1) || c.out == 0)
    return;
  // Mode 3 has a banner for the winner alone, the other modes for the first three places.
  const int32_t last = raceMode == 3 ? 1 : 3;
  if (c.finishPlace < 1 || c.finishPlace > last || c.finishCounter <= 0) return;
  sprite(PanelSprites.SystemDials, c.finishPlace - 1, (v.x0 + v.x1) / 2, (v.y0 + v.y1) / 2);
  // One finish sound per viewport and race (bit vp of the flag).
  if (!(hudFinishSound & (1 << vp))) {
    startSound(5, c);
    hudFinishSound |= 1 << vp;
  }
}
}  // namespace

void DrawSpeedometer(int32_t car, int32_t vp) {
  if (!CarRecords || car < 0 || car >= carCount) return;
  CarRecord& c = CarRecords[car];
  const Rect v = viewportOf(vp == 1 ? 1 : car);
  sprite(PanelSprites.PanelTop, 3, v.x1 + pos()[5], v.y1 + pos()[6]);
  // Closes a quarter of the gap on each call, which smooths the needle: at 100 revs it goes from 0
  // to 67.5, then to about 118, towards the 270 degree stop.
  c.needleAngle += (c.revs * 2.7 - c.needleAngle) / 4;
  if (c.needleAngle > 270) c.needleAngle = 270;
  const double a = c.needleAngle * kPi / 180;
  const double px = v.x1 + pos()[9], py = v.y1 + pos()[10], base = pos()[11], tip = pos()[12];
  auto at = [](double v) { return static_cast<int32_t>(v); };
  // The base corners lie on opposite sides of the pivot and the tip a quarter turn from both. As
  // screen y points down, angle 0 points the tip down, 90 left, 180 up and 270 right.
  flat(g_needle, at(px + std::cos(a + kPi) * base), at(py + std::sin(a + kPi) * base),
       at(px + std::cos(a + kPi / 2) * tip), at(py + std::sin(a + kPi / 2) * tip), at(px + std::cos(a) * base),
       at(py + std::sin(a) * base), 196);
  worldMainView.drawList = g_needleList;
  worldMainView.xOffset = worldMainView.yOffset = 0;
  worldMainView.colourTable = levelTabFile.size >= TABLE_BYTES ? levelTabFile.data : nullptr;
  worldMainView.clipX0 = v.x0, worldMainView.clipY0 = v.y0, worldMainView.clipX1 = v.x1 - 1,
  worldMainView.clipY1 = v.y1 - 1;
  drawListExecute(&worldMainView);
  // Drawn after the needle so that it covers the needle where they overlap.
  sprite(PanelSprites.PanelTop, 4, v.x1 + pos()[7], v.y1 + pos()[8]);
  char s[16];
  const double kmh = BodyRecords ? BodyRecords[car].speed * 3.6 : 0.0;
  // The clamp keeps the conversion to int in range. Reverse shows as a positive speed, padded to
  // three digits: 10 m/s reads 036.
  std::snprintf(s, sizeof s, "%.3d", std::abs(static_cast<int32_t>(std::clamp(kmh, -1e6, 1e6))));
  text(s, 2, v.x1 + off()[6], v.y1 + off()[7]);
}

// Order matters here: the clip comes before any drawing, the speedometer prepares the view that
// turbo() draws with, and the messages go last, over the rest.
void DrawHud(int32_t car, int32_t vp) {
  if (!CarRecords || car < 0 || car >= carCount || vp < 0 || vp > 1) return;
  CarRecord& c = CarRecords[car];
  // Viewport 0 takes the shown car's rectangle, the second split-screen viewport row 1's.
  const Rect v = viewportOf(vp == 1 ? 1 : car);
  gfxSetClip(v.x0, v.y0, v.x1, v.y1);
  if (raceMode != 3) times(c, v);
  position(c, v);
  DrawSpeedometer(car, vp);
  gear(c, v);
  turbo(c, v);
  signs(c, v);
  if (raceMode == 3) pursue(car, vp, v);
  startLights(c, v);
  finishBanner(c, vp, v);
  DrawHudMessages();
}

void UpdateWrongWay(int32_t car, double dt) {
  if (!CarRecords || car < 0 || car >= carCount) return;
  CarRecord& c = CarRecords[car];
  const SectionView sv = SectionViewOf(c.section);
  // The section heading is turned back a quarter turn to match the car's, and both are wrapped
  // into one turn so that they can be subtracted.
  const double hs = WrapValue(sv.heading - kPi / 2, 2 * kPi), hc = WrapValue(c.heading, 2 * kPi);
  const double d = std::fabs(hs - hc);
  // The limits are 120 and 240 degrees. The band is symmetric about 180, so the plain difference
  // will do: headings of 350 and 10 differ by 340, which is outside, as their true gap of 20
  // should be.
  if (sv.valid && d > 2.0943951023932 && d < 4.1887902047864) {
    // The counter climbs with dt and drains at the same rate, so a brief spin does not raise the
    // sign. The cap at 120 limits how long it lingers: 95 units of dt bring it back to the
    // threshold of 25.
    c.wrongWayCounter = std::min(static_cast<int32_t>(std::trunc(c.wrongWayCounter + dt)), 120);
  } else if (c.wrongWayCounter > 0) {
    c.wrongWayCounter = std::max(static_cast<int32_t>(std::trunc(c.wrongWayCounter - dt)), 0);
  }
}
