// The race picture: the race-frame globals and tables, the frame drawing and the views, and the
// listener of the race's positioned sounds. The race's flags it shares with the race rules
// (leaveRequested, splitCollapsed, finishBannerTimer, tvCameraIndex, racePaused) are in race_state.h,
// viewSize in race_loader.h, screenWidth/screenHeight in game.h.
#pragma once
#include <cstdint>

#include "engine/sound/sound.h"
#include "game/view/race_end.h"

// Race-frame globals (every race start resets the first three).
extern int32_t viewedCar;           // the car viewport 0 shows
extern int32_t irisCloseCountdown;  // counts down while the race is left through the iris
extern float swayPhase;             // phase of the sway cheat
extern int32_t SpriteScaleX, SpriteScaleY;  // screen size over 320 x 200, 16.16 (SetupViewports)

// Width and height factor of the viewport by view size 0..3.
extern const double ViewSizeFactors[4][2];
// Three TV cameras per track (row track * 3 + camera): x, y, z, pitch, heading (radians).
extern const float TvCameraTable[21][5];
// Overlay fill colour per track for the in-car cheat view.
extern const int32_t TrackFillColours[7];

// One frame of the running race (dt = elapsed ticks, 0 while paused).
void DrawRaceFrame(double dt);
// The end-of-race bookkeeping the frame runs once the closing iris has shut: the real one unless a
// test records it.
struct RaceFrameHooks {
  void (*RaceResults)() = ::RaceResults;
};
extern RaceFrameHooks raceFrameHooks;
// The car the TV camera follows: its place value, or carCount + 1 when none qualifies.
int32_t PickTvCameraTarget();
// The iris's mask: 800 x 405 bytes, row r at r x 800; built once at game start (game memory group).
constexpr int LIGHT_CONE_WIDTH = 800, LIGHT_CONE_ROWS = 405;
extern uint8_t* LightConeMask;
void BuildLightConeMask();
// Blackens the back buffer outside a circle of radius 4n x (screenWidth / 320) around the centre.
void DrawIrisWipe(int32_t n);
int SetRaceGraphicsMode();  // always 0
void SetupViewports();
void PresentFrame();
void ClearViewBuffers();
void RestoreGamePalette();

// True once the TV phase runs: the after-finish timer has reached 120 and the cars shown are out
// (car 0; in split screen cars 0 and 1).
bool TvPhase();
// True while a split-screen race shows its two viewports.
bool SplitViewsShown();

// Listener of the race's positioned sounds. The first listener: the fixed TV camera (tvCameraIndex
// 0..2) in the TV phase while car 0 is not on autopilot, otherwise car viewedCar (a viewedCar that
// names no car of this race counts as car 0). Outside a race (no cars) it is (0, 0).
void SoundListenerPoint(double* x, double* z);
// The second listener: car 1 while a split-screen race shows two viewports; false otherwise.
bool SecondSoundListener(double* x, double* z);
// Gain 0..1 of a sound at (x, z) for the positioned sounds: distances x 0.8, full at the listener,
// silent from 1875 units; in split screen the louder of the two listeners.
double PositionedSoundGain(double x, double z);
// Starts a sample through the race's one SoundRequest, its volume scaled by PositionedSoundGain.
VoiceHandle PlayPositionedSound(int32_t bank, int32_t group, int32_t sample, int32_t loops, int32_t volume,
                                int32_t rate, int32_t priorityBias, float x, float z);

// What the race picture reads of section s (negative: the alternative path of section -s): the
// marker's visibility group, slope code and sign code, and the heading. A section outside the
// table, or one without the marker it names, gives zeros and valid = false.
struct SectionView {
  bool valid;
  int32_t group, slope, sign;
  double heading;
};
SectionView SectionViewOf(int32_t s);

// The heads-up display of car `car` in viewport vp (0 or 1), its speedometer, and the wrong-way
// counter of a local player's car.
void DrawHud(int32_t car, int32_t vp);
void DrawSpeedometer(int32_t car, int32_t vp);
void UpdateWrongWay(int32_t car, double dt);
// Road-sign sprite by cup and sign code (entries 1..16 used).
extern const int32_t RoadSignTable[4][20];
extern const char* const LastPlaceTexts[6];

// The race's chase cameras and car scene objects.
void UpdateChaseCamera();
void PlaceCarObjects(int32_t car);
// The projection of car `car`'s chase camera (the start values while no cameras exist), for the
// world camera placed over a car.
void ChaseCameraProjection(int32_t car, int32_t* xScale, int32_t* yScale, double* nearDistance);

// Written when the race display mode cannot be set.
extern char gameErrorText[64];
