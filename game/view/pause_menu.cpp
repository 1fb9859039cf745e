// The pause menu and the yes/no confirm box, composed in the box area of the work block (after the
// results canvas, so a pause keeps the results) and copied centred into the back buffer.
#include <cstdio>
#include <cstring>

#include "game/state/game_state.h"
#include "game/state/race_state.h"
#include "game/state/utils.h"
#include "game/view/panel_layout.h"
#include "game/view/panels.h"
#include "game/view/race_end.h"
#include "game/view/race_end_draw.h"
#include "game/view/screen.h"

using namespace raceend;

namespace {
constexpr int32_t kBoxWidth = 320;

// Restart needs a local or host role, no restart or quit already under way, a retry left and a
// results state below 6.
bool restartOffered() {
  const bool mayRestart = netSession.role == NET_ROLE_LOCAL || netSession.role == NET_ROLE_HOST;
  return mayRestart && restartDelay != 1 && quitDelay != 1 && championshipRetries > 0 && resultsState < 6;
}
}  // namespace

void DrawPauseMenu() {
  uint8_t* b = box();
  if (!b) return;
  const auto& t = PauseMenuTexts[RaceTextLanguage()];
  composeInto(b, kBoxWidth, 480);
  // Four rows need 3 * 19 + 38 = 95 lines, so clearing and copying 100 covers the whole menu.
  std::memset(b, 0, kBoxWidth * 100);
  const bool offered = restartOffered();
  // Font 4 marks a restart that is not offered, even when selected; otherwise 1 is the selected
  // item and 0 the rest.
  auto itemFont = [&](int32_t item) {
    if (item == PAUSE_RESTART && !offered) return 4;
    return pauseMenuItem == item ? 1 : 0;
  };

  panelClear();
  for (int32_t row = 0; row < 4; ++row) panelAdd(57, row, textWidth(t[row], 1), 0, 0);
  panelDrawAll(b, kBoxWidth, 100);
  // Emptying the list here lets the value's plate be drawn alone, with no joins to the item
  // plates.
  panelClear();
  char value[16];
  if (raceSetup.cdTrack == 0) std::snprintf(value, sizeof value, "%s", t[PAUSE_DEFAULT]);
  else if (raceSetup.cdTrack == -1) std::snprintf(value, sizeof value, "%s", t[PAUSE_RANDOM]);
  else std::snprintf(value, sizeof value, "00");
  // The value's panel and place keep the width of "00" whatever track number is shown.
  const int32_t valueWidth = textWidth(value, 3);
  const int32_t cdWidth = textWidth(t[PAUSE_CD], 1);
  // A body starts 13 right of its reference, so this plate begins at cdWidth + 100, the left end
  // of the span the value is centred in.
  panelAdd(cdWidth + 87, 3, valueWidth, 0, 1);
  panelDrawAll(b, kBoxWidth, 100);
  panelClear();

  static const int32_t kItemY[4] = {12, 31, 50, 69};
  for (int32_t item = 0; item < 4; ++item) print(t[item], itemFont(item), 70, kItemY[item]);
  if (raceSetup.cdTrack > 0) std::snprintf(value, sizeof value, "%d", cdTrackPlaying);
  print(value, 3, cdWidth + 100 + valueWidth / 2, 69, 1);
  if (raceMode == 0) {
    const int32_t restartWidth = textWidth(t[PAUSE_RESTART], 1);
    // One icon per retry left, 26 pixels apart and at most 16.
    for (int32_t i = 0; i < championshipRetries && i < 16; ++i)
      sprite(PanelSprites.SystemIcon[0], restartWidth + 103 + 26 * i, 27);
  }
  composeDone();
  // 160 and 50 are half the box: on a 640 x 480 screen it lands at 240 - 50 = 190 from the top.
  BlitOverlayToLfb(b, 0, 0, kBoxWidth, 100, 0, screenWidth / 2 - 160, screenHeight / 2 - 50, 0, kBoxWidth);
}

void DrawConfirmBox() {
  uint8_t* b = box();
  if (!b || (confirmKind != 1 && confirmKind != 2)) return;
  // Kind 2 asks the first question of the language, kind 1 the second.
  const char* question = ConfirmQuestions[RaceTextLanguage()][confirmKind == 2 ? 0 : 1];
  composeInto(b, kBoxWidth, 480);
  std::memset(b, 0, kBoxWidth * 100);
  const int32_t w = textWidth(question, 1);
  panelClear();
  panelAdd(148 - w / 2, 0, w, 0, 0);
  panelDrawAll(b, kBoxWidth, 100);
  panelClear();
  print(question, 1, 160, 12, 1);
  // Must come before the copy, as it makes the overlay the 2D target again after composing in the
  // work block.
  composeDone();
  BlitOverlayToLfb(b, 0, 0, kBoxWidth, 34, 0, screenWidth / 2 - 160, screenHeight / 2 - 15, 0, kBoxWidth);
}
