// The menus' shell tick by tick: a frame's ticks, joystick edges and the car pages' exclusivity,
// the intro's clip advance, early end, held frames and music, the closing fades' commit and record,
// the CD music rules, the effect volume, and the page update's key-map, limit and greying steps and
// the carousel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "datakit/cdp.h"
#include "datakit/col.h"
#include "engine/cdaudio/cdaudio.h"
#include "engine/gfx2d/font.h"
#include "engine/input/joystick.h"
#include "engine/input/keyboard.h"
#include "engine/net/net.h"
#include "game/frontend/fe_shell.h"
#include "game/frontend/fe_state.h"
#include "game/frontend/media.h"
#include "game/frontend/page_draw.h"
#include "game/frontend/page_input.h"
#include "game/frontend/page_step.h"
#include "game/frontend/pages.h"
#include "game/frontend/settings.h"
#include "game/net/net_protocol.h"
#include "game/sim/trace.h"
#include "game/state/game_state.h"
#include "game/state/race_setup.h"
#include "game/state/race_state.h"
#include "platform/crt/crt.h"
#include "platform/host/files.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"
#include "tests/support/cdfixture.h"
#include "tests/support/guards.h"
#include "tests/support/tempdir.h"

namespace {

struct Shell : ::testing::Test {
  qxtest::TempDir dir;
  qxtest::Restore<const uint8_t*> keepColours{gfx2dColourTable};  // the pages' drawing sets it
  MenuItem items[MENU_SLOT_COUNT][8] = {};
  MenuPage pages[MENU_SLOT_COUNT] = {};
  std::vector<uint8_t> pageBuffer = std::vector<uint8_t>(MENU_PICTURE_BYTES);
  std::vector<uint8_t> carSheet = std::vector<uint8_t>(124806), trackSheet = std::vector<uint8_t>(79695);
  uint8_t black[768] = {}, white[768], fadePal[768] = {}, menuPal[768] = {};
  void SetUp() override {
    frontEndState = FrontEndState{};
    raceState = RaceState{};
    fsSetRoot(dir.path());
    for (int s = 0; s < MENU_SLOT_COUNT; ++s) {
      pages[s].itemCount = 8;
      pages[s].items = items[s];
      for (auto& it : items[s]) it.selectable = 1, it.max = 3;
      MenuPageTable[s] = &pages[s];
    }
    std::memset(white, 255, sizeof white);
    MenuPageBuffer = pageBuffer.data();
    CarPictureSheet = carSheet.data();
    TrackPictureSheet = trackSheet.data();
    BlackPalette = black, WhitePalette = white, FadePalette = fadePal, MenuPalette = menuPal;
    frontEndSetup = RaceSetupRecord{};
    ResetSettings();
    netSession.role = NET_ROLE_LOCAL;
    for (auto& k : keyPressed) k = 0;
    joyState[0] = joyState[1] = JoyState{};
    menuState = MenuState{};
    menuTickDelta = 1.0;
    RebuildMenuCars();
  }
  void TearDown() override {
    for (auto& p : MenuPageTable) p = nullptr;
    menuState = MenuState{};
    frontEndState = FrontEndState{};
    raceState = RaceState{};
    fsSetRoot(".");
  }
  void show(int32_t slot) { menuState.page = &pages[slot]; }
};

TEST_F(Shell, AJoystickMarksEachKeyOnceAPress) {
  show(SLOT_MAIN);
  joyState[0].present = joyState[0].enabled = 1;
  joyState[0].buttons[0] = 1;
  MenuJoystickKeys();
  EXPECT_EQ(keyPressed[0x1C], 1);
  keyPressed[0x1C] = 0;
  MenuJoystickKeys();
  EXPECT_EQ(keyPressed[0x1C], 0) << "held";
  joyState[0].buttons[0] = 0;
  MenuJoystickKeys();
  joyState[0].buttons[0] = 1;
  MenuJoystickKeys();
  EXPECT_EQ(keyPressed[0x1C], 1);
  struct Case { int16_t x, y; uint8_t key; bool marked; };
  for (const Case& c : {Case{25, 0, 0xCD, false}, Case{26, 0, 0xCD, true}, Case{100, 0, 0xCD, false},
                        Case{0, 0, 0xCB, false}, Case{-26, 0, 0xCB, true}, Case{0, -30, 0xC8, true},
                        Case{0, 30, 0xD0, false}, Case{0, 0, 0xD0, false}, Case{0, 30, 0xD0, true}}) {
    for (auto& k : keyPressed) k = 0;
    joyState[0].x = c.x;
    joyState[0].y = c.y;
    MenuJoystickKeys();
    EXPECT_EQ(keyPressed[c.key] != 0, c.marked) << c.x << "," << c.y;
  }
}

TEST_F(Shell, EachCarPageListensToItsPlayersJoystickOnly) {
  for (int j = 0; j < 2; ++j) joyState[j].present = joyState[j].enabled = 1;
  show(SLOT_CAR_1);
  joyState[1].buttons[1] = 1;
  MenuJoystickKeys();
  EXPECT_EQ(keyPressed[0x01], 0);
  joyState[0].buttons[1] = 1;
  MenuJoystickKeys();
  EXPECT_EQ(keyPressed[0x01], 1);
  for (auto& k : keyPressed) k = 0;
  joyState[0].buttons[1] = joyState[1].buttons[1] = 0;
  MenuJoystickKeys();
  show(SLOT_CAR_2);
  joyState[0].buttons[1] = 1;
  MenuJoystickKeys();
  EXPECT_EQ(keyPressed[0x01], 0);
  joyState[1].enabled = 0;
  joyState[1].buttons[1] = 1;
  MenuJoystickKeys();
  EXPECT_EQ(keyPressed[0x01], 0) << "a disabled joystick";
}

TEST_F(Shell, TheIntroStepsThroughItsClipsAndEndsEarlyAfterTheSixth) {
  show(SLOT_MAIN);
  const std::vector<std::vector<uint8_t>> pictures(2, std::vector<uint8_t>(64000, 7));
  std::vector<uint8_t> clip = datakit::encodeCdp(datakit::demoPalette(), pictures);
  clipData[0] = clipData[1] = clip.data();
  clipBytes[0] = clipBytes[1] = clip.size();
  clipPlayer.clip = clip.data();
  clipPlayer.clipBytes = clip.size();
  clipPlayer.picture = MenuPageBuffer;
  clipPlayer.pictureBytes = 64000;
  ASSERT_EQ(CdpOpen(&clipPlayer), 1);
  introTime = 28.8;
  int held = 0;
  for (int t = 0; t < 12 && clipIndex == 0; ++t) {
    MenuRunTick();
    held += holdFrame;
    holdFrame = 0;
  }
  EXPECT_EQ(clipIndex, 1) << "two frames, then the end of the clip";
  EXPECT_GT(held, 0);
  EXPECT_EQ(clipPlayer.open, 1);
  clipIndex = 5;
  clipPlayer.open = 1;
  clipPlayer.frameNumber = 0;
  for (int t = 0; t < 12 && introTime < 1278.0; ++t) MenuRunTick();
  EXPECT_EQ(introTime, 1278.0) << "after the sixth clip the intro jumps on";
  for (auto& c : clipData) c = nullptr;
}

TEST_F(Shell, AFrameRunsItsWholeTicksAndThenTheRest) {
  // The carousel timer counts 27 per tick and the opening wipe gathers the tick lengths.
  show(SLOT_CAR_1);
  struct Case { double frameTicks; int ticks; double lastTick; };
  for (const Case& c : {Case{2.5, 3, 0.5}, Case{3.0, 4, 0.0}, Case{0.01, 1, 0.01}, Case{10.8, 11, 0.8}}) {
    carTurnTimer = 1;
    pageWipeTime = 0.01;
    EXPECT_FALSE(MenuRunTicks(c.frameTicks));
    EXPECT_EQ(carTurnTimer, 1 + 27 * c.ticks) << c.frameTicks;
    EXPECT_NEAR(menuTickDelta, c.lastTick, 1e-9) << c.frameTicks;
    EXPECT_NEAR(pageWipeTime, 0.01 + c.frameTicks, 1e-9) << c.frameTicks;
  }
  carTurnTimer = 0;
  // A closing fade that ends stops the frame at that tick.
  quitFadeTime = 27.5;
  pageWipeTime = 0.01;
  EXPECT_TRUE(MenuRunTicks(5.0));
  EXPECT_NEAR(pageWipeTime, 2.01, 1e-9) << "two ticks ran";
}

TEST_F(Shell, OnlyAFrameWithoutANewClipFrameIsHeld) {
  show(SLOT_MAIN);
  const std::vector<std::vector<uint8_t>> pictures(40, std::vector<uint8_t>(64000, 7));
  std::vector<uint8_t> clip = datakit::encodeCdp(datakit::demoPalette(), pictures);
  clipData[0] = clip.data();
  clipBytes[0] = clip.size();
  clipPlayer.clip = clip.data();
  clipPlayer.clipBytes = clip.size();
  clipPlayer.picture = MenuPageBuffer;
  clipPlayer.pictureBytes = 64000;
  ASSERT_EQ(CdpOpen(&clipPlayer), 1);
  // 1.2 ticks a frame (30 frames a second): two ticks each, at most one of them decodes.
  introTime = 29.0;
  int shown = 0, held = 0;
  for (int f = 0; f < 20; ++f) {
    const int32_t before = clipPlayer.frameNumber;
    MenuRunTicks(1.2);
    const bool decoded = clipPlayer.frameNumber != before;
    EXPECT_EQ(holdFrame, decoded ? 0 : 1) << f;
    shown += decoded;
    held += holdFrame;
    holdFrame = 0;
  }
  EXPECT_EQ(shown, 10) << "one clip frame in 347/145 ticks";
  EXPECT_EQ(held, 10);
  // 0.6 ticks a frame: one tick each; the frames between clip frames hold.
  shown = held = 0;
  for (int f = 0; f < 20; ++f) {
    const int32_t before = clipPlayer.frameNumber;
    MenuRunTicks(0.6);
    const bool decoded = clipPlayer.frameNumber != before;
    EXPECT_EQ(holdFrame, decoded ? 0 : 1) << f;
    shown += decoded;
    held += holdFrame;
    holdFrame = 0;
  }
  EXPECT_EQ(shown + held, 20);
  EXPECT_EQ(shown, 5);
  clipData[0] = nullptr;
}

TEST_F(Shell, TheIntroFadesBlendTowardTheirPalettes) {
  for (int i = 0; i < 768; ++i) menuPal[i] = static_cast<uint8_t>(i % 200);
  std::vector<uint8_t> clipPal(768);
  for (int i = 0; i < 768; ++i) clipPal[size_t(i)] = static_cast<uint8_t>(i % 97);
  clipPlayer.palette = clipPal.data();
  introMusicPending = 0;
  // Level (t - t0) x 270 / 28.8, each byte a + (b - a) x L / 256, b itself from 256 on.
  auto expected = [](const uint8_t* a, const uint8_t* b, double t, double t0, int i) {
    const int L = static_cast<int>((t - t0) * 270.0 / 28.8);
    return L >= 256 ? b[i] : static_cast<uint8_t>(a[i] + (b[i] - a[i]) * L / 256);
  };
  struct Case { double t; const uint8_t* a; const uint8_t* b; double t0; };
  for (const Case& c : {Case{14.4, black, white, 0.0}, Case{40.0, white, clipPal.data(), 28.8},
                        Case{56.0, white, clipPal.data(), 28.8}, Case{1260.0, clipPal.data(), white, 1249.2},
                        Case{1320.0, white, menuPal, 1306.8}, Case{1335.0, white, menuPal, 1306.8}}) {
    introTime = c.t;
    std::memset(fadePal, 0xEE, sizeof fadePal);
    MenuIntroPalette();
    int wrong = 0;
    for (int i = 0; i < 768; ++i) wrong += fadePal[i] != expected(c.a, c.b, c.t, c.t0, i);
    EXPECT_EQ(wrong, 0) << c.t;
  }
  // Between the fades the clips show in their own palettes: no fade step.
  introTime = 600.0;
  std::memset(fadePal, 0xEE, sizeof fadePal);
  MenuIntroPalette();
  EXPECT_EQ(fadePal[0], 0xEE);
  clipPlayer.palette = nullptr;
}

TEST_F(Shell, TheIntroMusicStartsOnceAndTheIntroEndsIntoTheCredits) {
  introMusicPending = 1;
  introTime = 30.0;
  MenuIntroPalette();
  EXPECT_EQ(introMusicPending, 0);
  introTime = 1335.0;
  menuTickDelta = 1.0;
  show(SLOT_MAIN);
  MenuRunTick();
  EXPECT_EQ(introTime, 0.0);
  EXPECT_DOUBLE_EQ(attractTime, 1079.9 + 1.0);
  // A key before 1278 skips there; the music still starts from the pending flag.
  introTime = 100.0;
  attractTime = 0.0;
  EXPECT_EQ(MenuPageInput(0x1C, 6), MENU_FILTER_CONSUMED);
  EXPECT_EQ(introTime, 1278.0);
}

TEST_F(Shell, TheCreditsRedrawAtEachStepAndWaitOnTheTitle) {
  show(SLOT_MAIN);
  attractTime = 1079.5;
  redrawPage = 0;
  MenuRunTick();
  EXPECT_EQ(redrawPage, 1);
  show(SLOT_TITLE);
  const double t = attractTime;
  MenuRunTick();
  EXPECT_EQ(attractTime, t);
  show(SLOT_MAIN);
  attractTime = 3779.5;
  MenuRunTick();
  EXPECT_DOUBLE_EQ(attractTime, 1080.0);
}

TEST_F(Shell, BothFadesCommitWriteTheRecordAndGiveTheirResult) {
  show(SLOT_MAIN);
  pages[SLOT_GAME_MODE].currentItem = 2;
  quitFadeTime = 28.0;
  EXPECT_TRUE(MenuRunTick());
  EXPECT_EQ(feResult, 3);
  EXPECT_TRUE(dir.exists("skd_win.mvl"));
  RaceSetupRecord back{};
  const std::string bytes = dir.read("skd_win.mvl");
  ASSERT_TRUE(raceSetupParse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), back));
  EXPECT_EQ(back.gameMode, 2);
  EXPECT_EQ(back.carCount, 1);

  quitFadeTime = 0.0;
  feDone = 0;
  playIntro = 1;
  raceFadeTime = 28.5;
  EXPECT_TRUE(MenuRunTick());
  EXPECT_EQ(feResult, 2);
  EXPECT_EQ(playIntro, 0);

  // A host's record is written as the lobby left it, and its set-up ends in the same tick.
  feDone = 0;
  raceFadeTime = 28.5;
  netSession.role = NET_ROLE_HOST;
  netSession.phase = NET_PHASE_SETUP;
  // A single race: the host's set-up keeps the menus' cars (in a time trial it counts the players).
  frontEndSetup.gameMode = 1;
  frontEndSetup.carCount = 4;
  EXPECT_TRUE(MenuRunTick());
  EXPECT_EQ(netSession.phase, NET_PHASE_WAITING);
  EXPECT_EQ(frontEndSetup.carCount, 4) << "no second commit";
}

TEST_F(Shell, AnEffectVolumeOfZeroSilencesTheMenus) {
  RaceSetupRecord& r = frontEndSetup;
  lastCdMusic = r.cdMusic = 0;
  soundAvailable = soundOn = 1;
  lastMasterVolume = 65535;
  r.sfxVolume = 0;
  MenuMediaSettings();
  EXPECT_EQ(soundOn, 0);
  EXPECT_EQ(PlayMenuSound(0, 0, 50000, 22000), 0xFFFFFFFFu);
  r.sfxVolume = 7;
  MenuMediaSettings();
  EXPECT_EQ(soundOn, 1);
  EXPECT_EQ(lastMasterVolume, 7 * 6553);
  soundAvailable = 0;
  r.sfxVolume = 3;
  soundOn = 0;
  MenuMediaSettings();
  EXPECT_EQ(soundOn, 0) << "no sound started";
}

// A disc of nine ten-second tracks in a folder of its own; the device stays where the clock leaves it.
struct CdShell : Shell {
  qxtest::TempDir disc;
  void SetUp() override {
    Shell::SetUp();
    win32Configure(Win32Config{});
    mciStandInReset();
    cdState = CdState{};
    cdToc = CdToc{};
    for (int t = 1; t <= 9; ++t) ASSERT_TRUE(qxtest::writeCdTrack(disc.path(), t, 750));
    mciStandInSetDiscFolder(disc.path());
    ASSERT_EQ(cdOpen(), 1);
    frontEndSetup.cdMusic = 4;
    lastMasterVolume = frontEndSetup.sfxVolume * 6553;
    show(SLOT_MAIN);
  }
  void TearDown() override {
    cdClose();
    mciStandInReset();
    Shell::TearDown();
  }
  static uint32_t playing() {
    if (!cdIsPlaying()) return 0;
    cdStatus();
    return cdState.currentTrack;
  }
};

TEST_F(CdShell, TheStoredTrackPlaysAtOnceAndFollowsAChange) {
  struct Case { int32_t setting; uint32_t track; };
  for (const Case& c : {Case{0, 7}, Case{3, 3}, Case{9, 9}}) {
    frontEndSetup.cdTrack = c.setting;
    MenuMediaSettings();
    EXPECT_EQ(playing(), c.track) << c.setting;
  }
  EXPECT_FALSE(mciStandInMuted()) << "music 4 of 10 keeps the CD audio on";
  // The shared generator picks for -1: 1 + r x count / 32768.
  crtSrand(1234);
  const uint32_t expected = 1 + static_cast<uint32_t>(static_cast<int64_t>(crtRand()) * 9 / 32768);
  crtSrand(1234);
  frontEndSetup.cdTrack = -1;
  MenuMediaSettings();
  EXPECT_EQ(playing(), expected);
  // Neither the title page nor a running intro changes the track.
  show(SLOT_TITLE);
  frontEndSetup.cdTrack = 2;
  MenuMediaSettings();
  EXPECT_EQ(playing(), expected);
  show(SLOT_MAIN);
  introTime = 500.0;
  MenuMediaSettings();
  EXPECT_EQ(playing(), expected);
  introTime = 1290.0;
  MenuMediaSettings();
  EXPECT_EQ(playing(), 2u) << "after the clips the music may change";
  introTime = 0.0;
  // CD music 0 switches the CD audio off and plays nothing new.
  frontEndSetup.cdMusic = 0;
  frontEndSetup.cdTrack = 5;
  MenuMediaSettings();
  EXPECT_TRUE(mciStandInMuted());
  EXPECT_EQ(playing(), 2u);
}

TEST_F(CdShell, AStoppedDiscRestartsWithinTwoSeconds) {
  frontEndSetup.cdTrack = 4;
  MenuMediaSettings();
  ASSERT_EQ(playing(), 4u);
  cdStop();
  menuTickDelta = 1.0;
  for (int t = 0; t < 74; ++t) MenuRunTick();  // 1998 ms
  EXPECT_EQ(playing(), 0u);
  MenuRunTick();  // 2025 ms
  EXPECT_EQ(playing(), 4u);
  EXPECT_EQ(cdCheckTimer, 0);
  // Not on the title page, and not while the intro's clips run.
  cdStop();
  show(SLOT_TITLE);
  for (int t = 0; t < 80; ++t) MenuRunTick();
  EXPECT_EQ(playing(), 0u);
}

TEST_F(CdShell, WithoutADiscNothingPlaysAndTheChecksGoOn) {
  cdClose();
  mciStandInSetDiscFolder(disc.path() + "/none");
  ASSERT_EQ(cdOpen(), 1);
  mciClearLog();
  frontEndSetup.cdTrack = 3;
  MenuMediaSettings();
  EXPECT_EQ(cdState.mediaPresent, 0u);
  menuTickDelta = 1.0;
  for (int t = 0; t < 160; ++t) MenuRunTick();
  for (const MciRecord& r : mciLog()) EXPECT_EQ(r.command.rfind("play", 0), std::string::npos) << r.command;
  int modeQueries = 0;
  for (const MciRecord& r : mciLog()) modeQueries += r.command == "status cdaudio mode";
  EXPECT_EQ(modeQueries, 2) << "a check every 2000 ms";
}

TEST_F(Shell, CarAndTrackTimersSwapAtTheirPoints) {
  show(SLOT_CAR_1);
  carTurnTimer = 1;
  carPictureSwap = 0;
  int swaps = 0;
  for (int t = 0; t < 20 && carTurnTimer; ++t) {
    MenuRunTick();
    swaps += carPictureSwap;
    carPictureSwap = 0;
  }
  EXPECT_EQ(swaps, 1);
  EXPECT_EQ(carTurnTimer, 0);
  show(SLOT_TRACK);
  trackTurnTimer = 1;
  swaps = 0;
  for (int t = 0; t < 20 && trackTurnTimer; ++t) {
    MenuRunTick();
    swaps += trackPictureSwap;
    trackPictureSwap = 0;
  }
  EXPECT_EQ(swaps, 1);
  trackTurnTimer = 50;
  show(SLOT_MAIN);
  MenuRunTick();
  EXPECT_EQ(trackTurnTimer, 0) << "another page";
}

// A frame of the lobby in the order its picture needs: the role taken from the dialog's outcome
// before the first frame commits the choices; a client whose host is gone leaves the session with
// the notice traced, shows it for 80 ticks and then goes back; a machine whose session ended goes
// back at once; the race starts once the exchange is done, only once; another page is a local game.
TEST_F(Shell, TheLobbyStepChangesWhatItsFrameChangesInOrder) {
  RaceSetupRecord& r = frontEndSetup;
  show(SLOT_LOBBY);
  redrawPage = 0;
  qxtest::Restore keepMode(netMode, uint32_t(NET_MODE_CLIENT));
  qxtest::Restore keepProtocol(netProtocol, NetProtocolState{});
  netProtocol.hostLostRaised = 1;  // the exchange then does nothing: the host is gone
  ASSERT_EQ(RaceTraceOpen(dir.file("trace.txt").c_str()), 1);
  MenuPageUpdate();
  EXPECT_EQ(lobbyFrames, 1);
  EXPECT_EQ(r.netRole, NET_ROLE_CLIENT);
  EXPECT_EQ(r.gridKind[0], 2) << "committed as the client the dialog made this machine";
  EXPECT_EQ(netMode, NET_MODE_NONE) << "the session is left";
  EXPECT_EQ(netSession.phase, NET_PHASE_SETUP);
  EXPECT_DOUBLE_EQ(lobbyLostTicks, 0.01);
  EXPECT_EQ(RaceTraceClose(), 0);
  EXPECT_EQ(dir.read("trace.txt").rfind("notice 100 0 ", 0), 0u) << dir.read("trace.txt");
  menuFrameTicks = 30.0;
  for (int f = 0; f < 2; ++f) {
    MenuPageUpdate();
    EXPECT_EQ(networkBackOut, 0) << f;
  }
  MenuPageUpdate();
  EXPECT_EQ(networkBackOut, 1) << "after 80 ticks";
  EXPECT_EQ(keyPressed[0x01], 0) << "the notice's frames mark no key";
  networkBackOut = 0;

  // Turned away: no session and no notice to show.
  show(SLOT_MAIN);
  MenuPageUpdate();
  EXPECT_EQ(lobbyFrames, 0);
  EXPECT_EQ(netSession.role, NET_ROLE_LOCAL);
  show(SLOT_LOBBY);
  MenuPageUpdate();
  EXPECT_EQ(lobbyLostTicks, 0.0) << "a new visit";
  EXPECT_EQ(keyPressed[0x01], 1);
  keyPressed[0x01] = 0;

  // The exchange is done: the race fade starts once.
  netMode = NET_MODE_HOST;
  netProtocol.hostLostRaised = 0;
  netSession.phase = NET_PHASE_WAITING;
  MenuPageUpdate();
  EXPECT_EQ(netSession.role, NET_ROLE_HOST);
  EXPECT_DOUBLE_EQ(raceFadeTime, 0.01);
  raceFadeTime = 0.5;
  MenuPageUpdate();
  EXPECT_DOUBLE_EQ(raceFadeTime, 0.5) << "a fade that runs is not started again";
}

// The best times and the lobby print with fonts that may have no slot (a font number of -1, as
// here): their alignment must not be written outside the slots, which the sanitized build
// stops at.
TEST_F(Shell, PagesDrawnWithoutTheirFontsWriteNoFontSlot) {
  RaceSetupRecord& r = frontEndSetup;
  for (auto& f : GameFonts) f = -1;
  DrawBestTimes();
  r.carCount = 2;
  r.gridKind[0] = 0;
  r.gridKind[1] = 2;
  lobbyFrames = 1;
  DrawLobby();
  for (int f = 0; f < FONT_SLOTS; ++f) EXPECT_EQ(fontSlots[f].alignment, 0u) << f;
}

TEST_F(Shell, ThePageUpdateKeepsKeysLimitsAndGreying) {
  RaceSetupRecord& r = frontEndSetup;
  show(SLOT_CAR_2);
  redrawPage = 0;
  r.gridName[1][0] = 0;
  r.keys[1][0] = 0x2C;
  menuState.editMode = 0;
  MenuPageUpdate();
  EXPECT_EQ(MenuKeyMap[0x0E], -6);
  EXPECT_EQ(MenuKeyMap[0x2C], -3);
  EXPECT_STREQ(r.gridName[1], " ");
  EXPECT_EQ(pages[SLOT_CONFIRM_QUIT].currentItem, 1);
  menuState.editMode = 1;
  show(SLOT_MAIN);
  MenuPageUpdate();
  EXPECT_EQ(MenuKeyMap[0x0E], 0) << "Backspace edits";
  EXPECT_EQ(MenuKeyMap[0x2C], MenuKeyMapPristine[0x2C]);
  menuState.editMode = 0;
  // Track greying follows the highest difficulty.
  for (int D : {0, 1, 2}) {
    items[SLOT_GAME_OPTIONS][0].max = D;
    trackPictureSwap = 1;
    MenuPageUpdate();
    EXPECT_EQ(items[SLOT_TRACK][5].selectable, D >= 1 ? 1 : 0) << D;
    EXPECT_EQ(items[SLOT_TRACK][6].selectable, D >= 2 ? 1 : 0) << D;
  }
  // A disc of three tracks limits CD TRACK; a stored track beyond it gets the marked Right.
  cdToc.trackCount = 3;
  r.cdTrack = 5;
  keyPressed[0xCD] = 0;
  MenuPageUpdate();
  EXPECT_EQ(items[SLOT_SOUND][2].max, 3);
  EXPECT_EQ(keyPressed[0xCD], 1);
  keyPressed[0xCD] = 0;
  r.cdTrack = 3;
  MenuPageUpdate();
  EXPECT_EQ(keyPressed[0xCD], 0) << "in range";
  cdToc.trackCount = 40;
  MenuPageUpdate();
  EXPECT_EQ(items[SLOT_SOUND][2].max, 25);
  cdToc.trackCount = 0;
  // Joysticks follow CONTROLS.
  r.controls[0] = 0;
  r.controls[1] = 3;
  MenuPageUpdate();
  EXPECT_EQ(joyState[0].enabled, 0u);
  EXPECT_EQ(joyState[1].enabled, 1u);
}

TEST_F(Shell, TheCarouselWrapsThroughThreeCars) {
  SelectableCarCount = 3;
  SelectableCars[0] = 4, SelectableCars[1] = 7, SelectableCars[2] = 9;
  frontEndSetup.carChoice[0] = 0;
  menuFrameTicks = 1.0;
  carTurnTimer = 0;
  CarouselDraw d[4];
  ASSERT_EQ(MenuCarouselDraws(SLOT_CAR_1, d), 3);
  EXPECT_EQ(d[0].model, 9);
  EXPECT_EQ(d[1].model, 7);
  EXPECT_EQ(d[2].model, 4);
  EXPECT_EQ(d[2].x, 318);
  carTurnTimer = 200;
  carTurnDirection = 1;
  ASSERT_EQ(MenuCarouselDraws(SLOT_CAR_1, d), 4);
  EXPECT_EQ(d[0].model, 7);
  EXPECT_EQ(d[2].model, 7) << "L(-2) wraps onto the same car as L(+1)";
  EXPECT_EQ(d[3].model, 9);
  carTurnTimer = 0;
  RebuildMenuCars();
}

}  // namespace
