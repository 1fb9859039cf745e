// The time trial's ghost: the best run on a track in "GHOSTS\<short name>.GST", loaded at load step
// 3 into the race's sample buffer, and the ghost car's five scene objects.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/world/world.h"

constexpr uint32_t GHOST_FILE_BYTES = 302412;
constexpr int GHOST_SAMPLES = 21600;  // half ticks of 1/72 s: 300 s
constexpr uint32_t GHOST_SAMPLE_BYTES = 14;
constexpr uint32_t GHOST_HEADER_BYTES = 10;
constexpr int GHOST_BODY_WORDS = 2000;
constexpr int GHOST_WHEEL_WORDS = 520;
constexpr int32_t GHOST_NO_TIME = 3000000;
// The largest angle word a sample holds: trunc(2pi x 1024), the recording wraps into [0, 2pi).
constexpr int16_t GHOST_ANGLE_MAX = 6433;

// One half tick of a run (file layout: seven little-endian i16).
struct GhostSample {
  int16_t x;           // car x - 25600
  int16_t y;           // car y; 5000 higher while exploded
  int16_t z;           // car z - 25600
  int16_t tiltAcross;  // radians in [0, 2pi) x 1024
  int16_t heading;
  int16_t tiltAlong;
  int16_t progress;    // laps x (sections per lap + 10) + section
};

// The file's header.
struct GhostFile {
  int16_t model;     // 0..10
  int16_t track;     // 0..6
  int16_t bestTime;  // hundredths of a second
  char name[4];      // up to three characters and a zero
};

// Parses a whole file: 1 when `size` is the file's exact length, else 0 and nothing written.
// samples may be null (header only).
int ParseGhostFile(const uint8_t* bytes, size_t size, GhostFile* header, GhostSample* samples);
// Sample k of a file image already checked by ParseGhostFile.
GhostSample ReadGhostSample(const uint8_t* bytes, int k);
// 1 when a whole file holds a run as the recording writes one: a car model of the set, a best time
// above 0 and every sample's three angles in 0..GHOST_ANGLE_MAX. Any other file holds no run: no
// ghost races it, and the next finished run replaces it.
int GhostFileHoldsRun(const uint8_t* bytes, size_t size);

// The ghost's meshes: buffers the ghost's objects draw, outside GhostState.
extern Mesh GhostBodyMesh[GHOST_BODY_WORDS];
extern Mesh GhostWheelMeshes[4][GHOST_WHEEL_WORDS];

// The ghost's other globals in one record, so that a test puts them back at once
// (ghostState = GhostState{}); the code uses them by the names below.
struct GhostState {
  // The race's sample buffer (GHOST_SAMPLES rows, race group; the race-state reset allocates it in a
  // time trial), shared by the recording and the playback.
  GhostSample* GhostSamples = nullptr;
  int32_t GhostSampleIndex = 0;  // 0..21599
  // GhostRecordingFull lives with the recording (ghost_play.h).
  int32_t GhostBestTime = 0;     // hundredths; GHOST_NO_TIME when the file could not be read
  int32_t GhostModel = 0;
  char GhostName[16] = {};        // always terminated
  uint32_t GhostVoice = 0;       // VoiceHandle of the ghost's engine sound, 0 none
  ObjectHandle* GhostHandles = nullptr;  // body (row 0), wheels 0..3 (rows 1..4); race group

  // 1 when this race's LoadGhost read the track's own file (its best time is the one to beat).
  int32_t ghostLoadedThisRace = 0;
};
extern GhostState ghostState;
inline auto& GhostSamples = ghostState.GhostSamples;
inline auto& GhostSampleIndex = ghostState.GhostSampleIndex;
inline auto& GhostBestTime = ghostState.GhostBestTime;
inline auto& GhostModel = ghostState.GhostModel;
inline auto& GhostName = ghostState.GhostName;
inline auto& GhostVoice = ghostState.GhostVoice;
inline auto& GhostHandles = ghostState.GhostHandles;
inline auto& ghostLoadedThisRace = ghostState.ghostLoadedThisRace;

void LoadGhost();
