// The three load frames: what each builds, in order.
#include <cstdlib>
#include <cstring>

#include "engine/cdaudio/cdaudio.h"
#include "engine/core/log.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/world/world.h"
#include "game/net/net_protocol.h"
#include "game/program/game.h"
#include "game/program/race_loader.h"
#include "game/program/race_start.h"
#include "game/program/race_steps.h"
#include "game/sim/cars.h"
#include "game/sim/computer_driver.h"
#include "game/sim/drive.h"
#include "game/sim/ghost.h"
#include "game/sim/ground.h"
#include "game/sim/placements.h"
#include "game/sim/positions.h"
#include "game/sim/race_logic.h"
#include "game/sim/race_step.h"
#include "game/sim/world_build.h"
#include "game/sim/world_tick.h"
#include "game/state/cameras.h"
#include "game/state/level_files.h"
#include "game/state/net_notice.h"
#include "game/state/race_state.h"
#include "game/state/utils.h"
#include "game/view/panel_layout.h"
#include "game/view/race_view.h"

namespace {
[[noreturn]] void endProgram(int code) { GameFatalExit(code); }
constexpr uint32_t kHudQueueBytes = 600;
static_assert(sizeof(HudMessage) * HUD_MESSAGES == kHudQueueBytes, "the queue is five 120-byte slots");
}  // namespace

void LoadStep1() {
  gfx2dColourTable = gameColourTable;
  raceGroup = memCreateGroup(nullptr);
  if (raceGroup < 0) FatalOutOfMemory();
  raceWorkBlock = static_cast<uint8_t*>(memCalloc(raceGroup, RACE_WORK_BYTES));
  PlayerRecords = static_cast<PlayerRecord*>(memCalloc(raceGroup, sizeof(PlayerRecord) * PLAYER_ROWS));
  if (!raceWorkBlock || !PlayerRecords) FatalOutOfMemory();
  raceSplitScreen = 0;
  if (int rc = ReadRaceSetup()) endProgram(rc);
  if (int rc = LoadLevelFiles()) endProgram(rc);
}

void LoadStep2() {
  DecodePlacementTypes();
  if (BuildSectionTable()) endProgram(1);
  LoadingProgress(34);
  LoadingProgress(40);
  CreateCars();
  LoadingProgress(46);
  CreateChaseCameras();
  LoadingProgress(52);
  LoadRaceSounds();
  LoadingProgress(60);
  CreateWorld();
  // The HUD's panel size for the view size, as the world is built (the picture's, not the world's).
  SelectViewLayout();
  LoadingProgress(70);
}

void LoadStep3() {
  PrepareAnimPaths();
  InitComputerDrivers();
  LoadingProgress(75);
  ClearDriveControls();
  CreateEffectPool();
  LoadingProgress(78);
  LayoutPanel();
  LoadingProgress(81);
  ResetRaceState();
  LoadingProgress(84);
  StartPlacementAnimations();
  LoadingProgress(90);
  LoadGhost();
  LoadingProgress(95);
  char path[96];
  TrackFilePath(path, sizeof path, ".SRF");
  SurfaceGridLoad(path, worldObjectPool);
  LoadingProgress(100);
  SetRaceGraphicsMode();
  HudMessages = static_cast<HudMessage*>(memCalloc(raceGroup, kHudQueueBytes));
  if (!HudMessages) FatalOutOfMemory();
  lastRaceKey = 0;
  raceEndRequest = 0;
  if (netSession.role != NET_ROLE_LOCAL) {
    netSession.phase = NET_PHASE_WAITING;
    // A reload is a new race: the flags of the last one's start would pass its ready barrier at
    // once, while a client still finishing the last race never hears "all ready".
    netClearReadyFlags();
    // The host counts a remote car's laps from every state its machine sent.
    netProtocolHooks.CountRemoteLaps = RemoteCarSeeState;
  } else {
    // Every local race waits for its own green, not only the first of the run.
    startCountdown = 0.0;
    netSession.phase = NET_PHASE_RACING;
  }
  ClearNetNotices();
  hostQuitTimer = hostRestartTimer = 0;
  // Only with CD music on: the music option is the player's.
  if (netSession.role == NET_ROLE_LOCAL && raceSetup.cdMusic && cdStatus()) {
    cdReadToc();
    cdPlayTrack(uint32_t(cdTrackPlaying));
  }
  FrameTime();
  ResetRaceClock();
}
