// The results pages over the TV picture: track results, track score, total score and the
// championship end pages. Each page is composed once into the 320 x 480 canvas and copied into the
// back buffer every frame; the end pages that draw straight onto the screen are drawn every frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "engine/cdaudio/cdaudio.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/world/world.h"
#include "game/sim/ghost.h"
#include "game/sim/positions.h"
#include "game/sim/race_step.h"
#include "game/sim/trace.h"
#include "game/state/game_state.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/utils.h"
#include "game/view/panel_layout.h"
#include "game/view/panels.h"
#include "game/view/race_end.h"
#include "game/view/race_end_draw.h"
#include "game/view/race_view.h"
#include "game/view/screen.h"

using namespace raceend;

namespace {

constexpr int32_t kCanvasWidth = 320;
constexpr int32_t kMaxRows = 6;  // SystemColumn's six place sprites; a seventh band meets the footer

enum Page { TRACK_RESULTS, TRACK_SCORE, TOTAL_SCORE };

int32_t cars() { return CarRecords ? std::clamp(carCount, 0, int32_t(MAX_CARS)) : 0; }
bool pursue() { return raceMode == 3; }
bool split() { return raceSetup.twoPlayer == 1 || raceSplitScreen == 1; }
int32_t lang() { return RaceTextLanguage(); }
bool ghostRow() { return raceMode == 2 && ghostLoadedThisRace == 1; }
double ghostSeconds() { return GhostBestTime / 100.0; }

Page pageOf(int32_t state) { return state <= 1 ? TRACK_RESULTS : state <= 3 ? TRACK_SCORE : TOTAL_SCORE; }

// The car holding finish place p among the cars out of the race; -1 for none.
int32_t carAtPlace(int32_t p) {
  for (int32_t i = 0; i < cars(); ++i)
    if (CarRecords[i].out && CarRecords[i].finishPlace == p) return i;
  return -1;
}

// The car still racing at race position p; -1 for none.
int32_t carRacingAt(int32_t p) {
  for (int32_t i = 0; i < cars(); ++i)
    if (!CarRecords[i].out && CarRecords[i].racePosition == p) return i;
  return -1;
}

bool placed(int32_t car, int32_t lo, int32_t hi) {
  return car >= 0 && car < cars() && CarRecords[car].finishPlace >= lo && CarRecords[car].finishPlace <= hi;
}
// Car 0 (or, in split screen, car 1) finished first to third.
bool qualified() { return placed(0, 1, 3) || (split() && placed(1, 1, 3)); }

// Bands a page frames: the cars that can hold a place (quitters rank last and hold none), at most
// six; a time trial against a ghost has the ghost's band too.
int32_t bandCount(Page page) {
  int32_t n = 0;
  for (int32_t i = 0; i < cars(); ++i)
    if (!(CarRecords[i].out && CarRecords[i].finishPlace == 0)) ++n;
  if (page == TRACK_RESULTS && ghostRow()) n += 1;
  return std::min(n, kMaxRows);
}

// What row u of the page shows: a car, the ghost (car -1), or nothing.
struct RowContent {
  bool shown;
  int32_t car;  // -1 the ghost
  int32_t place;
};

RowContent rowContent(Page page, int32_t u) {
  if (page == TRACK_RESULTS && ghostRow()) {
    // The player's run and the ghost's, the faster first (the ghost on a tie).
    const bool playerDone = cars() > 0 && CarRecords[0].out;
    const bool ghostFirst = !playerDone || ghostSeconds() <= CarRecords[0].raceTime;
    const bool ghostHere = (u == 0) == ghostFirst;
    if (u > 1) return {false, 0, 0};
    if (ghostHere) return {raceSeconds >= ghostSeconds(), -1, u + 1};
    return {playerDone, 0, u + 1};
  }
  if (page == TOTAL_SCORE) {
    if (u >= cars()) return {false, 0, 0};
    const int32_t car = standingCars[u];
    return {CarRecords[car].out != 0 && CarRecords[car].finishPlace != 0, car, u + 1};
  }
  int32_t car = carAtPlace(u + 1);
  // The track score lists the whole field from the moment it opens: a car still racing stands at
  // its race position, the place that leaving this page gives it.
  if (car < 0 && page == TRACK_SCORE) car = carRacingAt(u + 1);
  return {car >= 0, car, u + 1};
}

void setCanvas640() { gfxSetScreen(canvas(), 640, 640, 240, 8); }
void setCanvas320() { gfxSetScreen(canvas(), kCanvasWidth, kCanvasWidth, 480, 8); }

// The page's footer; `decide` also takes the decisions the footer stands for (the question, the
// retry offer and the next race), which only the page's first composition does.
void footer(Page page, bool decide) {
  const char* text = ResultsText(lang(), RES_CONTINUE);
  if (page == TRACK_RESULTS) {
    if (netSession.role == NET_ROLE_CLIENT) {
      text = ResultsText(lang(), RES_WAITING);
    } else if (raceMode != 0) {
      text = ResultsText(lang(), RES_PLAY_AGAIN);
      if (decide) questionOpen = 1;
    }
  } else if (page == TOTAL_SCORE) {
    if (qualified()) {
      const bool last = raceSetup.track >= LastRaceOfCup(raceCup);
      text = ResultsFooters[lang()][last ? 0 : 1];
      if (decide) {
        retryOffered = last ? 0 : 1;
        if (!last) ResultsTrack = raceTrack + 1;
      }
    } else if (decide) {
      retryOffered = 0;
      questionOpen = 0;
    }
  }
  if (decide) RaceTraceFooter(text);
  setCanvas640();
  print(text, 7, 320, 211, 1);
  setCanvas320();
}

void rowFrame(Page page, int32_t u) {
  const int32_t y = 60 * u;
  panelClear();
  if (page == TRACK_RESULTS && pursue()) {
    sprite(PanelSprites.SystemColumn[u], 112, 48 + y);
    panelAdd(139, 0, 40, 40 + y, 0);
  } else if (page == TRACK_RESULTS) {
    sprite(PanelSprites.SystemColumn[u], 52, 48 + y);
    panelAdd(79, 0, 40, 40 + y, 0);
    panelAdd(146, 0, 95, 40 + y, 0);
  } else {
    sprite(PanelSprites.SystemColumn[u], 86, 48 + y);
    panelAdd(115, 0, 40, 40 + y, 0);
    panelAdd(183, 0, 22, 40 + y, 0);
  }
  panelDrawAll(canvas(), kCanvasWidth, 480);
  panelClear();
}

void rowFrames(Page page) {
  const int32_t n = bandCount(page);
  for (int32_t u = 0; u < n; ++u) rowFrame(page, u);
}

// What each band of the canvas holds, and the order in which the rows' cars were first drawn on
// this page. Rows are revealed in that order: a car that finished in third place while first and
// second are still racing is revealed at once, and a row once revealed stays on the page even
// when later finishers are drawn above it or the places are renumbered.
constexpr int32_t kNoCar = -2;  // -1 is the ghost
int32_t g_bandCar[kMaxRows] = {kNoCar, kNoCar, kNoCar, kNoCar, kNoCar, kNoCar};
int32_t g_revealCars[kMaxRows + 1] = {};
int32_t g_revealCount = 0;

void forgetBands() { std::fill(std::begin(g_bandCar), std::end(g_bandCar), kNoCar); }

// The reveal position of a car's row on this page; -1 while it is not drawn.
int32_t revealIndex(int32_t car) {
  for (int32_t k = 0; k < g_revealCount; ++k)
    if (g_revealCars[k] == car) return k;
  return -1;
}

// The reveal position the wipe has reached: rows count up, in pursue mode down from the last car.
int32_t revealSlot(Page page) {
  return pursue() && page == TRACK_RESULTS ? (cars() - 1) - resultsRow : resultsRow;
}

void composePage(Page page) {
  uint8_t* c = canvas();
  composeInto(c, kCanvasWidth, 480);
  std::memset(c, 0, CANVAS_BYTES);
  // A fresh canvas holds no rows, whatever an earlier page or race drew.
  resultRowsDrawn = 0;
  forgetBands();
  g_revealCount = 0;
  static const ResultsWord kTitles[3] = {RES_TRACK_RESULTS, RES_TRACK_SCORE, RES_TOTAL_SCORE};
  const char* title = ResultsText(lang(), kTitles[page]);
  const int32_t w = textWidth(title, 1);
  panelClear();
  panelAdd(147 - w / 2, 0, w, 1, 0);
  panelDrawAll(c, kCanvasWidth, 480);
  panelClear();
  print(title, 1, 160, 13, 1);
  if (page == TOTAL_SCORE) ComputeStandings();
  footer(page, true);
  rowFrames(page);
  composeDone();
}

void drawRow(Page page, int32_t u, const RowContent& row) {
  const int32_t y = 60 * u;
  const bool even = u % 2 == 0;
  const bool ghost = row.car < 0;
  SpriteRecord* picture = PanelSprites.SystemTiles[ghost ? 11 : std::clamp(PlayerModel(row.car), 0, 10)];
  const char* name = ghost ? GhostName : PlayerName(row.car);
  const double time = ghost ? ghostSeconds() : CarRecords[row.car].raceTime;
  char text[32];
  if (page == TRACK_RESULTS) {
    sprite(picture, even ? 1 : 269, 37 + y);
    print(name, 1, pursue() ? 173 : 113, 52 + y, 1);
    if (!pursue()) print(FormatRaceTime(time), 1, 206, 52 + y, 1);
  } else {
    sprite(picture, even ? 34 : 235, 37 + y);
    print(name, 1, 147, 52 + y, 1);
    const int32_t points = page == TRACK_SCORE ? PlacePoints(row.place) : standingPoints[u];
    std::snprintf(text, sizeof text, "%d", points);
    print(text, 1, 207, 52 + y, 1);
  }
  RaceTraceResultsRow(resultsState, row.place, row.car, name, time);
}

void drawRows(Page page) {
  // The ghost's row joins once the race time has passed the ghost's: one row more to draw.
  const int32_t due = outCarCount + (page == TRACK_RESULTS && ghostRow() && raceSeconds >= ghostSeconds() ? 1 : 0);
  const int32_t n = bandCount(page);
  // The cars still racing on the track score change places as they overtake.
  bool moved = false;
  for (int32_t u = 0; u < n && page == TRACK_SCORE && !moved; ++u) {
    const RowContent row = rowContent(page, u);
    moved = g_bandCar[u] != (row.shown ? row.car : kNoCar);
  }
  if (resultRowsDrawn >= due && !moved) return;
  // In pursue mode the places fill from the last row up: new rows join the reveal order that way.
  const bool upward = pursue() && page == TRACK_RESULTS;
  for (int32_t k = 0; k < kMaxRows; ++k) {
    const int32_t u = upward ? kMaxRows - 1 - k : k;
    const RowContent row = u < n ? rowContent(page, u) : RowContent{false, kNoCar, 0};
    const int32_t car = row.shown ? row.car : kNoCar;
    // A band whose car changed (places renumbered) is cleared and framed again first.
    if (g_bandCar[u] != kNoCar && g_bandCar[u] != car) {
      composeInto(canvas(), kCanvasWidth, 480);
      std::memset(canvas() + size_t(33 + 60 * u) * kCanvasWidth, 0, size_t(55 * kCanvasWidth));
      if (u < n) rowFrame(page, u);
      composeDone();
    }
    g_bandCar[u] = car;
    if (!row.shown) continue;
    composeInto(canvas(), kCanvasWidth, 480);
    drawRow(page, u, row);
    composeDone();
    if (revealIndex(car) < 0 && g_revealCount < kMaxRows + 1) g_revealCars[g_revealCount++] = car;
  }
  resultRowsDrawn = due;
}

struct CopyPieces {
  int32_t evenX0, evenX1, evenDx, oddX0, oddX1, oddDx;  // picture ends; dx from the screen centre
  int32_t stripX0, stripX1, stripDx;
};

void copyPage(Page page) {
  uint8_t* c = canvas();
  const int32_t W = screenWidth, H = screenHeight, left = W / 2 - 160;
  BlitOverlayToLfb(c, 0, 8, kCanvasWidth, 37, 0, left, 0, 0, kCanvasWidth);
  BlitOverlayToLfb(c, 0, 211, 640, 227, 0, W / 2 - 320, H - 16, 0, 640);
  CopyPieces p;
  if (page == TRACK_RESULTS && pursue()) p = {55, 115, -105, 205, 265, 45, 105, 215, -55};
  else if (page == TRACK_RESULTS) p = {0, 50, -160, 270, 320, 110, 50, 270, -110};
  else p = {30, 80, -130, 237, 290, 77, 80, 237, -80};
  const int32_t n = bandCount(page);
  const int32_t slot = revealSlot(page);
  for (int32_t u = 0; u < n; ++u) {
    // Only what the band holds is copied: a row is drawn before it is revealed.
    if (g_bandCar[u] == kNoCar) continue;
    const int32_t k = revealIndex(g_bandCar[u]);
    if (k < 0 || k > slot) continue;
    const int32_t yu = 80 + 40 * u, cu = 33 + 60 * u;
    if (k == slot) {
      BlitOverlayToLfb(c, 0, cu, std::clamp(resultsRevealCounter, 0, 320), cu + 55, 0, left, yu - 26, 0,
                       kCanvasWidth);
      continue;
    }
    const bool even = u % 2 == 0;
    BlitOverlayToLfb(c, even ? p.evenX0 : p.oddX0, cu, even ? p.evenX1 : p.oddX1, cu + 55, 0,
                     W / 2 + (even ? p.evenDx : p.oddDx), yu - 26, 0, kCanvasWidth);
    BlitOverlayToLfb(c, p.stripX0, cu + 15, p.stripX1, cu + 40, 0, W / 2 + p.stripDx, yu - 11, 0, kCanvasWidth);
  }
}

// ---- Championship end pages ----

void decideEnd() {
  std::memset(canvas(), 0, CANVAS_BYTES);
  resultsState = 7;
  retryOffered = 1;
  if (!qualified()) return;
  for (int32_t i = 0; i < 2 && i < cars(); ++i) CarRecords[i].finishCounter = 0;
  retryOffered = 0;
  viewedCar = 0;
  CarRecords[0].autopilot = 1;
  if (split() && cars() > 1) CarRecords[1].autopilot = 1;
  ComputeStandings();
  if (standingCars[0] != 0 || split()) return;
  RaceSetupRecord& r = raceSetup;
  const int32_t n = r.track;
  if (n == 6 && r.difficulty == 3) {
    r.bonus = 1;
  } else if (n == 6 && r.difficulty <= 2) {
    r.unlockedDifficulty = std::max(r.unlockedDifficulty, 3);
    r.difficulty = 3;
  } else if (n == 5 && r.difficulty <= 1) {
    r.unlockedDifficulty = std::max(r.unlockedDifficulty, 2);
    r.difficulty = 2;
  } else if (n == 4 && r.difficulty == 0) {
    r.unlockedDifficulty = std::max(r.unlockedDifficulty, 1);
    r.difficulty = 1;
  }
}

SpriteRecord* trophy(int32_t k) {
  SpriteRecord* const* rows[4] = {PanelSprites.TrophyRow0, PanelSprites.TrophyRow1, PanelSprites.TrophyRow2,
                                  PanelSprites.TrophyRow3};
  return k >= 0 && k < 3 ? rows[std::clamp(raceCup, 0, 3)][k] : nullptr;
}

// A sprite at a position given in pixels as floating point: 24.8 truncated after the scaling.
void spriteAt(SpriteRecord* s, double x, double y) {
  if (!s) return;
  const SpritePos pos{int32_t(std::trunc(x * 256)), int32_t(std::trunc(y * 256))};
  gfxDrawSprite(s, &pos, nullptr);
}

void congratulations() {
  const int32_t W = screenWidth, H = screenHeight;
  if (cupMusicStarted == 0) {
    cdPlayTrack(8);
    cupMusicStarted = 1;
  }
  int32_t k = -1;
  for (int32_t r = 0; r < 3 && r < cars() && k < 0; ++r)
    if (standingCars[r] == 0 || (split() && standingCars[r] == 1)) k = r;
  composeDone();
  const double top = 0.4 * H;
  if (k >= 0) spriteAt(trophy(k), W / 2 - 108, top);
  const auto& t = CongratsTexts[lang()];
  char line[96];
  const int32_t x = W / 2 - 68;
  auto at = [&](double dy) { return int32_t(std::trunc(top + dy)); };
  print(t[CONG_HEADING], 7, x, at(-45));
  print(t[CONG_COMPLETED], 7, x, at(-22));
  std::snprintf(line, sizeof line, t[CONG_CHAMPIONSHIP], CupNames[lang()][std::clamp(raceCup, 0, 3)]);
  print(line, 7, x, at(-5));
  if (k >= 0) print(t[CONG_FIRST + k], 7, x, at(15));
  std::snprintf(line, sizeof line, t[CONG_SCORE], ChampionshipPoints[0] + PlacePoints(CarRecords[0].finishPlace));
  print(line, 7, x, at(35));
  if (!split()) {
    if (standingCars[0] == 0 && raceCup < 3) {
      std::snprintf(line, sizeof line, NextCupTexts[lang()], CupNames[lang()][std::clamp(raceCup + 1, 0, 3)]);
      print(line, 7, W / 2, at(75), 1);
    } else if (standingCars[0] != 0) {
      print(NotChampionTexts[lang()][0], 7, W / 2, at(65), 1);
      print(NotChampionTexts[lang()][1], 7, W / 2, at(80), 1);
    }
  }
  print(ResultsText(lang(), RES_CONTINUE), 7, W / 2, H - 20, 1);
}

void failureBanner() {
  composeDone();
  spriteAt(PanelSprites.SystemBanner[0], screenWidth / 2 - 76, 0.6 * screenHeight * std::sin(resultsSwingAngle) - 51);
}

void retryPage() {
  uint8_t* c = canvas();
  const int32_t H = screenHeight;
  std::memset(c + 30 * kCanvasWidth, 0, size_t(110 * kCanvasWidth));
  composeInto(c, kCanvasWidth, std::clamp(H, 140, 480));
  print(FailedTexts[lang()][0], 7, 160, 40, 1);
  print(FailedTexts[lang()][1], 7, 160, 55, 1);
  const auto& t = PauseMenuTexts[lang()];
  const int32_t w = textWidth(t[PAUSE_RETRY], 1);
  panelClear();
  panelAdd(50, 0, w, 80, 0);
  panelAdd(50, 1, textWidth(t[PAUSE_QUIT], 1), 80, 0);
  panelDrawAll(c, kCanvasWidth, 480);
  panelClear();
  print(t[PAUSE_RETRY], resultsChoice == 0 ? 1 : 0, 64, 92);
  print(t[PAUSE_QUIT], resultsChoice == 1 ? 1 : 0, 64, 111);
  for (int32_t i = 0; i < championshipRetries && i < 16; ++i) sprite(PanelSprites.SystemIcon[0], w + 90 + 25 * i, 88);
  composeDone();
  BlitOverlayToLfb(c, 0, 30, 319, 140, 0, screenWidth / 2 - 160, H / 2 - 70, 0, kCanvasWidth);
}

void endPage() {
  const int32_t place = CarRecords[0].finishPlace;
  if (place >= 1 && place <= 3) congratulations();
  else if (championshipRetries <= 0 && leaveRequested == 0 && restartDelay == 0) failureBanner();
  else retryPage();
}

void splitTotals() {
  uint8_t* c = canvas();
  const int32_t W = screenWidth, H = screenHeight;
  composeInto(c, kCanvasWidth, 480);
  std::memset(c, 0, CANVAS_BYTES);
  const char* title = ResultsText(lang(), RES_TOTAL_SCORE);
  const int32_t w = textWidth(title, 1);
  panelClear();
  panelAdd(147 - w / 2, 0, w, 1, 0);
  panelDrawAll(c, kCanvasWidth, 480);
  panelClear();
  print(title, 1, 160, 13, 1);
  ComputeStandings();
  auto pointsOf = [](int32_t car) {
    return car < cars() ? ChampionshipPoints[car] + PlacePoints(CarRecords[car].finishPlace) : 0;
  };
  const int32_t upper = pointsOf(1) > pointsOf(0) ? 1 : 0;
  for (int32_t slot = 0; slot < 2; ++slot) {
    const int32_t car = slot == 0 ? upper : 1 - upper;
    if (car >= cars()) continue;
    int32_t r = -1;
    for (int32_t k = 0; k < kMaxRows && k < cars() && r < 0; ++k)
      if (standingCars[k] == car) r = k;
    const int32_t b = slot == 0 ? H / 2 - H / 8 : H / 2 + H / 8;
    const int32_t dy = slot == 0 ? 0 : 1;  // the lower slot's offsets
    if (r >= 0 && r < 3) sprite(trophy(r), 40, dy ? b + 25 : b - 13);
    if (r >= 0) sprite(PanelSprites.SystemColumn[r], 70, dy ? b + 15 : b - 15);
    panelClear();
    panelAdd(100, 0, 45, dy ? b + 7 : b - 23, 0);
    panelDrawAll(c, kCanvasWidth, 480);
    panelClear();
    print(PlayerName(car), 1, 135, dy ? b + 19 : b - 11, 1);
    char text[32];
    std::snprintf(text, sizeof text, PointsTexts[lang()], pointsOf(car));
    const int32_t pw = textWidth(text, 1);
    panelAdd(175, 0, pw, dy ? b + 7 : b - 23, 0);
    panelDrawAll(c, kCanvasWidth, 480);
    panelClear();
    print(text, 1, 188 + pw / 2, dy ? b + 19 : b - 11, 1);
  }
  composeDone();
  BlitOverlayToLfb(c, 0, 0, kCanvasWidth, std::min(H, 480), 0, W / 2 - 160, 0, 0, kCanvasWidth);
  print(ResultsText(lang(), RES_CONTINUE), 7, W / 2, H - 16, 1);
}

bool localHumanRacing() {
  for (int32_t i = 0; i < cars(); ++i)
    if (PlayerKind(i) == 0 && CarRecords[i].out == 0) return true;
  return false;
}

}  // namespace

void DrawResultsHeader() {
  if (!canvas() || resultsState < 1 || resultsState > 5) return;
  const Page page = pageOf(resultsState);
  composeInto(canvas(), kCanvasWidth, 480);
  // Every band is cleared before it is framed again: a row whose car changed must not keep the
  // old picture under the new one. The rows are drawn again at the next frame.
  for (int32_t u = 0; u < kMaxRows; ++u)
    std::memset(canvas() + size_t(33 + 60 * u) * kCanvasWidth, 0, size_t(55 * kCanvasWidth));
  std::memset(canvas() + size_t(422) * kCanvasWidth, 0, size_t(58 * kCanvasWidth));
  footer(page, false);
  rowFrames(page);
  composeDone();
  resultRowsDrawn = 0;
  // The bands are empty again; the reveal order stays, so the rows come back as they were.
  forgetBands();
}

void DrawRaceResults() {
  if (!CarRecords || !canvas()) return;
  if (viewSize != 0) {
    viewSize = 0;
    SetRaceGraphicsMode();
  }
  if (localHumanRacing()) return;
  gfxSetClip(0, 0, screenWidth, screenHeight);
  switch (resultsState) {
    case 0: composePage(TRACK_RESULTS); resultsState = 1; break;
    case 2: composePage(TRACK_SCORE); resultsState = 3; break;
    case 4: composePage(TOTAL_SCORE); resultsState = 5; break;
    case 6: decideEnd(); break;
    default: break;
  }
  if (resultsState >= 1 && resultsState <= 5) drawRows(pageOf(resultsState));
  if (PlayerKind(0) == 0) {
    for (int32_t car = 0; car < (split() ? 2 : 1) && car < cars(); ++car)
      if (CarRecords[car].out) UpdateBestTimes(car);
  }
  if (resultsState >= 1 && resultsState <= 5 && resultsAltView == 1) copyPage(pageOf(resultsState));
  if (resultsState == 7) endPage();
  if (resultsState == 8) splitTotals();
  if (networkGame()) DrawResultsHeader();
  worldMainView.drawList = worldDrawList;
  worldMainView.xOffset = worldMainView.yOffset = 0;
  worldMainView.clipX0 = worldMainView.clipY0 = 0;
  worldMainView.clipX1 = screenWidth - 1;
  worldMainView.clipY1 = screenHeight - 1;
  worldMainView.colourTable = levelTabFile.size >= TABLE_BYTES ? levelTabFile.data : nullptr;
}
