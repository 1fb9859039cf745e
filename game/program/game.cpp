#include "game/program/game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/cdaudio/cdaudio.h"
#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/input/joystick.h"
#include "engine/input/keyboard.h"
#include "engine/net/net.h"
#include "engine/sound/sound.h"
#include "engine/world/world.h"
#include "game/frontend/frontend.h"
#include "game/net/net_protocol.h"
#include "game/program/race_controls.h"
#include "game/program/race_steps.h"
#include "game/program/shell.h"
#include "game/sim/drive.h"
#include "game/sim/effects.h"
#include "game/sim/ghost_play.h"
#include "game/sim/positions.h"
#include "game/sim/race_step.h"
#include "game/sim/restart.h"
#include "game/sim/trace.h"
#include "game/sim/weather.h"
#include "game/sim/world_tick.h"
#include "game/state/game_state.h"
#include "game/state/net_notice.h"
#include "game/state/race_state.h"
#include "game/state/utils.h"
#include "game/view/panels.h"
#include "game/view/race_end.h"
#include "game/view/race_view.h"
#include "platform/host/files.h"

GameFrameHooks gameFrameHooks;

int gameFrameLimit = 0;
int gameFramesRun = 0;

int32_t GameFlow = 0;
int32_t menusRunning = 0;
int32_t menusLeaving = 0;
int32_t loadPhase = 0;
int32_t raceRunning = 0;
int32_t raceLeaving = 0;
int32_t cdLastCheckSecond = 0;

namespace {

// 64 KB aligned inside a static buffer, as the 2D code indexes it by [s * 256 + d].
alignas(65536) uint8_t g_colourTable[65536];

const char* const kGameFontFiles[GAME_FONT_COUNT] = {
    "marvolin\\data\\red_dark.qft", "marvolin\\data\\red_lite.qft", "marvolin\\data\\bluedark.qft",
    "marvolin\\data\\bluelite.qft", "marvolin\\data\\red_grey.qft", "marvolin\\data\\bluegrey.qft",
    "fonts\\mini.qft",              "fonts\\small.qft"};

// Bytes the pictures must hold for the rectangles cut from them (sprites are cut by address).
constexpr uint32_t kSysgfxBytes = PIC_HEADER_BYTES + 256 * 412;
constexpr uint32_t kSysg2Bytes = PIC_HEADER_BYTES + 242 * 172;
constexpr uint32_t kSysColBytes = 8 + 768;

const char* const kWaitingTexts[6] = {"WAITING FOR OTHER PLAYERS",   "WARTE AUF WEITERE SPIELER",
                                      "IN ATTESA DI ALTRI GIOCATORI", "ESPERANDO A OTROS JUGADORES",
                                      "VbNTAR Pa ANDRA SPELARE",     "ATTENTE DES AUTRES JOUEURS"};
int messageLanguage() { return raceSetup.language >= 0 && raceSetup.language <= 5 ? raceSetup.language : 0; }
bool localGame() { return netSession.role == NET_ROLE_LOCAL; }
// Every car of the race: CarsInRace only counts the cars not yet eliminated.
int carsInRace() { return CarRecords && carCount > 0 ? (carCount < MAX_CARS ? carCount : MAX_CARS) : 0; }
const PlayerRecord* player(int i) { return PlayerRecords ? &PlayerRecords[i] : nullptr; }
int32_t playerKind(int i) { return player(i) ? player(i)->kind : 0; }

// Loads a start-up file of at least min bytes; a shorter one counts as missing.
uint8_t* loadAtLeast(const char* path, uint32_t min) {
  uint8_t* block = static_cast<uint8_t*>(fileLoad(path));
  if (block && memBlockSize(MEM_DEFAULT_GROUP, block) < min) {
    memFree(MEM_DEFAULT_GROUP, block);
    block = nullptr;
  }
  return block;
}

void raceFrame();

}  // namespace

int GameInit() {
  menusRunning = menusLeaving = loadPhase = raceRunning = raceLeaving = 0;
  GameFlow = 0;
  gameFramesRun = 0;
  cdLastCheckSecond = 0;
  GameStartup();
  CdRefreshAndEnterMenus();
  return 1;
}

int GameStartup() {
  if (FILE* f = fsOpen("levels\\japan\\japan.tex", "rb")) {
    std::fclose(f);
  } else {
    // The log is not open yet: the terminal and the window are the only places to say why.
    GameFailureExit(-1, "levels\\japan\\japan.tex not found in the data folder");
  }
  // Every colour drawn as itself, but 0: a glyph's or picture's colour 0 is transparent, so
  // that texts keep the panel under them.
  for (int k = 0; k < 256; ++k) std::memset(g_colourTable + k * 256, k, 256);
  for (int d = 0; d < 256; ++d) g_colourTable[d] = uint8_t(d);
  gameColourTable = g_colourTable;
  gfx2dColourTable = g_colourTable;
  gameMemGroup = memCreateGroup(nullptr);

  gfxScreenMode = ScreenMode{640, 480, 8, 1};
  if (!gfxSetMode()) {
    // Not a success: the video mode is the game's first need.
    GameFailureExit(1, "the 640 x 480 x 8 video mode cannot be set");
  }
  static const uint8_t black[768] = {};
  gfxSetPalette(black);
  screenWidth = SCREEN_BUFFER_WIDTH;
  screenHeight = SCREEN_BUFFER_HEIGHT;
  gfxSetScreen(overlayBuffer, screenWidth, screenWidth, screenHeight, 8);
  currentSpriteRects = SystemSpriteRects;

  logOpen();
  logToConsole = 0;
  logToFile = 1;
  logPrintf("Skidora version %.2f initiated\n", GAME_VERSION);

  LoadSystemGraphics();

  for (int i = 0; i < 5; ++i) {
    const SpriteRect& r = SystemSpriteRects[i];
    SpriteDesc desc{};
    desc.width = r.width;
    desc.height = r.height;
    desc.pixels = SystemPicture + PIC_HEADER_BYTES + r.y * 256 + r.x;
    desc.pitch = 256;
    SpriteRecord* s = gfxSpriteCreate(&desc, nullptr);
    if (i < 4) CornerSprites[i] = s;
    else SystemBigSprite = s;
  }
  panelInit();
  BuildLightConeMask();
  SetRaceVideoMode();
  std::memset(CheatFlags, 0, sizeof CheatFlags);
  joyInit();
  cdOpen();
  cdSetAudio(255);
  gfxSetPalette(SystemPalette + 8);
  return 1;
}

void LoadSystemGraphics() {
  if (!(SystemPicture = loadAtLeast("n_Sysgfx.pic", kSysgfxBytes))) {
    logPrintf("Error while loading N_SYSGFX.PIC\n");
    GameFatalExit(1);
  }
  if (!(SystemPicture2 = loadAtLeast("n_Sysg_2.pic", kSysg2Bytes))) {
    logPrintf("Error while loading N_SYSG_2.PIC\n");
    GameFatalExit(1);
  }
  if (!(SystemPalette = loadAtLeast("SYS.COL", kSysColBytes))) {
    logPrintf("Error while loading SYS.COL\n");
    GameFatalExit(1);
  }
  for (int i = 0; i < GAME_FONT_COUNT; ++i) GameFonts[i] = fontLoad(kGameFontFiles[i], 0);
  for (int i = 0; i < GAME_FONT_COUNT; ++i) {
    if (GameFonts[i] == -1) {
      logPrintf("Could not get a font handle (%d).\n", i);
      // The log's line gives the number only: what the player is told names the file.
      char text[160];
      std::snprintf(text, sizeof text, "could not get a font handle (%d): %s is missing or damaged", i,
                    kGameFontFiles[i]);
      GameFailureExit(-1, text);
    }
    fontSlots[GameFonts[i]].proportional = 1;
    fontSlots[GameFonts[i]].spacing = 1;
  }
}

void CdRefreshAndEnterMenus() {
  if (cdStatus()) cdReadToc();
  GameFlow = 1;
}

int SetRaceVideoMode() {
  gfxScreenMode = ScreenMode{640, 480, 8, 1};
  gfxSetMode();
  return 0;
}

int GameFrame() {
  ++gameFramesRun;
  // 1. Front-end entry.
  if (GameFlow == 1) {
    netClose();
    netMode = NET_MODE_NONE;
    if (!FrontEndEnter()) {
      // The menus cannot be had (their memory): the program ends, and its player is told why.
      GameSayFailure(logLastLine());
      AppState = 2;
      return 0;
    }
    GameFlow = 0;
    menusRunning = 1;
    menusLeaving = 0;
  }
  // 2. Front-end frame.
  static int32_t result = 0;
  if (menusRunning == 1) {
    result = FrontEndFrame();
    if (result > 1) {
      menusRunning = 0;
      menusLeaving = 1;
    }
  }
  // 3. Front-end exit.
  if (menusLeaving == 1 && FrontEndShutdown() != 0) {
    if (result == 2) {
      menusLeaving = 0;
      loadPhase = 1;
      championshipRetries = 3;
    } else if (result == 3) {
      AppState = 2;
      return 0;
    }
  }
  // 4. Load frames, one step per call.
  if (loadPhase == 3) {
    raceRestart = 0;
    gameFrameHooks.LoadStep3();
    questionOpen = 0;
    loadPhase = 0;
    raceRunning = 1;
    raceLeaving = 0;
    // A new race's clock starts again at 0: the replay check must too, or a later race would
    // stay silent until its time passed the last one's.
    cdLastCheckSecond = 0;
  } else if (loadPhase == 2) {
    gameFrameHooks.LoadStep2();
    loadPhase = 3;
    raceRunning = raceLeaving = 0;
  } else if (loadPhase == 1) {
    gameFrameHooks.LoadStep1();
    loadPhase = 2;
    raceRunning = raceLeaving = 0;
  }
  // 5. Race frame.
  if (raceRunning == 1) raceFrame();
  // 6. Leaving.
  if (raceLeaving == 1) {
    gameFrameHooks.LeaveRace();
    if (raceRestart == 1) {
      loadPhase = 1;
    } else {
      loadPhase = 0;
      GameFlow = 1;
    }
    raceRunning = raceLeaving = 0;
  }
  if (gameFrameLimit > 0 && gameFramesRun >= gameFrameLimit) GameQuitNow();
  return 0;
}

void GameQuitNow() {
  if (AppState == 2) return;
  if (menusRunning == 1) {
    FrontEndQuitNow();
    menusRunning = 0;
  } else if (raceRunning == 1) {
    // As the pause menu's quit: peers are told, the race is left, its record written. A run
    // whose results are up keeps its ghost with the best times they entered.
    raceRestart = 0;
    if (networkGame() && netSession.phase == NET_PHASE_RACING && CarRecords) {
      PostNetNotice(netSession.role == NET_ROLE_HOST ? NET_NOTICE_HOST_QUIT : NET_NOTICE_PLAYER_QUIT, 0);
      netSendCarStates(&netSession, CarRecords, BodyRecords);
    }
    if (RaceResultsDue()) RaceResultsOnQuit();
    gameFrameHooks.LeaveRace();
    raceRunning = raceLeaving = 0;
  }
  // A race still loading has changed nothing of the record the front end wrote.
  loadPhase = 0;
  AppState = 2;
}

namespace {

// The race clock, the start countdown (with the display following a split screen the race rules
// collapse) and the host's quit and restart timers.
void advanceRaceClock(double dt) {
  raceClockTicks += dt;
  frameTicks = dt;
  const int32_t wasCollapsed = splitCollapsed;
  gameFrameHooks.RaceStartCountdown();
  if (splitCollapsed && !wasCollapsed) SetRaceGraphicsMode();
  if (hostQuitTimer > 0) {
    hostQuitTimer = static_cast<int32_t>(std::trunc(hostQuitTimer + dt));
    if (hostQuitTimer > 30) {
      raceRestart = 0;
      raceEndRequest = 1;
    }
  }
  if (hostRestartTimer > 0) {
    hostRestartTimer = static_cast<int32_t>(std::trunc(hostRestartTimer + dt));
    if (hostRestartTimer > 30) {
      raceEndRequest = 1;
      raceRestart = 1;
    }
  }
}

// A network race: the notices shown, the cars' states stamped, sent and received, the cars out
// counted and the start taken from a peer's running car.
void exchangeCarStates(int cars) {
  if (netNotice != 0) RaceNetworkNotices();
  if (cars > 0) {
    CarRecords[0].netStamp = raceClockTicks;
    if (netSession.role == NET_ROLE_HOST)
      for (int i = 0; i < cars; ++i)
        if (playerKind(i) == 1) CarRecords[i].netStamp = raceClockTicks;
  }
  gameFrameHooks.netSendCarStates(&netSession, CarRecords, BodyRecords);
  // The race clock since the green (raceSeconds holds the countdown's in the green's frame);
  // none before it.
  netRaceClock = startCountdown > -1.0 ? -1.0 : (double(appClock) - clockOrigin) / 1000;
  gameFrameHooks.netReceiveCarStates(&netSession, CarRecords, BodyRecords);
  if (netNotice != 0) RaceNetworkNotices();
  outCarCount = 0;
  for (int i = 0; i < cars; ++i) {
    if (CarRecords[i].out == 1) ++outCarCount;
    if (CarRecords[i].state == CAR_EVENT_STARTED && networkStart == 0) networkStart = 1;
  }
  resultsOutHandled = 0;
}

// Per car the mean motion, then the race step and the trace's line.
void stepRace(int cars, double dt) {
  for (int i = 0; i < cars; ++i) gameFrameHooks.UpdateCarMeanMotion(i);
  gameFrameHooks.RaceStep(dt);
  RaceTraceFrame();
}

// Per car: the restart of a car fallen off the world, its objects placed (or a wreck's speed and
// name tag taken away), its chase camera, effects and sounds; the local players' rain zones and
// wrong-way counters.
void placeCars(int cars, double dt) {
  for (int i = 0; i < cars; ++i) {
    currentCar = i;
    CarRecord& car = CarRecords[i];
    if (car.y > 1800.0) gameFrameHooks.RestartCar();
    if (car.exploded == 0 && car.sunk == 0) {
      gameFrameHooks.PlaceCarObjects(i);
    } else {
      car.speedKmh = 0.0;
      if (playerKind(i) == 2 && i != 0 && carNameTags[i] && carNameTags[i]->placed &&
          QU_HIDEOBJECT(carNameTags[i]) == -1)
        logPrintf("FEL VID QU_HIDEOBJECT HANDLE CAR NAME\n");
    }
    gameFrameHooks.UpdateChaseCamera();
    gameFrameHooks.EmitCarEffects();
    if (soundEffectsOn == 1) sndUpdate();
    if (i == 0 || (i == 1 && raceSetup.twoPlayer == 1)) {
      gameFrameHooks.UpdateRainZoneFlags();
      gameFrameHooks.UpdateWrongWay(i, dt);
    }
  }
}

// The time trial's ghost once the countdown is over, then the picture the last frame drew.
void placeGhostAndPresent() {
  if (raceSetup.gameMode == 2 && startCountdown == -1.0 && raceGhost != 0 && !GhostRecordingFull)
    gameFrameHooks.DrawGhost();
  gameFrameHooks.PresentFrame();
}

// Once per whole tick gone by: the cars' and the world's tick, the race keys, each car's controls,
// a remote car's turbo and smoke, restart requests, the effect objects.
void runWholeTicks(int cars, double dt) {
  wholeTickAccumulator += dt;
  while (wholeTickAccumulator > 1.0) {
    gameFrameHooks.TickCarsAndWorld();
    if (restartDelay == 0 && quitDelay == 0) gameFrameHooks.RaceKeys();
    for (int i = 0; i < cars; ++i) {
      currentCar = i;
      const int32_t kind = playerKind(i);
      if ((CarRecords[i].autopilot == 0 && kind == 0) || (i == 0 && kind == 2)) gameFrameHooks.PlayerControls();
      if (kind == 2 && i != 0) {
        gameFrameHooks.UpdateTurbo();
        if (player(i) && player(i)->model == 8) gameFrameHooks.EmitExhaustSmoke();
      }
      if (CarRecords[i].restartRequest == 1) gameFrameHooks.RestartCar();
    }
    gameFrameHooks.UpdateEffectObjects();
    wholeTickAccumulator -= 1.0;
  }
}

// The scenery's animation, on the application clock since the race's start.
void animateScenery() {
  const double now = static_cast<double>(appClock - static_cast<uint32_t>(clockOrigin)) / (1000.0 / 36.0);
  // The clock origin moves at each start: a step back counts as no time, not as a debt.
  sceneryAccumulator += std::max(0.0, now - sceneryClockPrev);
  while (sceneryAccumulator >= 1.0) {
    gameFrameHooks.AnimateSceneryObjects();
    sceneryAccumulator -= 1.0;
  }
  sceneryClockPrev = now;
}

// A frame that steps the race, in the order the picture and the replay depend on.
void simulateFrame(double dt) {
  const int cars = carsInRace();
  advanceRaceClock(dt);
  if (networkGame()) exchangeCarStates(cars);
  stepRace(cars, dt);
  placeCars(cars, dt);
  placeGhostAndPresent();
  runWholeTicks(cars, dt);
  animateScenery();
  gameFrameHooks.DrawRaceFrame(dt);
}

// A frame that does not step the race still reads its keys, and a paused joystick player's
// controller.
void readKeysOnly() {
  if (restartDelay == 0 && quitDelay == 0) gameFrameHooks.RaceKeys();
  if (racePaused == 1 && player(0) && player(0)->input > 0) gameFrameHooks.ReadPlayerControls();
}

// A stopped CD track is played again, at most every 5 seconds of race time.
void replayCd() {
  const int32_t second = static_cast<int32_t>(raceClockTicks / 36.0);
  if (second > cdLastCheckSecond + 5 && raceSetup.cdMusic != 0) {
    cdLastCheckSecond = second;
    if (!cdIsPlaying()) cdPlayTrack(static_cast<uint32_t>(cdTrackPlaying));
  }
}

// A network race waiting for its players shows the waiting text; the CD starts when all are ready.
void waitForPlayers() {
  if (netSession.phase != NET_PHASE_WAITING) return;
  std::memset(overlayBuffer, 0, sizeof overlayBuffer);
  const int32_t font = GameFonts[7];
  if (font >= 0 && font < FONT_SLOTS) {
    fontSlots[font].alignment = 1;
    fontPrint(kWaitingTexts[messageLanguage()], font, screenWidth / 2, static_cast<int>(screenHeight * 0.45));
  }
  if (racePaused != 1) gameFrameHooks.PresentFrame();
  gameFrameHooks.netReadyBarrier(&netSession);
  if (netSession.phase == NET_PHASE_STARTING && raceSetup.cdMusic && cdStatus()) {
    cdReadToc();
    cdPlayTrack(static_cast<uint32_t>(cdTrackPlaying));
  }
}

// The start barrier; passing it starts the race's clock.
void passStartBarrier() {
  if (netSession.phase != NET_PHASE_STARTING) return;
  gameFrameHooks.netStartBarrier(&netSession);
  if (netSession.phase == NET_PHASE_RACING) {
    (void)gameFrameHooks.FrameTime();
    gameFrameHooks.ResetRaceClock();
    startCountdown = 0.0;
  }
}

// The pause menu or its question over the race (a local race's picture drawn still), and a chosen
// championship restart's delay.
void drawPause(double dt) {
  if (racePaused != 1) return;
  if (localGame()) {
    gameFrameHooks.DrawRaceFrame(0.0);
    if (confirmKind == 0) gameFrameHooks.DrawPauseMenu();
    else gameFrameHooks.DrawConfirmBox();
    gameFrameHooks.PresentFrame();
    if (quitDelay > 0) {
      quitDelay = static_cast<int32_t>(std::trunc(quitDelay + dt));
      if (quitDelay > 20) raceEndRequest = 1;
    }
  } else if (networkGame()) {
    if (confirmKind == 0) gameFrameHooks.DrawPauseMenu();
    else gameFrameHooks.DrawConfirmBox();
    gameFrameHooks.PresentFrame();
  }
}

// A requested end of the race leaves it. A local run ended from the pause menu while its results
// are up keeps its ghost with the best times they entered; a championship does not move on. A
// championship's restart runs the same race again.
void endRaceIfRequested() {
  if (raceEndRequest == 0) return;
  if (localGame() && RaceResultsDue() && !(raceMode == 0 && raceRestart == 1)) RaceResultsOnQuit();
  loadPhase = 0;
  raceRunning = 0;
  raceLeaving = 1;
}

// One race frame: the display and the keys polled, the frame's time taken; the race stepped when
// it runs (not paused locally, a whole tick gone by, the network session racing), else only its
// keys read; then, stepped or not, the CD replay, the network's barriers, the pause and the quit
// question, and a requested end of the race.
void raceFrame() {
  gfxPoll();
  const double dt = gameFrameHooks.FrameTime();
  keyPoll();
  const bool simulate = !(racePaused == 1 && localGame()) && dt >= 1.0 && netSession.phase == NET_PHASE_RACING;
  if (simulate) simulateFrame(dt);
  else readKeysOnly();
  replayCd();
  waitForPlayers();
  passStartBarrier();
  drawPause(dt);
  if (confirmKind == 1) gameFrameHooks.DrawConfirmBox();
  endRaceIfRequested();
}

}  // namespace

void RaceNetworkNotices() {
  const int lang = messageLanguage();
  if (netNotice == NET_NOTICE_HOST_QUIT && hostQuitTimer == 0) {
    const char* text = NetHostQuitText(lang);
    gameFrameHooks.PostHudMessage(text, 80, 8, -1);
    RaceTraceNotice(NET_NOTICE_HOST_QUIT, noticePlayer, text);
    hostQuitTimer = 1;
  } else if (netNotice == NET_NOTICE_HOST_RESTART && hostRestartTimer == 0) {
    gameFrameHooks.PostHudMessage(kNetNoticeTexts[lang][2], 80, 8, -1);
    RaceTraceNotice(NET_NOTICE_HOST_RESTART, noticePlayer, kNetNoticeTexts[lang][2]);
    hostRestartTimer = 1;
  } else if (netNotice == NET_NOTICE_PLAYER_QUIT && hostQuitTimer == 0) {
    const int p = noticePlayer;
    // A peer naming a player outside the race's cars: nothing to mark, the notice is dropped.
    if (p < 0 || p >= carsInRace() || !PlayerRecords) {
      netNotice = 0;
      return;
    }
    if (noticeShown[p] == 0) {
      char name[16];
      std::memcpy(name, PlayerRecords[p].name, 15);
      name[15] = 0;
      char text[96];
      std::snprintf(text, sizeof text, kNetNoticeTexts[lang][0], name);
      gameFrameHooks.PostHudMessage(text, 80, 8, -1);
      RaceTraceNotice(NET_NOTICE_PLAYER_QUIT, p, text);
      CarRecords[p].out = 1;
      CarRecords[p].laps = 0;
      noticeShown[p] = 1;
      if (p == 0) hostQuitTimer = 1;
    }
  }
}

int GameExit() {
  GameShutdown();
  return 0;
}

void GameShutdown() {
  cdStop();
  cdClose();
  panelExit();
  for (SpriteRecord*& s : CornerSprites) {
    if (s) gfxSpriteCreate(nullptr, s);
    s = nullptr;
  }
  if (SystemBigSprite) gfxSpriteCreate(nullptr, SystemBigSprite);
  SystemBigSprite = nullptr;
  logPrintf("Vantrel has been shutdown normaly. Average framerate:%d\n",
            static_cast<int>(frameRateSum / (frameRateCount ? frameRateCount : 1)));
  logClose();
  if (gameMemGroup >= 0) memFreeGroup(gameMemGroup);
  gameMemGroup = -1;
}
