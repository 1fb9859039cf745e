// The menus' shell: entry, the per-frame tick loop (joystick keys, intro, attract, fades, timers,
// CD music, effect volume), the intro palette, the network page pass-through, the wipes and the
// exit.
#include "game/frontend/fe_shell.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/cdaudio/cdaudio.h"
#include "engine/core/log.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/input/joystick.h"
#include "engine/input/keyboard.h"
#include "engine/sound/sound.h"
#include "engine/world/world.h"
#include "game/frontend/fe_common.h"
#include "game/frontend/fe_state.h"
#include "game/frontend/media.h"
#include "game/frontend/page_draw.h"
#include "game/frontend/page_input.h"
#include "game/frontend/pages.h"
#include "game/frontend/scene.h"
#include "game/frontend/script.h"
#include "game/frontend/settings.h"
#include "game/net/net_protocol.h"
#include "game/state/game_state.h"
#include "game/state/race_setup.h"
#include "game/state/race_state.h"
#include "game/state/utils.h"
#include "platform/crt/crt.h"
#include "platform/glide/glide.h"

namespace {
// At 36 ticks a second, 28.8 ticks make a fade last 0.8 seconds.
constexpr double kFadeTicks = 28.8;
// About 2.393 ticks a clip frame, or roughly 15 clip frames a second.
constexpr double kClipFrameTicks = 347.0 / 145.0;
constexpr double kIntroClipsEnd = 1278.0;
constexpr uint8_t KEY_ESC = 0x01, KEY_ENTER = 0x1C, KEY_UP = 0xC8, KEY_DOWN = 0xD0, KEY_LEFT = 0xCB,
                  KEY_RIGHT = 0xCD;

uint8_t* g_colourBlock = nullptr;  // MenuColourTable lies inside it
double g_previousTicks = 0.0;
const uint8_t kBlack[768] = {};

void freeBlock(uint8_t*& p) {
  std::free(p);
  p = nullptr;
}

// Marks key on the change from released to pressed.
void joyEdge(int32_t& held, bool down, uint8_t key) {
  if (down && !held) MenuPressedKeys()[key] = 1;
  // Kept up to date on release too, so a button held down gives one key and must be let go before
  // it gives another.
  held = down ? 1 : 0;
}

}  // namespace

void MenuJoystickKeys() {
  const int32_t slot = CurrentMenuSlot();
  for (int j = 0; j < 2; ++j) {
    // Each car page listens to one joystick only; on the other pages both work. The stick passed
    // over keeps its held memory unchanged.
    if (j == 0 && slot == SLOT_CAR_2) continue;
    if (j == 1 && slot == SLOT_CAR_1) continue;
    const JoyState& s = joyState[j];
    if (!s.present || !s.enabled) continue;
    joyEdge(joyButtonHeld[j][0], s.buttons[0] != 0, KEY_ENTER);
    joyEdge(joyButtonHeld[j][1], s.buttons[1] != 0, KEY_ESC);
    // One axis gives one key at a time; its direction is the side it left the dead zone to.
    auto axis = [&](int32_t& held, int16_t v, uint8_t neg, uint8_t pos) {
      // Values from -25 to 25 are the dead zone. A stick that jumps from -30 to 30 between two
      // ticks gives no second key, as held is still 1.
      const bool out = std::abs(v) >= 26;
      if (out && !held) MenuPressedKeys()[v < 0 ? neg : pos] = 1;
      held = out ? 1 : 0;
    };
    axis(joyAxisHeld[j][0], s.x, KEY_LEFT, KEY_RIGHT);
    axis(joyAxisHeld[j][1], s.y, KEY_UP, KEY_DOWN);
  }
}

namespace {
int32_t cdTrackToPlay() {
  const int32_t t = frontEndSetup.cdTrack;
  // Scales the random number to 1..trackCount: 16384 with 10 tracks gives 1 + 5 = 6. The product
  // is taken in 64 bits so that it cannot overflow.
  if (t == -1) return 1 + static_cast<int32_t>((static_cast<int64_t>(crtRand()) * cdToc.trackCount) / 32768);
  if (t == 0) return 7;
  return t;
}

void startCdTrack() {
  sndSilence();
  cdStatus();
  if (cdState.mediaPresent) {
    // The contents must be read before the track is chosen, because the random choice uses
    // cdToc.trackCount.
    cdReadToc();
    cdPlayTrack(static_cast<uint32_t>(cdTrackToPlay()));
  }
}

void writeRecord() { SaveRaceSetupFile(frontEndSetup); }

// Moves the intro on by one tick. Clips play between 28.8 and 1278 ticks, the rest covers the
// change to the menu palette, and at 1335.6 introTime returns to 0, which lets the attract timer
// run.
void introStep() {
  introTime += menuTickDelta;
  if (introTime > kFadeTicks && introTime < kIntroClipsEnd) {
    clipTimer += menuTickDelta;
    // The remainder carries over: after three whole ticks clipTimer is 3.0, one frame is due and
    // 0.607 stays, so the average clip speed holds.
    if (clipTimer < kClipFrameTicks) {
      if (!frameShowsClip) holdFrame = 1;
    } else {
      while (clipTimer >= kClipFrameTicks) clipTimer -= kClipFrameTicks;
      PollMenuSound();
      // A result of 0 is taken as the end of the clip, and the next one is opened. When that clip
      // was not loaded the player stays closed, so clipIndex stops and only introTime moves on.
      if (clipPlayer.open && CdpDecodeFrame(&clipPlayer) == 0) {
        clipIndex += 1;
        if (clipIndex >= INTRO_CLIP_COUNT) {
          // After the last clip the time jumps ahead, so the closing part starts without waiting
          // for 1278 to come round.
          introTime = kIntroClipsEnd;
        } else {
          clipPlayer.open = 0;
          if (clipData[clipIndex]) {
            clipPlayer.clip = clipData[clipIndex];
            clipPlayer.clipBytes = clipBytes[clipIndex];
            CdpOpen(&clipPlayer);
          }
        }
      }
      ShowClipFrame();
      frameShowsClip = true;
      holdFrame = 0;
      if (clipPlayer.open && clipPlayer.frameNumber == 2) CdpSetPalette(&clipPlayer);
    }
  }
  if (introTime > 1312.56) menuSetDelay(0);
  if (introTime >= 1335.6) {
    introTime = 0.0;
    gfxSetPalette(MenuPalette);
    StopIntroVoices();
    sampleFree(0, 0, 3);
    // Just under the 1080 limit: attractStep, next in this same tick, adds 1.0 on a whole tick and
    // reaches 1080.9, so the credits follow the intro at once instead of after 30 idle seconds.
    attractTime = 1079.9;
  }
}

void attractStep() {
  const int32_t slot = CurrentMenuSlot();
  if (introTime != 0.0 || slot == SLOT_TITLE || slot == SLOT_LOBBY) return;
  attractTime += menuTickDelta;
  if (attractTime >= 3780.0) attractTime = 1080.0;
  if (attractTime >= 1080.0) {
    const int32_t m = static_cast<int32_t>(attractTime - 1080.0);
    // The page is redrawn as each credits step begins, for example step 2 at m = 316. A tick adds
    // at most 1.0, so m does not jump over a multiple of 158; meeting one twice merely redraws
    // again.
    if (m % 158 == 0 && m / 158 < CREDITS_STEPS) redrawPage = 1;
  }
}

void raceFadeEnd() {
  if (netSession.role == NET_ROLE_LOCAL) CommitMenuChoices();
  // A network game commits no local choices. Its phase is raised to the exchange if it is not
  // there yet, so that netFinishSetup runs on the record before it is written.
  if (netSession.role != NET_ROLE_LOCAL && netSession.phase < NET_PHASE_EXCHANGE) netSession.phase = NET_PHASE_EXCHANGE;
  if (netSession.phase == NET_PHASE_EXCHANGE) netFinishSetup(&netSession, &frontEndSetup);
  writeRecord();
  feResult = 2;
  feDone = 1;
  playIntro = 0;
}

void counters() {
  const int32_t slot = CurrentMenuSlot();
  if (carTurnTimer > 0) carTurnTimer += 27;
  if (slot == SLOT_CAR_1 || slot == SLOT_CAR_2) {
    // The window is as wide as one step of 27, so one tick of a turn falls into it and the picture
    // is swapped once: from 1 the timer reads 136, 163, 190, and only 163 matches.
    if (carTurnTimer >= 160 && carTurnTimer < 187) {
      carPictureSwap = 1;
    } else if (carTurnTimer >= 400) {
      carTurnTimer = 0;
      carTurnDirection = 0;
    }
  } else {
    carTurnTimer = 0;
    carTurnDirection = 0;
  }
  if (trackTurnTimer > 0) trackTurnTimer += 27;
  if (slot == SLOT_TRACK) {
    if (trackTurnTimer >= 200 && trackTurnTimer < 227) trackPictureSwap = 1;
    else if (trackTurnTimer >= 400) trackTurnTimer = 0;
  } else {
    trackTurnTimer = 0;
  }
}

bool musicAllowed() {
  return frontEndSetup.cdMusic != 0 && (introTime == 0.0 || introTime >= kIntroClipsEnd) &&
         CurrentMenuSlot() != SLOT_TITLE;
}

}  // namespace

void MenusQuitNow() {
  if (feDone) return;
  CommitMenuChoices();
  writeRecord();
  feDone = 1;
  feResult = 3;
}

bool MenuRunTick() {
  MenuJoystickKeys();
  keyPoll();
  if (introTime != 0.0) introStep();
  attractStep();
  // A time of 0 means idle for the wipe and both fades, so whoever starts one must set it above 0.
  if (pageWipeTime != 0.0) {
    pageWipeTime += menuTickDelta;
    if (pageWipeTime >= kFadeTicks) pageWipeTime = 0.0;
  }
  if (quitFadeTime != 0.0) {
    quitFadeTime += menuTickDelta;
    // quitFadeTime is not reset here: feDone ends the tick loop, and the next entry clears the
    // time. Running more ticks without an entry would commit and write again.
    if (quitFadeTime >= kFadeTicks) {
      CommitMenuChoices();
      writeRecord();
      feDone = 1;
      feResult = 3;
    }
  }
  if (raceFadeTime != 0.0) {
    raceFadeTime += menuTickDelta;
    if (raceFadeTime >= kFadeTicks) raceFadeEnd();
  }
  counters();
  if (musicAllowed()) {
    cdCheckTimer += 27;
    // Passed after 75 ticks (2025), about two seconds. A track that has ended is thus replaced,
    // with a new random one when cdTrack is -1.
    if (cdCheckTimer > 2000) {
      cdCheckTimer = 0;
      if (!cdIsPlaying()) startCdTrack();
    }
  }
  if (keyRefusalTimer != 0) {
    keyRefusalTimer += 27;
    if (keyRefusalTimer > 1100) {
      keyRefusalTimer = 0;
      redrawPage = 1;
    }
  }
  return feDone != 0;
}

bool MenuRunTicks(double frameTicks) {
  frameShowsClip = false;
  const int n = static_cast<int>(frameTicks);
  // Runs n + 1 ticks: 2.4 gives steps of 1.0, 1.0 and 0.4. The timers that grow by 27 do so on the
  // last, partial tick as well, so they count ticks run and not exact time.
  for (int i = 0; i <= n; ++i) {
    menuTickDelta = i < n ? 1.0 : frameTicks - n;
    if (MenuRunTick()) return true;
  }
  return false;
}

namespace {
void fade(const uint8_t* a, const uint8_t* b, double t0) {
  // The blend weight climbs from 0 at t0 to 270 after 28.8 ticks; halfway, at 14.4, it is 135.
  BlendPalettes(a, b, FadePalette, static_cast<int32_t>((introTime - t0) * 270.0 / kFadeTicks));
  gfxSetPalette(FadePalette);
}

}  // namespace

// Four fades of 28.8 ticks: black to white from 0, white to the clip from 28.8, clip to white up
// to 1278, and white to the menu palette from 1306.8 to 1335.6. Between 1278 and 1306.8 no palette
// is set here, so the white one set by MenusFrame stays.
void MenuIntroPalette() {
  const uint8_t* clipPalette = clipPlayer.palette ? clipPlayer.palette : WhitePalette;
  if (introTime >= kFadeTicks && introTime < 57.6) fade(WhitePalette, clipPalette, kFadeTicks);
  else if (introTime >= 1249.2 && introTime < kIntroClipsEnd) fade(clipPalette, WhitePalette, 1249.2);
  if (introTime < kFadeTicks) {
    fade(BlackPalette, WhitePalette, 0.0);
    ClearMenuColourBuffer();
  } else if (introTime >= 1306.8) {
    fade(WhitePalette, MenuPalette, 1306.8);
    ClearMenuColourBuffer();
  } else if (introMusicPending) {
    introMusicPending = 0;
    std::memset(MenuPageBuffer, 0, 256000);
    ClearMenuColourBuffer();
    introVoice[0] = PlayMenuSound(0, 3, 65000, 22050);
    introVoice[1] = PlayMenuSound(0, 3, 65000, 22050);
  }
}

void MenuMediaSettings() {
  const RaceSetupRecord& r = frontEndSetup;
  if (r.cdMusic != lastCdMusic) {
    lastCdMusic = r.cdMusic;
    // Scales the setting so that 10 gives 255; 4 gives 102.
    cdSetAudio(static_cast<int32_t>(r.cdMusic * 25.5));
  }
  if (r.cdMusic != 0 && (introTime == 0.0 || introTime > kIntroClipsEnd) &&
      CurrentMenuSlot() != SLOT_TITLE && r.cdTrack != lastCdTrack) {
    // Noted only when the track is really started, so a change made while music is off or a clip
    // plays is acted on later.
    lastCdTrack = r.cdTrack;
    startCdTrack();
  }
  const int32_t v = r.sfxVolume * 6553;
  if (v != lastMasterVolume) {
    // Volume 0 switches the menu sounds off and leaves the master volume alone; any other value
    // needs soundAvailable to switch them on again.
    if (v == 0) soundOn = 0;
    else if (soundAvailable) soundOn = 1;
    lastMasterVolume = v;
    if (soundOn && soundAvailable) sndMasterVolume(v);
  }
}

namespace {
// Stays 0 for the first 5.76 ticks, then grows to 40 at 28.8. The closing fades pass the time
// left, so they shrink from 40 and are fully shut for their last 5.76 ticks.
double wipeRadius(double t) { return std::max(0.0, t * 50.0 / kFadeTicks - 10.0); }
}  // namespace

double MenuTicksElapsed() {
  const double now = frontEndClock() / (1000.0 / 36.0);
  const double delta = now - g_previousTicks;
  // Stored before the limits apply, so time beyond 10.8 ticks (0.3 s) is dropped and not caught
  // up. A slow scene load at 1278 can therefore move the intro to 1288.8 at most, short of the
  // fade at 1306.8.
  g_previousTicks = now;
  if (delta == 0.0) return 0.01;
  if (delta > 10.8) return 10.8;
  return delta;
}

namespace {
// Every entry: its start values, the pictures, the pages built from the record, the sprites cut.
// 0 when memory is short (the menus are shut down).
int enterMenuPages() {
  feDone = 0;
  pageWipeTime = quitFadeTime = raceFadeTime = 0.0;
  networkOutcome = 0;
  feResult = 1;
  if (!LoadMenuPictures()) {
    MenusShutdown();
    return 0;
  }
  BuildMenus();
  RebuildMenuCars();
  introTime = clipTimer = attractTime = 0.0;
  clipIndex = 0;
  scenePending = 1;
  cdCheckTimer = 0;
  // No real setting is -99, so the first MenuMediaSettings call sets the CD volume again.
  lastCdTrack = lastCdMusic = -99;
  introVoice[0] = introVoice[1] = 0;
  keyRefusalTimer = carPictureSwap = trackPictureSwap = trackTurnTimer = 0;
  CutMenuSprites();
  redrawPage = 1;
  carTurnTimer = carTurnDirection = 0;
  std::memset(joyButtonHeld, 0, sizeof joyButtonHeld);
  std::memset(joyAxisHeld, 0, sizeof joyAxisHeld);
  // The result is dropped on purpose: the call restarts the clock, so the first frame does not
  // count the loading time.
  MenuTicksElapsed();
  return 1;
}
}  // namespace

int MenusEnter() {
  MenuPalette = static_cast<uint8_t*>(frontEndAllocate(768));
  MenuScreen = static_cast<uint8_t*>(frontEndAllocate(MENU_PICTURE_BYTES));
  // Large enough to hold an aligned table wherever the block starts: at worst 65535 bytes are
  // skipped and 65536 remain.
  g_colourBlock = static_cast<uint8_t*>(frontEndAllocate(2 * MENU_COLOUR_TABLE_BYTES - 1));
  if (!MenuPalette || !MenuScreen || !g_colourBlock) {
    logPrintf("Front end: out of memory for the menus.\n");
    MenusShutdown();
    return 0;
  }
  ReadMenuFile("marvolin\\data\\menu.col", MenuPalette, 768, 8);
  WorldCamera* camera = worldInit();
  SetMenuDisplayMode();
  gfxSetPalette(MenuPalette);
  // Holds until a race start clears playIntro, so an entry after a race keeps the language in use.
  if (playIntro) {
    MenuLanguage = MENU_FRENCH;
    for (int i = 0; i < 10; ++i) {
      fontSlots[i].proportional = 1;
      fontSlots[i].spacing = 0;
    }
  }
  // Rounds up to the next 64 KB boundary: 0x12345 becomes 0x20000. g_colourBlock keeps the start
  // of the block, the only address that may be freed.
  const uintptr_t aligned = (reinterpret_cast<uintptr_t>(g_colourBlock) + 0xFFFF) & ~uintptr_t{0xFFFF};
  uint8_t* table = reinterpret_cast<uint8_t*>(aligned);
  ReadMenuFile("marvolin\\data\\menu.tab", table, MENU_COLOUR_TABLE_BYTES, 0);
  MenuColourTable = table;
  gfx2dColourTable = MenuColourTable;
  gfxSetScreen(MenuScreen, 640, 640, 400, 8);
  DrawLoadingText();
  worldCreateGrid(2000, 2000, 11);
  if (camera) camera->cullFlag = 0;
  worldMainView.xOffset = worldMainView.yOffset = 0;
  InitMenuSound();
  keyPoll();
  return enterMenuPages();
}

int MenusFrame() {
  gfxPoll();
  menuFrameTicks = MenuTicksElapsed();
  joyPoll();
  if (MenuRunTicks(menuFrameTicks)) return feResult;
  if (introTime != 0.0) MenuIntroPalette();
  MenuMediaSettings();
  const int32_t slot = CurrentMenuSlot();
  // Enter is pressed for the player on each frame that ends its ticks on the title page.
  if (slot == SLOT_TITLE) MenuPressedKeys()[KEY_ENTER] = 1;
  if (introTime >= kIntroClipsEnd && scenePending) {
    // Done once per entry, when the clips are over. Their memory is freed before the scene is
    // loaded, and the player is closed first so that it holds no pointer to a freed clip.
    scenePending = 0;
    for (int i = 0; i < INTRO_CLIP_COUNT; ++i) {
      std::free(clipData[i]);
      clipData[i] = nullptr;
      clipBytes[i] = 0;
    }
    clipPlayer.open = 0;
    clipPlayer.clip = nullptr;
    LoadMenuScene();
    gfxSetPalette(WhitePalette);
  }
  if (menuUpdate() == -1) {
    ConfirmQuit(0, 6);
    return feResult;
  }
  if (feDone) return feResult;  // the network dialog left no display to draw on
  if (CurrentMenuSlot() == SLOT_NETWORK) {
    // The network page is only passed through. Outcome 1 or 2 selects item 0 or 1, and a second
    // menuUpdate acts on the Enter key in this same frame; with no outcome, Escape leads back out.
    if (networkOutcome != 0) {
      MenuPageTable[SLOT_NETWORK]->currentItem = networkOutcome - 1;
      MenuPressedKeys()[KEY_ENTER] = 1;
      menuUpdate();
      networkOutcome = 0;
    } else {
      MenuPressedKeys()[KEY_ESC] = 1;
    }
  }
  if (networkBackOut) {
    // After a lost session: a page back each frame down to the NETWORK GAME item.
    const int32_t at = CurrentMenuSlot();
    if (at == SLOT_MULTIPLAYER || at == SLOT_MAIN || at == SLOT_TITLE) networkBackOut = 0;
    else MenuPressedKeys()[KEY_ESC] = 1;
  }
  if (pageWipeTime != 0.0) MenuWipe(wipeRadius(pageWipeTime));
  if (quitFadeTime != 0.0) MenuWipe(wipeRadius(kFadeTicks - quitFadeTime));
  if (raceFadeTime != 0.0) MenuWipe(wipeRadius(kFadeTicks - raceFadeTime));
  FlipMenuScreen();
  return feResult;
}

int MenusShutdown() {
  sndSilence();
  cdStop();
  // A static palette, because BlackPalette may still be null when MenusEnter fails early and calls
  // this.
  gfxSetPalette(kBlack);
  menuExit();
  sndExit();
  soundOn = 0;
  scriptFree();
  worldFree();
  SpriteRecord** sprites[] = {&CarPictureSprite, &TrackPictureSprite, &LogoSprite, &CreditsLogoA,
                              &CreditsLogoB, &CarSelectFrameSprite};
  // Null entries are skipped, since an entry can fail before CutMenuSprites has run.
  for (SpriteRecord** s : sprites)
    if (*s) *s = gfxSpriteCreate(nullptr, *s);
  for (SpriteRecord*& s : CarThumbSprites)
    if (s) s = gfxSpriteCreate(nullptr, s);
  for (int i = 0; i < INTRO_CLIP_COUNT; ++i) {
    std::free(clipData[i]);
    clipData[i] = nullptr;
    clipBytes[i] = 0;
  }
  // Cleared before MenuPageBuffer is freed, as the player uses that buffer for its frames.
  clipPlayer = CdpPlayer{};
  freeBlock(BlackPalette);
  freeBlock(WhitePalette);
  freeBlock(FadePalette);
  freeBlock(MenuScreen);
  freeBlock(MenuPageBuffer);
  freeBlock(MenuPalette);
  FreeMenuScene();
  freeBlock(CarPictureSheet);
  freeBlock(TrackPictureSheet);
  freeBlock(CarSelectSheet);
  freeBlock(g_colourBlock);
  // Both pointers led into the block just freed, so they must move to tables that outlive the
  // menus.
  MenuColourTable = MenuIdentityColours();
  gfx2dColourTable = gameColourTable ? gameColourTable : MenuColourTable;
  return 1;
}
