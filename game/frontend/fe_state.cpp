// The front end's shared state (see fe_state.h for who writes what).
#include "game/frontend/fe_state.h"

int32_t feResult = 1;
int32_t feDone = 0;
double menuFrameTicks = 0.0;
double menuTickDelta = 0.0;

double introTime = 0.0;
double clipTimer = 0.0;
int32_t clipIndex = 0;
uint8_t* clipData[INTRO_CLIP_COUNT] = {};
size_t clipBytes[INTRO_CLIP_COUNT] = {};
CdpPlayer clipPlayer = {};
int32_t holdFrame = 0;
VoiceHandle introVoice[2] = {0, 0};
int32_t introMusicPending = 1;
int32_t scenePending = 1;
int32_t playIntro = 1;

double attractTime = 0.0;
int32_t redrawPage = 1;
double pageWipeTime = 0.0;
double quitFadeTime = 0.0;
double raceFadeTime = 0.0;

int32_t carTurnTimer = 0;
int32_t carTurnDirection = 0;
int32_t carPictureSwap = 0;
int32_t trackTurnTimer = 0;
int32_t trackPictureSwap = 0;
int32_t keyRefusalTimer = 0;
int32_t cdCheckTimer = 0;
int32_t lastCdMusic = -99;
int32_t lastCdTrack = -99;
int32_t lastMasterVolume = 65535;
int32_t soundAvailable = 0;
int32_t soundOn = 0;
int32_t joyButtonHeld[2][2] = {};
int32_t joyAxisHeld[2][2] = {};
int32_t networkOutcome = 0;
int32_t lobbyFrames = 0;

uint8_t* MenuScreen = nullptr;
uint8_t* MenuPageBuffer = nullptr;
uint8_t* MenuPalette = nullptr;
namespace {
// Every colour drawn as itself (colour 0 transparent), until an entry reads menu.tab.
struct IdentityColours {
  uint8_t entries[65536];
  IdentityColours() {
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d) entries[s * 256 + d] = uint8_t(s == 0 ? d : s);
  }
} g_identityColours;
}  // namespace
const uint8_t* MenuColourTable = g_identityColours.entries;
const uint8_t* MenuIdentityColours() { return g_identityColours.entries; }
uint8_t* BlackPalette = nullptr;
uint8_t* WhitePalette = nullptr;
uint8_t* FadePalette = nullptr;
uint8_t* CarPictureSheet = nullptr;
uint8_t* TrackPictureSheet = nullptr;
uint8_t* CarSelectSheet = nullptr;

const char* const IntroClips[INTRO_CLIP_COUNT] = {
    "marvolin\\data\\vnt1.cdp",    "marvolin\\data\\vnt2.cdp",    "marvolin\\data\\skd3_0.cdp",
    "marvolin\\data\\skd3_1.cdp", "marvolin\\data\\skd3_2.cdp", "marvolin\\data\\skd3_3.cdp"};
const MenuDisplayMode MenuDisplayModes[1] = {{640, 400}};

SpriteRecord* LogoSprite = nullptr;
SpriteRecord* CreditsLogoA = nullptr;
SpriteRecord* CreditsLogoB = nullptr;
SpriteRecord* CarThumbSprites[CAR_THUMB_COUNT] = {};
SpriteRecord* CarSelectFrameSprite = nullptr;
SpriteRecord* CarPictureSprite = nullptr;
SpriteRecord* TrackPictureSprite = nullptr;
