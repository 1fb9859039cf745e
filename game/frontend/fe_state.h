// The front end's shared state: the shell (frontend.cpp, fe_shell.cpp), the media services
// (media.cpp), the key filter and confirmations (page_input.cpp), the page step (page_step.cpp)
// and the page drawing (page_draw.cpp) all work on these variables; each file's calls are in its
// own header, the helpers they share in fe_common.h. Each line names who writes it; the menus'
// entry sets the entry values at every entry.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/sound/sound.h"
#include "game/frontend/cdp.h"
#include "game/frontend/menu.h"

struct SpriteRecord;

constexpr int INTRO_CLIP_COUNT = 6;
constexpr int MENU_WIDTH = 640, MENU_HEIGHT = 400;
constexpr size_t MENU_PICTURE_BYTES = 256641;
constexpr size_t MENU_COLOUR_TABLE_BYTES = 65536;
constexpr int CAR_THUMB_COUNT = 12;

// The front end's variables in one record, so that a test puts them back at once (frontEndState =
// FrontEndState{}); the code uses them by the names below.
struct FrontEndState {
  // ---- Time and results ----
  int32_t feResult = 1;          // FrontEndFrame's value: 1 run, 2 race, 3 quit (shell; entry)
  int32_t feDone = 0;            // a closing fade has ended (shell; entry)
  double menuFrameTicks = 0.0;         // ticks since the previous frame (shell)
  double menuTickDelta = 0.0;          // the tick being run: 1.0 or the rest (shell)

  // ---- Intro ----
  double introTime = 0.0;          // 0 = no intro (shell, title confirmation, intro skip; entry)
  double clipTimer = 0.0;          // ticks toward the next clip frame (shell, title confirmation)
  int32_t clipIndex = 0;         // clip playing 0..5 (shell, title confirmation)
  uint8_t* clipData[INTRO_CLIP_COUNT] = {};  // loaded clip files or null (title confirmation, shell)
  size_t clipBytes[INTRO_CLIP_COUNT] = {};
  CdpPlayer clipPlayer = {};      // frame buffer = MenuPageBuffer (title confirmation, shell)
  int32_t holdFrame = 0;         // an intro tick decoded no frame (shell; FlipMenuScreen clears)
  // A tick of this frame has put a clip frame into the back buffer (shell). Below 36 frames a
  // second every frame holds two ticks or more and at most one of them decodes: holding the frame
  // for any tick without a decode would then never present a clip frame at all, so only a frame in
  // which no tick decoded is held.
  bool frameShowsClip = false;
  VoiceHandle introVoice[2] = {0, 0}; // intro music voices (shell; intro skip stops them)
  int32_t introMusicPending = 1; // 1 at program start; cleared when the music starts (shell)
  int32_t scenePending = 1;      // the 3D scene is still to load after the intro (shell; entry)
  int32_t playIntro = 1;         // 1 at program start; a race start clears it (shell)

  // ---- Attract, wipes, fades ----
  double attractTime = 0.0;        // idle ticks, credits from 1080 (shell, key filter)
  int32_t redrawPage = 1;        // the page background must be redrawn (everyone; page drawing clears)
  double pageWipeTime = 0.0;       // opening iris (title confirmation, shell)
  double quitFadeTime = 0.0;       // closing fade before quitting (ConfirmQuit, shell)
  double raceFadeTime = 0.0;       // closing fade before a race (ConfirmStartRace, shell)

  // ---- Page timers (ms counters grow by 27 per tick) ----
  int32_t carTurnTimer = 0;      // carousel turn (key filter starts, shell counts)
  int32_t carTurnDirection = 0;  // -1 / +1 while turning (key filter, shell)
  int32_t carPictureSwap = 0;    // replace the car picture (shell sets, page drawing clears)
  int32_t trackTurnTimer = 0;    // track picture change (key filter starts, shell counts)
  int32_t trackPictureSwap = 0;  // replace the track picture (key filter, shell, cheats; drawing clears)
  int32_t keyRefusalTimer = 0;   // key-refusal message (key filter starts, shell counts)
  int32_t cdCheckTimer = 0;      // ms since the last CD check (shell)
  int32_t lastCdMusic = -99;       // cdMusic last acted on, -99 forces (shell; entry)
  int32_t lastCdTrack = -99;       // cdTrack last acted on, -99 forces (shell; entry)
  int32_t lastMasterVolume = 65535;  // master volume last set (InitMenuSound, shell)
  int32_t soundAvailable = 0;    // the engine's sound started (InitMenuSound)
  int32_t soundOn = 0;           // menu sounds play, output fed (InitMenuSound, shell, shutdown)
  int32_t joyButtonHeld[2][2] = {};  // edge memory per joystick: buttons 0, 1 (shell; entry)
  int32_t joyAxisHeld[2][2] = {};    // axes x, y (shell; entry)
  int32_t networkOutcome = 0;    // dialog outcome: 0 none, 1 host, 2 join (OpenNetworkGame, shell)
  int32_t lobbyFrames = 0;       // frames in the network lobby, 0 outside (page step)
  double lobbyLostTicks = 0.0;   // ticks the lobby has shown that its host is gone, 0 before (page step)
  int32_t networkBackOut = 0;    // going back to the NETWORK GAME item after a lost session (page step, shell)

  // ---- Buffers, palettes, sheets (MenusEnter and LoadMenuPictures allocate, MenusShutdown frees) ----
  uint8_t* MenuScreen = nullptr;          // 640 x 400 8-bit, the 2D surface between drawings
  uint8_t* MenuPageBuffer = nullptr;      // the page background; the clip frame during the intro
  uint8_t* MenuPalette = nullptr;         // 768 bytes from menu.col
  uint8_t* BlackPalette = nullptr;
  uint8_t* WhitePalette = nullptr;
  uint8_t* FadePalette = nullptr;
  uint8_t* CarPictureSheet = nullptr;     // eleven 186 x 61 pictures
  uint8_t* TrackPictureSheet = nullptr;   // seven 115 x 99 pictures
  uint8_t* CarSelectSheet = nullptr;      // one 255 x 74 picture

  // ---- Sprites ----
  // Every entry cuts them (enterMenuPages, through CutMenuSprites), the car and track pictures
  // empty; the page drawing gives those two their images; MenusShutdown frees them all.
  SpriteRecord* LogoSprite = nullptr;
  SpriteRecord* CreditsLogoA = nullptr;
  SpriteRecord* CreditsLogoB = nullptr;
  SpriteRecord* CarThumbSprites[CAR_THUMB_COUNT] = {};
  SpriteRecord* CarSelectFrameSprite = nullptr;
  SpriteRecord* CarPictureSprite = nullptr;
  SpriteRecord* TrackPictureSprite = nullptr;
};
extern FrontEndState frontEndState;
inline auto& feResult = frontEndState.feResult;
inline auto& feDone = frontEndState.feDone;
inline auto& menuFrameTicks = frontEndState.menuFrameTicks;
inline auto& menuTickDelta = frontEndState.menuTickDelta;
inline auto& introTime = frontEndState.introTime;
inline auto& clipTimer = frontEndState.clipTimer;
inline auto& clipIndex = frontEndState.clipIndex;
inline auto& clipData = frontEndState.clipData;
inline auto& clipBytes = frontEndState.clipBytes;
inline auto& clipPlayer = frontEndState.clipPlayer;
inline auto& holdFrame = frontEndState.holdFrame;
inline auto& frameShowsClip = frontEndState.frameShowsClip;
inline auto& introVoice = frontEndState.introVoice;
inline auto& introMusicPending = frontEndState.introMusicPending;
inline auto& scenePending = frontEndState.scenePending;
inline auto& playIntro = frontEndState.playIntro;
inline auto& attractTime = frontEndState.attractTime;
inline auto& redrawPage = frontEndState.redrawPage;
inline auto& pageWipeTime = frontEndState.pageWipeTime;
inline auto& quitFadeTime = frontEndState.quitFadeTime;
inline auto& raceFadeTime = frontEndState.raceFadeTime;
inline auto& carTurnTimer = frontEndState.carTurnTimer;
inline auto& carTurnDirection = frontEndState.carTurnDirection;
inline auto& carPictureSwap = frontEndState.carPictureSwap;
inline auto& trackTurnTimer = frontEndState.trackTurnTimer;
inline auto& trackPictureSwap = frontEndState.trackPictureSwap;
inline auto& keyRefusalTimer = frontEndState.keyRefusalTimer;
inline auto& cdCheckTimer = frontEndState.cdCheckTimer;
inline auto& lastCdMusic = frontEndState.lastCdMusic;
inline auto& lastCdTrack = frontEndState.lastCdTrack;
inline auto& lastMasterVolume = frontEndState.lastMasterVolume;
inline auto& soundAvailable = frontEndState.soundAvailable;
inline auto& soundOn = frontEndState.soundOn;
inline auto& joyButtonHeld = frontEndState.joyButtonHeld;
inline auto& joyAxisHeld = frontEndState.joyAxisHeld;
inline auto& networkOutcome = frontEndState.networkOutcome;
inline auto& lobbyLostTicks = frontEndState.lobbyLostTicks;
inline auto& networkBackOut = frontEndState.networkBackOut;
inline auto& lobbyFrames = frontEndState.lobbyFrames;
inline auto& MenuScreen = frontEndState.MenuScreen;
inline auto& MenuPageBuffer = frontEndState.MenuPageBuffer;
inline auto& MenuPalette = frontEndState.MenuPalette;
inline auto& BlackPalette = frontEndState.BlackPalette;
inline auto& WhitePalette = frontEndState.WhitePalette;
inline auto& FadePalette = frontEndState.FadePalette;
inline auto& CarPictureSheet = frontEndState.CarPictureSheet;
inline auto& TrackPictureSheet = frontEndState.TrackPictureSheet;
inline auto& CarSelectSheet = frontEndState.CarSelectSheet;
inline auto& LogoSprite = frontEndState.LogoSprite;
inline auto& CreditsLogoA = frontEndState.CreditsLogoA;
inline auto& CreditsLogoB = frontEndState.CreditsLogoB;
inline auto& CarThumbSprites = frontEndState.CarThumbSprites;
inline auto& CarSelectFrameSprite = frontEndState.CarSelectFrameSprite;
inline auto& CarPictureSprite = frontEndState.CarPictureSprite;
inline auto& TrackPictureSprite = frontEndState.TrackPictureSprite;

// Outside FrontEndState, as its start value (the identity table) is built when the program starts.
extern const uint8_t* MenuColourTable;  // 64 KB on a 64 KB boundary of its block; identity before entry
const uint8_t* MenuIdentityColours();  // the table MenuColourTable holds before the first entry

extern const char* const IntroClips[INTRO_CLIP_COUNT];
struct MenuDisplayMode { int32_t width, height; };
extern const MenuDisplayMode MenuDisplayModes[1];

// ---- Page slots of MenuPageTable the front end's code names ----
enum MenuSlot : int32_t {
  SLOT_MAIN = 0, SLOT_MULTIPLAYER = 2, SLOT_GAME_MODE = 3, SLOT_CAR_1 = 4, SLOT_CAR_2 = 5,
  SLOT_TRACK = 6, SLOT_NETWORK = 7, SLOT_LOBBY = 8, SLOT_SOUND = 10, SLOT_OPTIONS_1 = 11,
  SLOT_OPTIONS_2 = 12, SLOT_KEYS_1 = 13, SLOT_KEYS_2 = 14, SLOT_GAME_OPTIONS = 15,
  SLOT_BEST_TIMES = 16, SLOT_JOY_CAL_1 = 17, SLOT_JOY_CAL_2 = 18, SLOT_PEDAL_CAL_1 = 19,
  SLOT_PEDAL_CAL_2 = 20, SLOT_TITLE = 21, SLOT_CONFIRM_QUIT = 22, SLOT_CONFIRM_RESTORE = 23,
  SLOT_CONFIRM_GHOSTS = 24, MENU_SLOT_COUNT = 25
};
