// The pause menu and the confirm box as composed in the work block's box area: fonts by item and
// state, positions by language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datakit/qft.h"
#include "engine/core/engine.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/ops2d.h"
#include "game/program/game.h"
#include "game/program/race_loader.h"
#include "game/state/race_state.h"
#include "game/view/race_end.h"
#include "tests/game/view/block_fonts.h"

namespace {

// Game font k draws every glyph as a solid 4 x 3 block of colour 20 + k.
class PauseMenu : public ::testing::Test {
 protected:
  std::vector<uint8_t> work = std::vector<uint8_t>(RACE_WORK_BYTES);
  void SetUp() override {
    raceState = RaceState{};
    gameState = GameState{};
    memInit();
    exitRegistryInit();
    qxtest::loadBlockGameFonts();
    raceWorkBlock = work.data();
    screenWidth = 640, screenHeight = 480;
    netSession.role = NET_ROLE_LOCAL;
    championshipRetries = 3;
  }
  void TearDown() override {
    fontExit();
    gameState = GameState{};
    raceState = RaceState{};
    memFreeAll();
  }
  const uint8_t* box() const { return work.data() + 320 * 480; }
  // The first x of row y holding colour c, or -1.
  int firstInk(int y, uint8_t c, int from = 0) const {
    for (int x = from; x < 320; ++x)
      if (box()[y * 320 + x] == c) return x;
    return -1;
  }
  int width(const char* text, int font) const { return fontTextWidth(text, GameFonts[font]); }
};

TEST_F(PauseMenu, ItemsTakeTheirFontsByChoiceAndOffer) {
  DrawPauseMenu();
  EXPECT_EQ(firstInk(12, 21), 70);  // continue, selected
  EXPECT_EQ(firstInk(31, 20), 70);  // restart offered
  EXPECT_EQ(firstInk(50, 20), 70);
  EXPECT_EQ(firstInk(69, 20), 70);
  // The CD value: the default word in font 3, centred on its own width after the CD text.
  EXPECT_EQ(firstInk(69, 23), width("CD TRACK", 1) + 100 + width("DEFAULT", 3) / 2 - width("DEFAULT", 3) / 2);

  pauseMenuItem = 1;
  DrawPauseMenu();
  EXPECT_EQ(firstInk(12, 20), 70);
  EXPECT_EQ(firstInk(31, 21), 70);
  // No restart on offer: grey whether selected or not.
  for (const auto& set : {std::pair{&championshipRetries, 0}, std::pair{&restartDelay, 1}, std::pair{&resultsState, 6}}) {
    championshipRetries = 3, restartDelay = 0, resultsState = 0;
    *set.first = set.second;
    DrawPauseMenu();
    EXPECT_EQ(firstInk(31, 24), 70);
    EXPECT_EQ(firstInk(31, 21), -1);
  }
  championshipRetries = 3, restartDelay = 0, resultsState = 0;
  netSession.role = NET_ROLE_CLIENT;
  DrawPauseMenu();
  EXPECT_EQ(firstInk(31, 24), 70);
}

TEST_F(PauseMenu, CdValueByChoiceAndLanguage) {
  raceSetup.cdTrack = 4;
  cdTrackPlaying = 4;
  DrawPauseMenu();
  // A number is centred in the width of "00".
  const int cd = width("CD TRACK", 1);
  const int w00 = width("00", 3), w4 = width("4", 3);
  EXPECT_EQ(firstInk(69, 23), cd + 100 + w00 / 2 - w4 / 2);
  // French keeps the blank of "PISTE CD ": the value sits one glyph further on.
  raceSetup.language = 5;
  raceSetup.cdTrack = -1;
  DrawPauseMenu();
  EXPECT_EQ(firstInk(69, 23), width("PISTE CD ", 1) + 100 + width("ALEATOIRE", 3) / 2 - width("ALEATOIRE", 3) / 2);
  EXPECT_GT(width("PISTE CD ", 1), width("PISTE CD", 1));
}

TEST_F(PauseMenu, ConfirmBoxCentresItsQuestionByLanguage) {
  struct Case { int lang, kind; const char* question; };
  const Case kCases[] = {{0, 1, "QUIT? (Y/N)"}, {0, 2, "RESTART? (Y/N)"}, {5, 1, "QUITTER? (O/N)"},
                         {3, 2, "iREINICIAR? (S/N)"}, {1, 1, "BEENDEN? (J/N)"}};
  for (const Case& c : kCases) {
    raceSetup.language = c.lang;
    confirmKind = c.kind;
    DrawConfirmBox();
    const int w = width(c.question, 1);
    EXPECT_EQ(firstInk(12, 21), 160 - w / 2) << c.question;
    EXPECT_EQ(firstInk(40, 21), -1);
  }
  // No question open: nothing is drawn.
  std::fill(work.begin(), work.end(), 0);
  confirmKind = 0;
  DrawConfirmBox();
  EXPECT_EQ(firstInk(12, 21), -1);
}

}  // namespace
