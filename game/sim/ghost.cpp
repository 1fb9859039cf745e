// Ghost files: parsing and loading (the save comes with the race's end).
#include "engine/core/maths.h"
#include "game/sim/ghost.h"

constinit GhostState ghostState;
Mesh GhostBodyMesh[GHOST_BODY_WORDS] = {};
Mesh GhostWheelMeshes[4][GHOST_WHEEL_WORDS] = {};

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/mem.h"
#include "game/sim/car_models.h"
#include "game/sim/cars.h"
#include "game/sim/ghost_play.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/utils.h"

namespace {

int16_t i16At(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

[[noreturn]] void fail(const char* text, const char* file = nullptr) {
  logPrintf("%s", text);
  GameFatalExit(1, file);
}

// Copies `src` into `out` (room words) as a mesh of additive triangles: the vertices as they are,
// then primitive p as {28, words 1..3 of source primitive p, colour 1}. The source records are
// walked by their own sizes; a type that ends the list ends the copy.
void additiveCopy(const Mesh* src, size_t srcWords, Mesh* out, size_t room) {
  const uint32_t v = meshVertexCount(src);
  std::memset(out, 0, sizeof(Mesh) * room);
  std::memcpy(out, src, sizeof(Mesh) * (2 + 3 * size_t(v)));
  size_t at = 2 + 3 * size_t(v), to = at;
  uint32_t made = 0;
  for (uint32_t p = 0; p < meshPrimitiveCount(src); ++p) {
    if (at >= srcWords) break;
    const int bytes = meshRecordBytes(int8_t(src[at] & 0xFF));  // the type is the low byte
    if (bytes == 0 || at + size_t(bytes) / 4 > srcWords) break;
    const Mesh tri[5] = {28, src[at + 1], src[at + 2], src[at + 3], 1};
    std::copy(tri, tri + 5, out + to);
    to += 5;
    at += size_t(bytes) / 4;
    ++made;
  }
  out[1] = made;
}

// Reads the file into `buffer`; 1 when it is a usable ghost.
int readGhost(uint8_t* buffer, GhostFile* header) {
  char path[64];
  std::snprintf(path, sizeof path, "GHOSTS\\%s.GST", trackShortName);
  if (fileReadAt(path, buffer, GHOST_FILE_BYTES, 0) != 1) return 0;
  return GhostFileHoldsRun(buffer, GHOST_FILE_BYTES) && ParseGhostFile(buffer, GHOST_FILE_BYTES, header, nullptr);
}

void buildGhostCar() {
  GhostHandles = static_cast<ObjectHandle*>(memCalloc(raceGroup, sizeof(ObjectHandle) * 5));
  if (!GhostHandles) FatalOutOfMemory();
  const CarRecord& car = CarRecords[0];
  for (int k = 0; k < 5; ++k) {
    ObjectHandle& h = GhostHandles[k];
    h.x = int32_t(car.x);
    h.y = int32_t(car.y);
    h.z = int32_t(car.z);
    h.angle1 = int32_t(car.tiltAcross * 1800 / kPi);
    h.angle2 = int32_t(car.heading * 1800 / kPi);
    h.angle3 = int32_t(car.tiltAlong * 1800 / kPi);
  }
  const Mesh* body = CarBodyMesh[GhostModel];
  if (CarMeshWords(meshVertexCount(body), meshPrimitiveCount(body)) > GHOST_BODY_WORDS)
    fail("TO LITTLE CAR MSH MEMORY!!\n", "CARS\\CARS.MSH");
  additiveCopy(body, CarSetWordsFrom(body), GhostBodyMesh, GHOST_BODY_WORDS);
  if (QU_CREATEOBJECT(&GhostHandles[0], GhostBodyMesh, 0, 110, 0, -1, 0) != 0)
    fail("Error while creating ghostcar\n");
  for (int w = 0; w < 4; ++w) {
    const Mesh* wheel = WheelSourceMesh[GhostModel][w];
    if (CarMeshWords(meshVertexCount(wheel), meshPrimitiveCount(wheel)) > GHOST_WHEEL_WORDS)
      fail("TO LITTLE WHEEL MSH MEMORY!!\n", "CARS\\CARS.MSH");
    Mesh* out = GhostWheelMeshes[w];
    additiveCopy(wheel, CarSetWordsFrom(wheel), out, GHOST_WHEEL_WORDS);
    MoveMeshVertices(out, WheelOffsetX[GhostModel][w], WheelOffsetZ[GhostModel][w]);
    if (QU_CREATEOBJECT(&GhostHandles[1 + w], out, 1, 200, 0, -1, 0) != 0)
      fail("Error while creating ghost wheel\n");
  }
}

}  // namespace

int ParseGhostFile(const uint8_t* bytes, size_t size, GhostFile* header, GhostSample* samples) {
  if (!bytes || size < GHOST_FILE_BYTES) return 0;
  if (header) {
    header->model = i16At(bytes);
    header->track = i16At(bytes + 2);
    header->bestTime = i16At(bytes + 4);
    std::memcpy(header->name, bytes + 6, 4);
  }
  if (samples)
    for (int k = 0; k < GHOST_SAMPLES; ++k) samples[k] = ReadGhostSample(bytes, k);
  return 1;
}

int GhostFileHoldsRun(const uint8_t* bytes, size_t size) {
  GhostFile header{};
  if (!ParseGhostFile(bytes, size, &header, nullptr)) return 0;
  // A model no car set holds, or a best time of nothing: as good as unreadable.
  if (header.model < 0 || header.model >= CAR_MODELS || header.bestTime <= 0) return 0;
  // Bytes that only happen to name a model and a track fail here: every recorded angle is wrapped.
  for (int k = 0; k < GHOST_SAMPLES; ++k) {
    const GhostSample s = ReadGhostSample(bytes, k);
    for (const int16_t a : {s.tiltAcross, s.heading, s.tiltAlong})
      if (a < 0 || a > GHOST_ANGLE_MAX) return 0;
  }
  return 1;
}

GhostSample ReadGhostSample(const uint8_t* bytes, int k) {
  const uint8_t* p = bytes + GHOST_HEADER_BYTES + GHOST_SAMPLE_BYTES * size_t(k);
  return {i16At(p), i16At(p + 2), i16At(p + 4), i16At(p + 6), i16At(p + 8), i16At(p + 10), i16At(p + 12)};
}

void LoadGhost() {
  const MemGroupId temp = memCreateGroup("ghost");
  if (temp < 0) FatalOutOfMemory();
  auto* buffer = static_cast<uint8_t*>(memAlloc(temp, GHOST_FILE_BYTES));
  if (!buffer) FatalOutOfMemory();
  ghostLoadedThisRace = 0;
  if (raceMode == 2 && raceGhost) {
    GhostFile header{};
    if (!readGhost(buffer, &header)) {
      // Only this race goes without: the record keeps the player's choice, so the run
      // recorded now races along next time.
      raceGhost = 0;
      GhostBestTime = GHOST_NO_TIME;
    } else {
      GhostModel = header.model;
      GhostBestTime = header.bestTime;
      std::memset(GhostName, 0, sizeof GhostName);
      std::memcpy(GhostName, header.name, 4);
      if (header.track != raceTrack) {
        GhostRecordingFull = 1;
      } else {
        if (GhostSamples)
          for (int k = 0; k < GHOST_SAMPLES; ++k) GhostSamples[k] = ReadGhostSample(buffer, k);
        buildGhostCar();
        ghostLoadedThisRace = 1;
      }
    }
  }
  memFreeGroup(temp);
}
