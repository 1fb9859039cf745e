// The menus' page drawing: the car and track pictures, the page background (panels, items,
// credits, best times, messages) redrawn when needed, backdrop, logo, carousel, the network
// lobby's picture and status line, and the screen corners. It draws only: what the pages change
// of the menus, the record and the session is the page step's (page_step.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/maths.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/ops2d.h"
#include "game/frontend/fe_common.h"
#include "game/frontend/fe_state.h"
#include "game/frontend/media.h"
#include "game/frontend/page_draw.h"
#include "game/frontend/pages.h"
#include "game/frontend/scene.h"
#include "game/frontend/settings.h"
#include "game/state/game_state.h"
#include "game/state/race_setup.h"
#include "game/state/utils.h"
#include "game/view/panels.h"
#include "game/view/screen.h"
#include "platform/glide/glide.h"

// Draws the menu pages into an off-screen 640 x 400 buffer of one byte a pixel and lays parts of
// it over the moving backdrop. The buffer is filled between toPageBuffer and backToScreen, which
// switch the shared drawing target and colour table. DrawMenuPage refills it only when redrawPage
// is set or the best-times page is entered, then on every call runs the backdrop, the logo, the
// band copy, and the pictures and cars on top. DrawLobby clears the buffer and DrawLobbyStatus
// adds to it, so the status must come second.
const LobbyPlace LobbyLayout[LOBBY_MAX_PLAYERS + 1][LOBBY_MAX_PLAYERS] = {
    {},
    {{0, 0}},
    {{-30, 0}, {30, 0}},
    {{-60, 0}, {0, 0}, {60, 0}},
    {{-30, -30}, {30, -30}, {-30, 30}, {30, 30}},
    {{-60, -30}, {60, -30}, {0, 0}, {-60, 30}, {60, 30}},
    {{-60, -30}, {0, -30}, {60, -30}, {-60, 30}, {0, 30}, {60, 30}},
    // Seven and eight players: four above, the rest centred below.
    {{-90, -30}, {-30, -30}, {30, -30}, {90, -30}, {-60, 30}, {0, 30}, {60, 30}},
    {{-90, -30}, {-30, -30}, {30, -30}, {90, -30}, {-90, 30}, {-30, 30}, {30, 30}, {90, 30}},
};

// Each step has a role and up to three names. A role from 0 up is a row of MenuTexts, -1 shows no
// role, and -2 and -3 bring up the two logos. Names are indices into CreditsNames, with -1 for
// none: {19, {6, 11, 3}} shows text row 19 with names 6, 11 and 3, the first of them lowest.
const CreditsStep CreditsSequence[CREDITS_STEPS] = {
    {-1, {-1, -1, -1}}, {-2, {-1, -1, -1}}, {-3, {-1, -1, -1}}, {15, {16, -1, -1}},
    {24, {8, -1, -1}},  {16, {4, -1, -1}},  {17, {0, -1, -1}},  {13, {1, -1, -1}},
    {18, {2, -1, -1}},  {20, {13, -1, -1}}, {19, {6, 11, 3}},   {50, {17, -1, -1}},
    {14, {10, 9, -1}},  {23, {15, -1, -1}}, {21, {12, 7, 5}},   {22, {14, -1, -1}},
    {-1, {-1, -1, -1}},
};

// Found by position from CreditsSequence, which uses each of the 18 once. Inserting or sorting
// names means renumbering the steps.
const char* const CreditsNames[18] = {
    "ARVO LINDQVIST", "BEATA STRAND",  "CYRIL MONTAGNE", "DORA VEKSLER",  "EMIL FJORDHAGE",
    "FRIDA ALMKVIST", "GUNNAR ROSK",   "HELMI TAAVE",    "IVO PETRANIC",  "JUNO HALLBERG",
    "KAJ MORTENSSE",  "LIV OSTERHOLT", "THE PIT CREW",   "MIRO SANDELL",  "NILS ASPVIK",
    "OLGA BRENNING",  "PER QVARNSTAD", "RUNE TIDEMARK"};

// Byte offsets of the pictures in the track sheet, by item of the track page. A picture is 115 x
// 99 = 11385 bytes, so item 0 takes the second picture, item 3 the seventh (6 x 11385 = 68310) and
// item 5 the first.
const int32_t TrackPictureOffsets[7] = {11385, 22770, 34155, 68310, 45540, 0, 56925};

namespace {
// Relies on the confirmation slots having consecutive numbers. RedrawMenuPage also turns the
// slot's distance from the first one into a text row.
bool isConfirmation(int32_t slot) { return slot >= SLOT_CONFIRM_QUIT && slot <= SLOT_CONFIRM_GHOSTS; }
bool whileAttract() { return attractTime >= 1080.0; }
// An introTime of 0 counts as no intro, so the menus show at once; otherwise they wait until the
// intro has reached the given time.
bool introShowsMenus(double from) { return introTime == 0.0 || introTime >= from; }

// Gives null for a missing page, a page without items or an index outside them. The slot itself is
// not checked and must be a valid index of MenuPageTable.
MenuItem* item(int32_t slot, int32_t i) {
  MenuPage* p = MenuPageTable[slot];
  return p && p->items && i >= 0 && i < p->itemCount ? &p->items[i] : nullptr;
}

// Everything printed or drawn as a panel after this lands in the page buffer until backToScreen
// runs. A path that leaves in between must call it first, or later drawing goes to the wrong
// target.
void toPageBuffer() {
  gfxSetScreen(MenuPageBuffer, 640, 640, 400, 8);
  gfx2dColourTable = gameColourTable ? gameColourTable : MenuIdentityColours();
  gfxDirectFrameBuffer = 0;
}
// Sets the screen state to fixed values instead of restoring what was there before, so these calls
// do not nest.
void backToScreen() {
  gfx2dColourTable = MenuColourTable;
  gfxDirectFrameBuffer = 1;
  gfxSetScreen(MenuScreen, 640, 640, 400, 8);
}

int32_t font(int32_t i) { return GameFonts[i]; }
int32_t width(const char* t, int32_t f) { return fontTextWidth(t, font(f)); }
void print(const char* t, int32_t f, int32_t x, int32_t y) { fontPrint(t, font(f), x, y); }
// A game font that did not load has no slot (its number is -1): the printing skips it, and so
// must the alignment, which writes into the slot.
void align(int32_t f, uint32_t a) {
  const int32_t slot = font(f);
  if (slot >= 0 && slot < FONT_SLOTS) fontSlots[slot].alignment = a;
}

// A panel whose body starts where a text at (x, y) of the picture starts.
void panelAt(int32_t x, int32_t y, int32_t w, int32_t highlight) {
  // The panel list wants a row number and an offset within the row, so y is split and 12 is taken
  // off to place the frame above the text. The 13 columns are the frame's left margin. The same 13
  // and 12 are written out by hand wherever this file calls panelAdd directly.
  panelAdd(x - 13, y / PANEL_ROW_PIXELS, w, y % PANEL_ROW_PIXELS - 12, highlight);
}
void drawPanels() { panelDrawAll(MenuPageBuffer, 640, 400); }

// A step lasts 158 units of attractTime: 1080 gives step 0, and 1080 + 3 x 158 = 1554 gives step
// 3, the first with a role. Past the end the last step stays, and it is blank.
const CreditsStep& creditsStep() {
  int32_t k = static_cast<int32_t>(attractTime - 1080.0) / 158;
  if (k < 0) k = 0;
  if (k >= CREDITS_STEPS) k = CREDITS_STEPS - 1;
  return CreditsSequence[k];
}

int32_t selectableCar(int32_t index) {
  const int32_t n = SelectableCarCount;
  if (n <= 0) return 0;
  // C++ keeps the sign of the dividend in %, so adding n makes negative neighbours wrap. With 8
  // cars, index -1 gives -1, then 7, the last car.
  const int32_t k = ((index % n) + n) % n;
  return SelectableCars[k];
}

// Cuts the chosen car's picture out of the sheet. The page's own item value comes first and the
// stored choice is the fallback; either is clamped to the list, since it indexes SelectableCars
// directly.
void carPicture(int32_t slot) {
  const MenuItem* it = item(slot, MenuPageTable[slot]->currentItem);
  int32_t choice = it && it->value ? *it->value : frontEndSetup.carChoice[slot == SLOT_CAR_1 ? 0 : 1];
  if (SelectableCarCount > 0) choice = std::min(std::max(choice, 0), SelectableCarCount - 1);
  const int32_t model = SelectableCarCount > 0 ? SelectableCars[choice] : 0;
  SpriteDesc d{};
  d.width = 186;
  d.height = 61;
  if (!CarPictureSheet) return;
  // The pictures lie one after another, 186 x 61 = 11346 bytes each, in order of car model and not
  // of place in the selectable list.
  d.pixels = CarPictureSheet + model * 11346;
  d.pitch = 186;
  // Origins are in 1/256 pixel, and this one is the picture's centre, so the sprite shrinks and
  // grows about its middle.
  d.originX = 93 * 256;
  d.originY = static_cast<int32_t>(30.5 * 256);
  CarPictureSprite = gfxSpriteCreate(&d, CarPictureSprite);
}


// Steps the backdrop on every call, but raises backdropCounter at most once per call, however many
// periods have passed. The timer keeps the remainder: 5 ticks against a period of about 2.12 leave
// about 0.76 and add 1 to the counter.
void backdrop(int32_t slot) {
  if (!introShowsMenus(1278.0)) return;
  if (slot == SLOT_TITLE) {
    ClearMenuColourBuffer();
    return;
  }
  backdropTimer += menuFrameTicks;
  constexpr double kStep = 36.0 / 17.0;
  if (backdropTimer >= kStep) {
    while (backdropTimer >= kStep) backdropTimer -= kStep;
    StepMenuBackdrop();
    backdropCounter += 1;
  } else {
    StepMenuBackdrop();
  }
}

// Copies just the band of the page buffer that the current page uses, so the backdrop stays
// visible around it. The credits are tested first because they can run over any page.
void copyBackground(int32_t slot) {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (attractTime > 1080.0) {
    x0 = 160, y0 = 68, x1 = 480;
    // Makes the bottom line blink without redrawing it. The credits print it at y 390, and for 500
    // of every 809 clock units the band reaches down far enough to include it.
    y1 = frontEndClock() % 809 < 500 ? 399 : 390;
  } else if (slot == SLOT_BEST_TIMES) {
    x0 = 168, y0 = 0, x1 = 479, y1 = 360;
  } else if (slot == SLOT_LOBBY) {
    // The lobby is laid out around x 160: its columns 10..319 go to 170..479, centred.
    BlitOverlayToLfb(MenuPageBuffer, 10, 0, 320, 199, 0, 170, 0, 0, 640);
    return;
  } else if (isConfirmation(slot)) {
    x0 = 0, y0 = 0, x1 = 639, y1 = 399;
  } else if (slot == SLOT_JOY_CAL_1 || slot == SLOT_JOY_CAL_2) {
    x0 = 160, y0 = 65, x1 = 500, y1 = 336;
  } else if (slot == SLOT_PEDAL_CAL_1 || slot == SLOT_PEDAL_CAL_2) {
    x0 = 160, y0 = 65, x1 = 500, y1 = 376;
  } else if (slot >= 0 && introShowsMenus(1306.8)) {
    // The band's top follows the first item's label, so a page without items copies nothing.
    const MenuItem* first = item(slot, 0);
    if (!first || !first->states) return;
    x0 = 160;
    y0 = 196 + first->states[0].y;
    x1 = 479;
    // Items stand 19 rows apart: four of them give a band of 4 x 19 + 5 = 81 rows. An item placed
    // outside that spacing would be cut off.
    y1 = y0 + 19 * MenuPageTable[slot]->itemCount + 5;
    // The key-refusal message stands above the items' band: the band reaches up to its panel,
    // which would otherwise be drawn and never shown.
    if (keyRefusalTimer != 0 && (slot == SLOT_KEYS_1 || slot == SLOT_KEYS_2))
      y0 = std::min(y0, 4 * PANEL_ROW_PIXELS + 2);
  } else {
    return;
  }
  BlitOverlayToLfb(MenuPageBuffer, x0, y0, x1, y1, 0, x0, y0, 0, 640);
}

void carousel(int32_t slot) {
  CarouselDraw d[4];
  const int n = MenuCarouselDraws(slot, d);
  for (int i = 0; i < n; ++i) DrawMenuCar(d[i].model, d[i].yawStep, d[i].zoom, d[i].x, 380);
}

// The lobby's status text last shown, so that the log gets a line per change only.
char lobbyStatusShown[100] = "";

// Panels go into the buffer before the texts because they would otherwise cover them. The other
// pages here keep the same order.
void drawCredits() {
  const CreditsStep& step = creditsStep();
  // The panel list is shared by every page, so each group starts by emptying it; without this the
  // previous group's panels would be drawn again.
  panelClear();
  const char* role = step.role >= 0 ? MenuText(step.role) : nullptr;
  if (role) panelAdd(171, 5, width(role, 1), 5, 0);
  // Slot 1 on the lowest row, slot 3 on the highest.
  static const int32_t ys[3] = {201, 182, 163};
  for (int s = 2; s >= 0; --s) {
    if (step.name[s] < 0) continue;
    const char* n = CreditsNames[step.name[s]];
    const int32_t w = width(n, 3);
    // Names are right-aligned at x 456, so both panel and text start from the name's width. For y
    // 201 the row is 201 / 19 = 10 and the offset 201 % 19 - 12 = -1.
    panelAdd(443 - w, ys[s] / 19, w, ys[s] % 19 - 12, 1);
  }
  drawPanels();
  if (role) print(role, 1, 184, 112);
  for (int s = 0; s < 3; ++s)
    if (step.name[s] >= 0) print(CreditsNames[step.name[s]], 3, 456 - width(CreditsNames[step.name[s]], 3), ys[s]);
  const char* press = MenuText(1);
  print(press, 6, 320 - width(press, 6) / 2, 390);
}

// The text a value or text field shows, for its panel's width.
const char* fieldText(const MenuTextField* f) {
  // A fixed sample stands in during text entry, so the panel keeps one width while the player
  // types. It does not depend on the field, so every text field of the page gets it.
  if (menuState.editMode == MENU_EDIT_TEXT) return "WWW|";
  if (!f->target) return "";
  if (f->kind == 3) {
    // For this kind the target's first byte is a scan code, not text. The cast matters where char
    // is signed: 0xC8 would otherwise index at -56.
    const char* name = KeyNameTable[static_cast<uint8_t>(*f->target)];
    return name ? name : "";
  }
  return f->target;
}

// Collects the panels but does not draw them; RedrawMenuPage decides that. Item positions are
// relative to the picture's centre, 320, 200.
void itemPanels(int32_t slot) {
  panelClear();
  MenuPage* p = MenuPageTable[slot];
  if (!p) return;
  for (int32_t i = 0; i < p->itemCount; ++i) {
    const MenuItem& it = p->items[i];
    if (!it.states) continue;
    const MenuItemState& label = it.states[0];
    if (label.text) panelAt(320 + label.textX, 200 + label.textY, width(label.text, label.font), 0);
    if (it.value) {
      // A value outside its range (a stored CD track above the disc's count) has no panel.
      if (*it.value < it.min || *it.value > it.max) continue;
      // State 0 is the label and the values follow from state 2 in steps of two. With a minimum of
      // 1, value 3 gives 2 + 2 x 2 = state 6. An index past the item's states is skipped.
      const int32_t index = 2 + 2 * (*it.value - it.min);
      if (index >= it.stateCount) continue;
      const MenuItemState& v = it.states[index];
      if (v.text) panelAt(320 + v.textX, 200 + v.textY, width(v.text, v.font), 1);
    } else if (it.textField) {
      const MenuTextField* f = it.textField;
      int32_t w = width(fieldText(f), f->fontCurrent);
      // A key's name can be one narrow glyph ("!", ":"): its panel is never narrower than a
      // three-letter name's, or the frame closes round a sliver and the glyph cannot be read.
      if (f->kind == MENU_EDIT_KEY) w = std::max(w, width("WWW", f->fontCurrent));
      panelAt(320 + f->textX, 200 + f->textY, w, 1);
    }
  }
}

void centredLines(int32_t first, int32_t count, int32_t y0) {
  panelClear();
  for (int32_t k = 0; k < count; ++k) {
    const char* t = MenuText(first + k);
    const int32_t w = width(t, 3), y = y0 + 19 * k;
    panelAdd(307 - w / 2, y / 19, w, y % 19 - 12, 1);
  }
  drawPanels();
  for (int32_t k = 0; k < count; ++k) {
    const char* t = MenuText(first + k);
    print(t, 3, 320 - width(t, 3) / 2, y0 + 19 * k);
  }
}
}  // namespace

// Fills out in drawing order, with the car at or leaving the centre last, and returns how many
// entries are valid: three at rest, four during a turn. The caller's array must have room for
// four.
int MenuCarouselDraws(int32_t slot, CarouselDraw out[4]) {
  const int p = slot == SLOT_CAR_1 ? 0 : 1;
  const int32_t m = frontEndSetup.carChoice[p];
  // Yaw steps grow with the frame time: one tick gives 1000 / 36 x 3600 / 3400 = 29 for the side
  // cars and 52 for the fast one. The fraction is dropped on each call.
  const int32_t slow = static_cast<int32_t>(menuFrameTicks * 1000.0 / 36.0 * 3600.0 / 3400.0);
  const int32_t fast = static_cast<int32_t>(menuFrameTicks * 1000.0 / 36.0 * 3600.0 / 1900.0);
  auto L = [&](int32_t k) { return selectableCar(m + k); };
  if (carTurnTimer <= 0) {
    out[0] = {L(-1), slow, 1.01, 233};
    out[1] = {L(1), slow, 1.01, 397};
    out[2] = {L(0), fast, 1.61, 318};
    return 3;
  }
  // s runs from 0 at timer 0 to 1 at 400, along a quarter sine. At 400 the four cars stand about
  // where the resting layout has them, with car m in the centre and the extra one shrunk to 0.01.
  const double s = std::sin(carTurnTimer * (kPi / 2) / 400.0);
  // Near timer 0 the centre belongs to car m + 1 here and to m - 1 in the other branch. The choice
  // thus already names the car that holds the centre at 400, and the centre car near 0 is its
  // neighbour.
  if (carTurnDirection < 0) {
    out[0] = {L(-1), slow, s + 0.01, 233};
    out[1] = {L(2), slow, 1.01 - s, 397};
    out[2] = {L(0), slow, 1.01 + 0.6 * s, static_cast<int32_t>(233 + 81 * s)};
    out[3] = {L(1), fast, 1.61 - 0.6 * s, static_cast<int32_t>(318 + 81 * s)};
  } else {
    out[0] = {L(1), slow, s + 0.01, 397};
    out[1] = {L(0), slow, 1.01 + 0.6 * s, static_cast<int32_t>(397 - 81 * s)};
    out[2] = {L(-2), slow, 1.01 - s, 233};
    out[3] = {L(-1), fast, 1.61 - 0.6 * s, static_cast<int32_t>(318 - 81 * s)};
  }
  return 4;
}

// Gives minutes, seconds and hundredths, cut and not rounded: 83.456 becomes "01:23:45". The
// result lies in one static buffer, so the next call overwrites it; print or copy it first.
const char* FormatBestTime(double s) {
  // The longest text: "99:" then ten digits of seconds and ":99".
  static char text[24];
  double t = s;
  if (!(t >= 0.0)) t = 0.0;  // NaN and negative times
  // Keeps the value inside what the int32_t conversion of the minutes and the ten digits of
  // seconds can take.
  if (t >= 2147483648.0) t = 2147483647.0;
  int32_t minutes = static_cast<int32_t>(t / 60.0);
  if (minutes > 99) minutes = 99;
  const int64_t whole = static_cast<int64_t>(t);
  // Takes off the capped minutes, so very long times run on in the seconds: 6100 s gives 99
  // minutes and 6100 - 5940 = 160, shown as "99:160:00".
  const int64_t seconds = whole - 60 * static_cast<int64_t>(minutes);
  const int32_t hundredths = static_cast<int32_t>((t - static_cast<double>(whole)) * 100.0);
  std::snprintf(text, sizeof text, "%.2d:%.2lld:%.2d", minutes, static_cast<long long>(seconds), hundredths);
  return text;
}

// Draws over whatever the page buffer already holds, without clearing it.
void DrawBestTimes() {
  toPageBuffer();
  const RaceSetupRecord& r = frontEndSetup;
  int32_t track = r.bestTimesTrack;
  if (track < 0 || track >= TRACK_COUNT) track = 0;
  // There are two tables per track, and any kind other than 0 picks the second: track 3 with kind
  // 1 is table 7. A track out of range shows track 0's.
  const BestTimeTable& table = r.bestTimes[2 * track + (r.bestTimesKind == 0 ? 0 : 1)];
  panelClear();
  for (int row = 0; row < BEST_TIME_ENTRIES; ++row) {
    const int32_t y = 177 + 19 * row;
    panelAdd(199, y / 19, 15, y % 19 - 12, 1);
    panelAdd(241, y / 19, 45, y % 19 - 12, 1);
    panelAdd(313, y / 19, 102, y % 19 - 12, 1);
  }
  drawPanels();
  // With alignment 1 the x given to print is the text's centre: the first panel's body runs from
  // 212 to 227 and its text is printed at 219. The setting lives in the shared font slot, so it is
  // put back below; otherwise later texts in this font would be centred too.
  align(2, 1);
  for (int row = 0; row < BEST_TIME_ENTRIES; ++row) {
    const int32_t y = 177 + 19 * row;
    // One character holds the rank, so it works up to nine entries.
    const char rank[2] = {static_cast<char>('1' + row), 0};
    char initials[5];
    // The precision stops the read after four characters, so the stored initials need no
    // terminating zero.
    std::snprintf(initials, sizeof initials, "%.4s", table.initials[row]);
    print(rank, 2, 219, y);
    print(initials, 2, 276, y);
    print(FormatBestTime(table.time[row]), 2, 377, y);
  }
  align(2, 0);
  backToScreen();
}

void RedrawMenuPage() {
  PollMenuSound();
  std::memset(MenuPageBuffer, 0, 256000);
  // While the intro runs the buffer stays blank. This return stands before toPageBuffer, so there
  // is no target to switch back.
  if (introTime != 0.0) return;
  toPageBuffer();
  const int32_t slot = CurrentMenuSlot();
  if (whileAttract()) {
    drawCredits();
  } else {
    if (slot >= 0) itemPanels(slot);
    // While a key is refused, the message replaces the items: their panels are collected but
    // neither they nor the items are drawn.
    if (keyRefusalTimer == 0) {
      drawPanels();
      menuDraw();
    }
    if (keyRefusalTimer != 0) {
      const char* t = MenuText(0);
      const int32_t w = width(t, 1);
      panelClear();
      // Row 4 and offset 2 are y 90 worked out by hand: 90 / 19 = 4 and 90 % 19 - 12 = 2. Move the
      // text and these must change with it.
      panelAdd(307 - w / 2, 4, w, 2, 0);
      drawPanels();
      print(t, 1, 320 - w / 2, 90);
    }
    if (isConfirmation(slot)) {
      // The three questions are rows 47 to 49, in the order of the slots: the slot after
      // SLOT_CONFIRM_QUIT gives row 48.
      const char* t = MenuText(47 + slot - SLOT_CONFIRM_QUIT);
      const int32_t w = width(t, 3);
      panelClear();
      panelAdd(307 - w / 2, 6, w, 1, 1);
      drawPanels();
      print(t, 3, 320 - w / 2, 127);
    }
    if (slot == SLOT_JOY_CAL_1 || slot == SLOT_JOY_CAL_2) centredLines(30, 4, 127);
    if (slot == SLOT_PEDAL_CAL_1 || slot == SLOT_PEDAL_CAL_2) centredLines(40, 5, 127);
  }
  backToScreen();
}

// Rebuilds the picture on entering a car page or when carPictureSwap is set, and clears that flag.
// On other pages the flag stays set.
void SwapCarPicture(int32_t slot) {
  if ((slot != SLOT_CAR_1 && slot != SLOT_CAR_2) || !(menuState.pageEntered || carPictureSwap)) return;
  carPictureSwap = 0;
  carPicture(slot);
}

void SwapTrackPicture() {
  trackPictureSwap = 0;
  int32_t t = MenuPageTable[SLOT_TRACK]->currentItem;
  // TrackPictureOffsets has seven entries, so any other item falls back to the first.
  if (t < 0 || t > 6) t = 0;
  SpriteDesc d{};
  d.width = 115;
  d.height = 99;
  // Without a sheet the earlier sprite is left as it is.
  if (!TrackPictureSheet) return;
  d.pixels = TrackPictureSheet + TrackPictureOffsets[t];
  d.pitch = 115;
  d.originX = d.originY = static_cast<int32_t>(57.5 * 256);
  TrackPictureSprite = gfxSpriteCreate(&d, TrackPictureSprite);
}

void DrawMenuPage(int32_t slot) {
  if (redrawPage) {
    redrawPage = 0;
    RedrawMenuPage();
    // The redraw has just cleared the buffer, so the times have to be drawn into it again.
    if (slot == SLOT_BEST_TIMES && !whileAttract()) DrawBestTimes();
  }
  backdrop(slot);
  // Despite its name, this marks the pages on which the logo is left out.
  const bool logoPage = slot == SLOT_TITLE || slot == SLOT_KEYS_1 || slot == SLOT_KEYS_2 ||
                        slot == SLOT_BEST_TIMES || slot == SLOT_LOBBY;
  if (!logoPage && introShowsMenus(1306.8) && LogoSprite) DrawMenuSprite(LogoSprite, 320, 42);
  if (whileAttract()) {
    const CreditsStep& step = creditsStep();
    if (step.role == -2 && CreditsLogoA) DrawMenuSprite(CreditsLogoA, 320, 250);
    if (step.role == -3 && CreditsLogoB) DrawMenuSprite(CreditsLogoB, 320, 250);
  }
  if (slot == SLOT_BEST_TIMES && menuState.pageEntered) DrawBestTimes();
  PollMenuSound();
  copyBackground(slot);
  if ((slot == SLOT_CAR_1 || slot == SLOT_CAR_2) && !whileAttract()) {
    if (CarPictureSprite) {
      // The scale is |1 - 2.5 t / 400|, capped at 1. It is full size at t = 0, nothing at t = 160,
      // and full again from t = 320, so a picture changed near 160 is swapped unseen.
      if (carTurnTimer != 0)
        DrawMenuSprite(CarPictureSprite, 320, 180,
                       static_cast<float>(std::min(1.0, std::fabs(1.0 - carTurnTimer * 2.5 / 400.0))));
      else
        DrawMenuSprite(CarPictureSprite, 320, 180);
    }
    if (CarSelectFrameSprite) DrawMenuSprite(CarSelectFrameSprite, 188, 244);
    // The caption naming the player appears only if the main page stands on item 1 and the
    // multiplayer page on item 0. It goes straight to the screen on each call, after the
    // background copy.
    if (MenuPageTable[SLOT_MAIN] && MenuPageTable[SLOT_MULTIPLAYER] && MenuPageTable[SLOT_MAIN]->currentItem == 1 &&
        MenuPageTable[SLOT_MULTIPLAYER]->currentItem == 0) {
      const char* t = MenuText(slot == SLOT_CAR_1 ? 5 : 6);
      gfxDirectFrameBuffer = 1;
      print(t, 6, 320 - width(t, 6) / 2, 390);
    }
  }
  if (slot == SLOT_TRACK && !whileAttract() && TrackPictureSprite) {
    // Same effect as for the car picture, but the vanishing point is halfway, at t = 200.
    if (trackTurnTimer != 0)
      DrawMenuSprite(TrackPictureSprite, 451, 236,
                     static_cast<float>(std::min(1.0, std::fabs(1.0 - 2.0 * trackTurnTimer / 400.0))));
    else
      DrawMenuSprite(TrackPictureSprite, 451, 236);
  }
  // Last, so that the cars stand in front of the background and the pictures.
  if ((slot == SLOT_CAR_1 || slot == SLOT_CAR_2) && !whileAttract()) carousel(slot);
}

// Lays the lobby out around x 160 in the buffer; copyBackground moves it 160 columns right when it
// goes to the screen.
void DrawLobby() {
  const RaceSetupRecord& r = frontEndSetup;
  // A new visit logs its first status line again.
  if (lobbyFrames == 1) lobbyStatusShown[0] = 0;
  std::memset(MenuPageBuffer, 0, 256000);
  toPageBuffer();
  // The cars of the race are the host's to decide (its set-up exchange counts the players who
  // hold a slot); a client takes them from the host's set-up.
  const char* title = MenuText(7);
  const char* trackWord = MenuText(8);
  // A track number out of range or a missing name becomes an empty text, so the width and print
  // calls below get a valid string.
  const char* trackName = r.track >= 0 && r.track < TRACK_COUNT && MenuTrackNames[r.track] ? MenuTrackNames[r.track] : "";
  const int32_t w1 = width(title, 1), w2 = width(trackWord, 1);
  panelClear();
  panelAdd(147 - w1 / 2, 0, w1, -2, 0);
  panelAdd(11, 1, w2, -2, 0);
  panelAdd(w2 + 38, 1, width(trackName, 1), -2, 1);
  drawPanels();
  print(title, 1, 160 - w1 / 2, 10);
  print(trackWord, 0, 24, 29);
  print(trackName, 2, w2 + 51, 29);
  const int32_t limit = std::min<int32_t>(r.carCount, GRID_SLOTS);
  int32_t H = 0;
  // Counts the grid entries of kind 0 or 2 first, because the total chooses the row of
  // LobbyLayout. The loop below must use the same test, or k would run past that row's places.
  for (int32_t i = 0; i < limit; ++i) H += r.gridKind[i] == 0 || r.gridKind[i] == 2;
  align(7, 1);
  for (int32_t i = 0, k = 0; i < limit; ++i) {
    if (r.gridKind[i] != 0 && r.gridKind[i] != 2) continue;
    // k advances for shown entries only, so skipped ones leave no gap. With five shown, the third
    // stands at {0, 0}, which is 160, 105 in the buffer.
    const LobbyPlace place = LobbyLayout[H][k++];
    const int32_t model = r.gridModel[i];
    if (model >= 0 && model < CAR_MODEL_COUNT && CarThumbSprites[model])
      DrawMenuSprite(CarThumbSprites[model], 160 + place.dx, 105 + place.dy);
    char name[NAME_BYTES + 1];
    // NAME_BYTES limits the read, so a name that fills its field without a terminating zero is
    // still handled.
    std::snprintf(name, sizeof name, "%.*s", NAME_BYTES, r.gridName[i]);
    print(name, 7, 160 + place.dx, 127 + place.dy);
  }
  align(7, 0);
  backToScreen();
}

// Adds one or two centred lines below the cars and logs the text when it differs from the one last
// shown.
void DrawLobbyStatus(const char* t) {
  if (std::strcmp(t, lobbyStatusShown) != 0) logPrintf("Lobby: %s\n", t);
  std::snprintf(lobbyStatusShown, sizeof lobbyStatusShown, "%s", t);
  toPageBuffer();
  // The lobby's band is 310 columns wide: a longer text (the host's notices) takes two rows,
  // split at the blank nearest its middle.
  char rows[2][100] = {};
  // A text starts in the lower row, so one that fits stands at y 174 and the upper row stays
  // empty.
  std::snprintf(rows[1], sizeof rows[1], "%s", t);
  if (width(rows[1], 1) > 300) {
    const size_t n = std::strlen(rows[1]);
    // Distance from the middle without going below zero, which would wrap because size_t is
    // unsigned.
    auto offMiddle = [&](size_t i) { return i > n / 2 ? i - n / 2 : n / 2 - i; };
    size_t cut = 0;
    // On a tie the earlier blank wins. "WAITING FOR PLAYERS" has 19 characters and blanks at 7 and
    // 11, both 2 from the middle at 9, so it would be cut at 7. Starting at 1 leaves 0 free to
    // mean that no blank was found, and such a text stays in one row.
    for (size_t i = 1; i < n; ++i)
      if (rows[1][i] == ' ' && (cut == 0 || offMiddle(i) < offMiddle(cut))) cut = i;
    if (cut != 0) {
      std::memcpy(rows[0], rows[1], cut);
      // The source overlaps the destination, hence memmove. The n - cut bytes include the
      // terminating zero: for a cut at 7 of 19, that is the 11 characters of "FOR PLAYERS" and the
      // zero. The upper row ends in zeros because the array starts cleared.
      std::memmove(rows[1], rows[1] + cut + 1, n - cut);
    }
  }
  panelClear();
  for (int32_t k = 0; k < 2; ++k)
    if (rows[k][0]) panelAt(160 - width(rows[k], 1) / 2, 155 + 19 * k, width(rows[k], 1), 0);
  drawPanels();
  for (int32_t k = 0; k < 2; ++k)
    if (rows[k][0]) print(rows[k], 1, 160 - width(rows[k], 1) / 2, 155 + 19 * k);
  backToScreen();
}

// Puts the corners in place from the same intro time as the logo and the items' band. The first
// sprite's size places all four, so the others must match it to sit flush with the edges.
void DrawMenuCorners() {
  if (!introShowsMenus(1306.8)) return;
  const int32_t w = SystemSpriteRects[0].width, h = SystemSpriteRects[0].height;
  if (CornerSprites[0]) DrawMenuSprite(CornerSprites[0], 0, 0);
  if (CornerSprites[1]) DrawMenuSprite(CornerSprites[1], 640 - w, 0);
  if (CornerSprites[2]) DrawMenuSprite(CornerSprites[2], 0, 400 - h);
  if (CornerSprites[3]) DrawMenuSprite(CornerSprites[3], 640 - w, 400 - h);
}
