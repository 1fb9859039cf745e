// What the race picture and the simulation share: the car viewport 0 shows, the sprite scales of
// the viewports, the TV cameras and the phase tests, the chase cameras and car scene objects, and
// the listener of the race's positioned sounds. The race's flags they share with the race rules
// (leaveRequested, splitCollapsed, finishBannerTimer, tvCameraIndex, racePaused) are in
// race_state.h; the drawing is in game/view/race_view.h.
#pragma once
#include <cstdint>

#include "engine/sound/sound.h"

// The viewed car and the sprite scales in one record, so that a test puts them back at once
// (viewState = ViewState{}); the code uses them by the names below.
struct ViewState {
  int32_t viewedCar = 0;                       // the car viewport 0 shows (every race start resets it)
  int32_t SpriteScaleX = 0, SpriteScaleY = 0;  // screen size over 320 x 200, 16.16 (SetupViewports)
};
extern ViewState viewState;
inline auto& viewedCar = viewState.viewedCar;
inline auto& SpriteScaleX = viewState.SpriteScaleX;
inline auto& SpriteScaleY = viewState.SpriteScaleY;

// Three TV cameras per track (row track * 3 + camera): x, y, z, pitch, heading (radians).
extern const float TvCameraTable[21][5];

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

// The race's chase cameras and car scene objects.
void UpdateChaseCamera();
void PlaceCarObjects(int32_t car);
// The projection of car `car`'s chase camera (the start values while no cameras exist), for the
// world camera placed over a car.
void ChaseCameraProjection(int32_t car, int32_t* xScale, int32_t* yScale, double* nearDistance);
