/*
 * Fills made-up pictures with pixels computed from picture, column and row, has the panel code cut
 * sprites out of them, and reads the sprites back to see where they were cut. SetUp resets the
 * game state, builds the pictures and notes how many sprite records are free. The tests then go
 * through layout() for the first cut or relayout() for a change of view size, and both return the
 * log text printed meanwhile. expectCut() compares a sprite with the pixel formula, and the free
 * record count shows whether records were lost or given back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/gfx2d/sprite.h"
#include "game/program/game.h"
#include "game/program/race_loader.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/view/panel_layout.h"
#include "tests/support/log_guard.h"

namespace {

// Every picture pixel tells where it came from: picture, column, row.
uint8_t pixelOf(int picture, int x, int y) { return uint8_t((picture * 31 + x * 7 + y * 13) % 251 + 1); }

// Size in pixels; a pixel is one byte, so pitch times rows is also the length of the picture data.
struct PictureSize {
  int pitch, rows;
};
// LoadPanelPictures' order; then n_Sysgfx (8) and n_Sysg_2 (9).
constexpr PictureSize kPictures[10] = {{123, 118}, {227, 271}, {256, 231}, {256, 300}, {56, 56},
                                       {112, 112}, {256, 224}, {207, 426}, {256, 412}, {242, 172}};
// These two index kPictures only: the system pictures have their own pointers and no entry in
// panelPictures.
constexpr int kSysgfx = 8, kSysg2 = 9;

// The pixels start PIC_HEADER_BYTES into the block; memCalloc leaves the header in front of them
// zero.
uint8_t* picture(MemGroupId group, int index) {
  const PictureSize& s = kPictures[index];
  auto* p = static_cast<uint8_t*>(memCalloc(group, PIC_HEADER_BYTES + uint32_t(s.pitch * s.rows)));
  for (int y = 0; y < s.rows; ++y)
    for (int x = 0; x < s.pitch; ++x) p[PIC_HEADER_BYTES + y * s.pitch + x] = pixelOf(index, x, y);
  return p;
}

class Panel : public ::testing::Test {
 protected:
  // SetUp changes the log switches, so the guard is a member and lives as long as the test.
  qxtest::LogGuard keepLog;
  void SetUp() override {
    raceState = RaceState{};
    gameState = GameState{};
    levelFilesState = LevelFilesState{};
    memInit();
    imageStoreInit();
    gfxBuild2DTable();
    // Messages must go to the console, because layout() and relayout() read them from the captured
    // standard output.
    logEnabled = 1;
    logToConsole = 1;
    logToFile = 0;
    raceGroup = memCreateGroup("race");
    for (int i = 0; i < PANEL_PICTURES; ++i) {
      const PictureSize& s = kPictures[i];
      // The stored size counts the header too. A test can lower it to play a file cut short while
      // the block itself keeps its full length.
      panelPictures[i] = {picture(raceGroup, i), PIC_HEADER_BYTES + uint32_t(s.pitch * s.rows)};
    }
    SystemPicture = picture(MEM_DEFAULT_GROUP, kSysgfx);
    SystemPicture2 = picture(MEM_DEFAULT_GROUP, kSysg2);
    // Taken last, with no panel sprite made yet, so it is the level the pool must return to.
    freeBefore = spritePoolFree();
  }
  void TearDown() override {
    // The sprites go back before memFreeAll releases the pictures they were cut from.
    FreePanelSprites();
    levelFilesState = LevelFilesState{};
    gameState = GameState{};
    memFreeAll();
  }
  // An empty result means that no rectangle was refused and no sprite was lacking.
  std::string layout() {
    testing::internal::CaptureStdout();
    LayoutPanel();
    return testing::internal::GetCapturedStdout();
  }
  std::string relayout(int32_t view) {
    viewSize = view;
    testing::internal::CaptureStdout();
    // SelectViewLayout turns viewSize and raceSplitScreen into PanelSize, which has to be settled
    // before the sprites are cut again.
    SelectViewLayout();
    RelayoutPanel();
    return testing::internal::GetCapturedStdout();
  }
  // The sprite shows picture `index` cut at (x, y) with size w x h.
  static void expectCut(const SpriteRecord* s, int index, int x, int y, int w, int h, const char* what) {
    // A failed ASSERT leaves only this helper; the calling test goes on with its next check.
    ASSERT_NE(s, nullptr) << what;
    ImageRecord image{};
    imageDescriptor(&image, s->imageId);
    ASSERT_EQ(image.width, w) << what;
    ASSERT_EQ(image.height, h) << what;
    // Nine samples: first, middle and last row and column, so columns 0, 78 and 156 for a width of
    // 157. A cut one column off changes the value by 7, one row off by 13, modulo 251.
    for (int row : {0, h / 2, h - 1})
      for (int col : {0, w / 2, w - 1})
        ASSERT_EQ(image.pixels[row * image.pitch + col], pixelOf(index, x + col, y + row))
            << what << " at " << col << ", " << row;
  }
  int freeBefore = 0;
};

// Without split screen view 0 gives size 2 and the others size 1. Split screen gives size 1 up to
// view 2 and size 0 from view 3. Out of range, 7 acts like 3 and -2 like 0.
TEST_F(Panel, SizeFollowsViewSizeAndSplitScreen) {
  struct Case {
    int32_t view, split, size;
  };
  for (const Case& c : {Case{0, 0, 2}, Case{0, 1, 1}, Case{1, 0, 1}, Case{1, 1, 1}, Case{2, 0, 1},
                        Case{2, 1, 1}, Case{3, 0, 1}, Case{3, 1, 0}, Case{7, 1, 0}, Case{-2, 0, 2}}) {
    viewSize = c.view;
    raceSplitScreen = c.split;
    // Cleared in each pass, so the 7 expected below must come from this call of SelectViewLayout.
    HudStyle = 0;
    SelectViewLayout();
    EXPECT_EQ(PanelSize, c.size) << c.view << " " << c.split;
    EXPECT_EQ(HudStyle, 7);
    EXPECT_EQ(currentHudOffsets, HudOffsets[c.size]);
  }
  EXPECT_EQ(HudOffsets[2][5], -80);
  EXPECT_EQ(HudPositions[1][26], -176);
  EXPECT_EQ(PanelRects[0][33].y, 139);
}

TEST_F(Panel, HighPanelCutsEveryGroupFromItsPicture) {
  EXPECT_EQ(layout(), "");
  EXPECT_EQ(PanelSize, 2);
  EXPECT_EQ(currentPanelRects, PanelRects[2]);
  EXPECT_EQ(currentHudPositions, HudPositions[2]);
  EXPECT_EQ(spritePoolFree(), freeBefore - PANEL_SPRITE_COUNT);
  // Reads the groups as one flat array, which holds only while PanelSpriteGroups consists of
  // PANEL_SPRITE_COUNT sprite pointers and nothing else.
  const SpriteRecord* const* all = reinterpret_cast<const SpriteRecord* const*>(&PanelSprites);
  for (int i = 0; i < PANEL_SPRITE_COUNT; ++i) EXPECT_NE(all[i], nullptr) << i;
  const PanelSpriteGroups& g = PanelSprites;
  // Picture A is h_pan1, B h_pan2; the start lights come from n_pangfx at every size.
  expectCut(g.PanelTop[3], 2, 0, 72, 157, 130, "top 3");
  expectCut(g.PanelTop[4], 2, 0, 202, 29, 29, "top 4 (rectangle 26)");
  expectCut(g.PanelRow[5], 3, 0, 132, 45, 76, "row 5");
  expectCut(g.PanelTriple[0], 2, 161, 88, 45, 111, "triple 0");
  // The frames are stacked 33 rows apart, at y 139, 172, 205 and 238.
  for (int k = 0; k < 4; ++k) expectCut(g.PanelFrames[k], 1, 123, 139 + 33 * k, 104, 33, "frames");
  // Sign cell column 1, row 2 is sprite 9.
  expectCut(g.PanelSigns[9], 6, 56, 112, 56, 56, "sign 9");
  expectCut(g.SystemColumn[5], kSysgfx, 227, 200, 29, 24, "column 5");
  // Tile 6 is 4 x 1 + 2: column 2 at 2 x 51 = 102, row 1 at 44.
  expectCut(g.SystemTiles[6], kSysgfx, 102, 44, 51, 44, "tile 6");
  expectCut(g.PanelSmallTiles[7], 1, 131, 23, 24, 23, "small tile 7");
  // Tiny tiles: r steps across, j down; sprite 4 r + j.
  expectCut(g.PanelTinyTiles[6], 1, 9 + 12, 139 + 34, 12, 17, "tiny tile 6");
  expectCut(g.PanelBarHigh[0], 3, 225, 0, 7, 300, "bar high");
  expectCut(g.SystemDials[2], kSysg2, 89, 88, 89, 84, "dial 2");
  expectCut(g.TrophyRow2[2], 7, 138, 197, 69, 136, "trophy");
  // Origins are in 256ths of a pixel. A dial of 89 x 84 has its origin at the halves rounded down,
  // 44 and 42; a trophy 93 high has it at 46. The panel pieces keep theirs at the corner.
  EXPECT_EQ(g.SystemDials[0]->originX, 44 * 256);
  EXPECT_EQ(g.SystemDials[0]->originY, 42 * 256);
  EXPECT_EQ(g.TrophyRow3[1]->originY, 46 * 256);
  EXPECT_EQ(g.PanelTop[0]->originX, 0);
}

TEST_F(Panel, ViewSizeKeyKeepsHandlesAndReplacesImages) {
  layout();
  // A copy of the pointers, not of the sprites: the comparison below shows that the same records
  // got new images, so handles held elsewhere stay valid.
  const PanelSpriteGroups before = PanelSprites;
  EXPECT_EQ(relayout(1), "");
  EXPECT_EQ(PanelSize, 1);
  EXPECT_EQ(std::memcmp(&before, &PanelSprites, sizeof before), 0);
  EXPECT_EQ(spritePoolFree(), freeBefore - PANEL_SPRITE_COUNT);
  const PanelSpriteGroups& g = PanelSprites;
  expectCut(g.PanelTop[3], 1, 0, 36, 78, 64, "normal top 3");
  expectCut(g.PanelRow[5], 1, 110, 100, 22, 39, "normal row 5");
  expectCut(g.PanelSigns[15], 5, 84, 84, 28, 28, "normal sign 15");
  expectCut(g.PanelFrames[2], 1, 123, 205, 104, 33, "frames");
  // Split screen with the smallest view gives the small panel.
  raceSplitScreen = 1;
  EXPECT_EQ(relayout(3), "");
  EXPECT_EQ(PanelSize, 0);
  expectCut(g.PanelTop[0], 0, 0, 0, 55, 8, "small top 0");
  expectCut(g.PanelTriple[1], 0, 21, 79, 10, 10, "small triple 1");
  expectCut(g.PanelSigns[5], 4, 14, 14, 14, 14, "small sign 5");
  // The frames come from the same rectangle of picture 1 at size 0 as at size 1 and 2.
  expectCut(g.PanelFrames[0], 1, 123, 139, 104, 33, "frames");
  // The fixed groups are not cut again.
  expectCut(g.SystemTiles[0], kSysgfx, 0, 0, 51, 44, "tile 0");
}

TEST_F(Panel, FreeingGivesBackEveryRecordAndALaterLayoutStartsAfresh) {
  layout();
  layout();  // a restart lays out again without losing records
  EXPECT_EQ(spritePoolFree(), freeBefore - PANEL_SPRITE_COUNT);
  FreePanelSprites();
  EXPECT_EQ(spritePoolFree(), freeBefore);
  EXPECT_EQ(PanelSprites.PanelTop[0], nullptr);
  EXPECT_EQ(PanelSprites.TrophyRow3[2], nullptr);
  // Freeing again must change nothing, which works because the first call left the handles null.
  FreePanelSprites();
  EXPECT_EQ(spritePoolFree(), freeBefore);
}

TEST_F(Panel, RectangleOutsideItsPictureLeavesANullSpriteOrTheOldImage) {
  // pokal.pic ends before the last trophy row; n_Sysg_2 is missing.
  panelPictures[7].size = PIC_HEADER_BYTES + 207 * 400;
  // Row 3 of the trophies ends at 333 + 93 = 426, past the 400 rows left, while row 2 ends at 333
  // and fits. The missing picture costs the three dials.
  SystemPicture2 = nullptr;
  viewSize = 1;
  const std::string log = layout();
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(PanelSprites.TrophyRow3[k], nullptr);
    EXPECT_EQ(PanelSprites.SystemDials[k], nullptr);
    EXPECT_NE(PanelSprites.TrophyRow2[k], nullptr);
  }
  EXPECT_NE(log.find("Panel sprite TrophyRow3 0: (0, 333, 61 x 93) is outside pokal.pic"), std::string::npos) << log;
  EXPECT_NE(log.find("Panel sprite SystemDials 2"), std::string::npos) << log;
  // Three trophies and three dials were not made, so six records stay in the pool.
  EXPECT_EQ(spritePoolFree(), freeBefore - PANEL_SPRITE_COUNT + 6);
  // A high panel whose picture B is cut short keeps the gear frames' normal images.
  panelPictures[3].size = PIC_HEADER_BYTES + 256 * 150;
  // With 150 rows left, row 5 would end at 132 + 76 = 208 and is refused; row 0 ends at 56 + 76 =
  // 132 and is cut.
  const std::string relog = relayout(0);
  EXPECT_NE(relog.find("Panel sprite PanelRow 5: (0, 132, 45 x 76) is outside h_pan2.pic"), std::string::npos)
      << relog;
  expectCut(PanelSprites.PanelRow[5], 1, 110, 100, 22, 39, "kept row 5");
  expectCut(PanelSprites.PanelRow[0], 3, 0, 56, 45, 76, "row 0 still fits");
  expectCut(PanelSprites.PanelTop[3], 2, 0, 72, 157, 130, "high top 3");
}

TEST_F(Panel, EmptySpritePoolLeavesNullHandles) {
  // Holds the records taken to drain the pool, so that they can be given back at the end.
  std::vector<SpriteRecord*> taken;
  uint8_t px[4] = {1, 1, 1, 1};
  SpriteDesc d{};
  d.width = d.height = 2;
  d.pixels = px;
  d.pitch = 2;
  while (SpriteRecord* s = gfxSpriteCreate(&d, nullptr)) taken.push_back(s);
  const std::string log = layout();
  EXPECT_NE(log.find("Panel sprite PanelTop 0: no free sprite"), std::string::npos);
  EXPECT_EQ(PanelSprites.PanelSigns[3], nullptr);
  // The view-size key with nothing cut draws nothing and crashes nothing.
  relayout(1);
  // A null description with an existing sprite gives that record back; without this the count
  // below could not match freeBefore.
  for (SpriteRecord* s : taken) gfxSpriteCreate(nullptr, s);
  FreePanelSprites();
  EXPECT_EQ(spritePoolFree(), freeBefore);
}

}  // namespace
