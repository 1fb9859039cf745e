// World construction: the engine's world for the race, its textures, a scene object per placement,
// the track-side object lists and the cars' scene objects.
#include "engine/core/maths.h"
#include "game/sim/world_build.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/core/log.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/ops2d.h"
#include "game/sim/car_models.h"
#include "game/sim/cell_attributes.h"
#include "game/sim/placements.h"
#include "game/sim/sprite_cell.h"
#include "game/sim/trackside.h"
#include "game/sim/view_state.h"
#include "game/state/game_state.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/utils.h"

constinit WorldBuildState worldBuildState;

#define A4(v) v, v, v, v
#define A8(v) A4(v), A4(v)
#define A16(v) A8(v), A8(v)
#define A32(v) A16(v), A16(v)
#define A64(v) A32(v), A32(v)
#define A128(v) A64(v), A64(v)
#define A256(v) A128(v), A128(v)
// Cells 0..231 plain, 232..235 additive glows, 236..255 keyed fences, foliage and lamps.
#define ART_TRACK A128(0x0001), A64(0x0001), A32(0x0001), A8(0x0001), A4(0x0004), A16(0x0002), A4(0x0002)

const uint16_t TrackCellAttributes[7 * TRACK_CELLS] = {
    ART_TRACK, ART_TRACK, ART_TRACK, ART_TRACK, ART_TRACK, ART_TRACK,
    A256(0x0001),  // the city track has no keyed or additive art
};

// A 64 x 64 cell of page 0 of texture set 3, about 100 units across.
const Mesh LensFlareMesh[SPRITE_MESH_WORDS] = {1, 1, 0, 0, 0, 7, 0, 0, 0, 0x4000, 0x4000, 0, 6553500, 6553500};
Mesh CarNameMeshes[11][SPRITE_MESH_WORDS] = {};
Mesh ArrowMesh[SPRITE_MESH_WORDS] = {};

void BuildNameTagMesh(Mesh* m, int32_t car) {
  const uint32_t left = uint32_t(car) * 0x1800u;
  const Mesh words[SPRITE_MESH_WORDS] = {1, 1, 0, uint32_t(-100), 0, 8, 0, left, 0, left + 0x1700u, 0x900, 0,
                                         0x18000, 0x16666};
  std::memcpy(m, words, sizeof words);
}

void BuildArrowMesh(Mesh* m) {
  const Mesh words[SPRITE_MESH_WORDS] = {1, 1, 0, uint32_t(-100), 0, 8, 0, 0x1F00, 0x7500, 0x4A00, 0x9900, 0,
                                         0xC000, 0xB333};
  std::memcpy(m, words, sizeof words);
}

int32_t TexturePagesOf(uint32_t blockBytes) {
  // More pages than a row of the id table would overwrite the next set's ids.
  const uint32_t pages = blockBytes / TEXTURE_PAGE_BYTES;
  return int32_t(pages < MAX_SLOT_PAGES ? pages : MAX_SLOT_PAGES);
}

namespace {

[[noreturn]] void fail(const char* text, int code) {
  logPrintf("%s", text);
  GameFatalExit(code);
}

// Words from a mesh to the end of the loaded image that holds it; built-in and private meshes are
// bounded by their own counts.
size_t wordsLeft(const Mesh* m) {
  for (const RaceFileBlock* f : {&levelMeshFile, &carMeshFile}) {
    const Mesh* base = reinterpret_cast<const Mesh*>(f->data);
    if (base && m >= base && m < base + f->size / 4) return size_t(base + f->size / 4 - m);
  }
  return SIZE_MAX;
}

int primitiveBytes(int type) {
  switch (type) {
    case 1: case 2: return 12;
    case 7: case 8: return 36;
    case 11: return 16;
    case 13: return 24;
    case 15: case 20: return 20;
    case 17: case 18: case 19: case 21: case 22: case 23: return 44;
    default: return 0;
  }
}

// New type of a textured triangle by draw kind; 0 leaves it as it is.
int newType(int type, int kind, bool set3) {
  const bool low = type <= 19;  // 17-19, else 21-23
  switch (kind) {
    case 1: return low ? 17 : 21;
    case 2: return low ? 18 : 22;
    case 3: return low ? 19 : 23;
    case 4: return low ? 24 : 25;
    case 5: return (!low && set3) ? 27 : 0;
    case 7: return (low && set3) ? 27 : 0;
    default: return 0;
  }
}

int32_t placementKind(int32_t i) { return int32_t(levelPlacements[i].type); }

// The scenery path entry of a placement; a word beyond the file counts as no path.
int32_t pathEntry(int32_t i) {
  const int32_t* words = reinterpret_cast<const int32_t*>(levelPosFile.data);
  if (!words || i < 0 || uint64_t(i) >= levelPosFile.size / 4) return -1;
  return words[i];
}

bool admitted(int32_t i) {
  const int32_t k = placementKind(i);
  if (raceObstacles) return true;
  if ((k >= 150 && k <= 199) || (k >= 300 && k <= 349) || k == 357) return false;
  if ((k == 350 || k == 351) && pathEntry(i) != -1) return false;
  return true;
}

bool ambientKind(int32_t k) { return k >= 400 && k <= 499 && !(k == 406 && raceTrack == 1 && !raceObstacles); }

template <typename T>
T* raceArray(int32_t rows) {
  if (rows <= 0) return nullptr;
  auto* p = static_cast<T*>(memCalloc(raceGroup, uint32_t(sizeof(T) * size_t(rows))));
  if (!p) FatalOutOfMemory();
  return p;
}

void poseAt(ObjectHandle& h, int32_t x, int32_t y, int32_t z) {
  h.x = x;
  h.y = y;
  h.z = z;
  h.angle1 = h.angle2 = h.angle3 = 0;
}

// Creates, prepares and places the object of placement i.
void placementObject(int32_t i) {
  const PlacementRecord& p = levelPlacements[i];
  ObjectHandle& h = PlacementHandles[i];
  const Mesh* mesh = reinterpret_cast<const Mesh*>(levelMeshFile.data) + p.meshOffset;
  const int32_t section = PlacementSections ? PlacementSections[i].section : NO_SECTION;
  const int32_t group = PlacementTypeFields ? int32_t(PlacementTypeFields[i].group) : 0;
  if (QU_CREATEOBJECT(&h, mesh, 0, placementKind(i), section & 0xffff, -1, group) == -1)
    fail("Error while creating the world", 1);
  PrepareObjectMesh(h.object);
  poseAt(h, p.x + 25600, p.y, p.z + 25600);
  QU_PLACEOBJECT(&h);
}

void fixPalette(uint8_t* pal) {
  for (int e = 1; e < 256; ++e) {
    uint8_t* c = pal + 3 * e;
    if (c[0] != pal[0] || c[1] != pal[1] || c[2] != pal[2]) continue;
    // A component of 255 cannot grow: it steps down instead of wrapping to black.
    for (int k = 0; k < 3; ++k) c[k] = pal[k] == 255 ? 254 : uint8_t(pal[k] + 1);
  }
}

void uploadTextures() {
  for (int s = 0; s < TEXTURE_KINDS && s < TEXTURE_SLOTS; ++s) {
    if (!TextureSlots[s] || TextureSizes[s] == 0) continue;
    const int32_t pages = TexturePagesOf(TextureSizes[s]);
    for (int32_t j = 0; j < pages; ++j)
      TextureIdTable[s * TEXTURE_PAGES_PER_KIND + j] = texUploadPage(TextureSlots[s] + size_t(j) * TEXTURE_PAGE_BYTES);
  }
}

void collisionList() {
  CollisionObjects = raceArray<CollisionObject>(CollisionObjectCount);
  int32_t row = 0, phase = 0;
  for (int32_t i = 0; i < levelPlacementCount && row < CollisionObjectCount; ++i) {
    const int32_t k = placementKind(i);
    if (k < 150 || k > 199 || !admitted(i)) continue;
    CollisionObject& c = CollisionObjects[row++];
    const PlacementRecord& p = levelPlacements[i];
    c = CollisionObject{};
    c.type = k - 150;
    c.placement = i;
    c.x = double(p.x) + 25600.0;
    c.y = double(p.y);
    c.z = double(p.z) + 25600.0;
    switch (c.type) {
      case 0: case 4:
        c.mass = 0.3f;
        c.inertia = 100.0f;
        c.puffPhase = float(phase);
        c.puffPeriod = 30;
        phase += 4;
        if (phase >= 30) phase = 0;
        break;
      case 2:
        c.mass = 25.0f;
        c.inertia = 8000.0f;
        break;
      case 3:
        c.mass = 2.0f;
        c.inertia = 1500.0f;
        break;
      default:
        // An obstacle without contact values cannot take part in the race.
        fail("Ingen info om kollisions objektet!!\n", 1);
    }
  }
}

void ambientList(int32_t firstFountain) {
  AmbientSounds = raceArray<AmbientSound>(AmbientSoundCount);
  int32_t row = 0;
  for (int32_t i = 0; i < levelPlacementCount && row < AmbientSoundCount; ++i) {
    const int32_t k = placementKind(i);
    if (!(ambientKind(k) || i == firstFountain)) continue;
    const int32_t sample = i == firstFountain ? 0 : k - 400;
    AmbientSounds[row].placement = i;
    AmbientSounds[row].voice = PlayPositionedSound(1, 0, sample, -1, 0, 11000, 0, 0.0f, 0.0f);
    ++row;
  }
}

void emitterList() {
  EffectEmitters = raceArray<EffectEmitter>(EffectEmitterCount);
  LensFlareHandles = raceArray<ObjectHandle>(LensFlareCount);
  int32_t row = 0, flare = 0;
  for (int32_t i = 0; i < levelPlacementCount && row < EffectEmitterCount; ++i) {
    const int32_t k = placementKind(i);
    if (!admitted(i)) continue;
    if (k >= 350 && k <= 359) {
      EffectEmitters[row++] = {i, k - 350, 0};
      if (k == 354 && LensFlareHandles && flare < LensFlareCount) {
        const PlacementRecord& p = levelPlacements[i];
        ObjectHandle& h = LensFlareHandles[flare++];
        if (QU_CREATEOBJECT(&h, LensFlareMesh, 3, 200, 0, -1, 0) == -1) fail("Error while creating lens flaires", 1);
        PrepareObjectMesh(h.object);
        poseAt(h, p.x + 25600, p.y + 80, p.z + 25600);
        QU_PLACEOBJECT(&h);
      }
    } else if (k == 304 && raceObstacles) {
      EffectEmitters[row++] = {i, 304 - 350, 0};
    }
  }
}

void zoneList() {
  ZoneObjects = raceArray<ZoneObject>(ZoneObjectCount);
  int32_t row = 0, stagger = 0;
  for (int32_t i = 0; i < levelPlacementCount && row < ZoneObjectCount; ++i) {
    const int32_t k = placementKind(i);
    if (k < 300 || k > 349 || !admitted(i)) continue;
    int32_t timer = 0;
    if (k == 305) {
      timer = stagger;
      stagger += 8;
      if (stagger > 32) stagger = 0;
    }
    ZoneObjects[row++] = {i, k, timer, 0};
  }
}

void carPose(ObjectHandle& h, const CarRecord& c, bool angles) {
  h.x = int32_t(c.x);
  h.y = int32_t(c.y);
  h.z = int32_t(c.z);
  constexpr double kTenths = 1800.0 / kPi;
  h.angle1 = angles ? int32_t(c.tiltAcross * kTenths) : 0;
  h.angle2 = angles ? int32_t(c.heading * kTenths) : 0;
  h.angle3 = angles ? int32_t(c.tiltAlong * kTenths) : 0;
}

void carObjects() {
  // Without the cars' records and meshes there are no car objects to make.
  const int32_t cars = CarRecords && CarWheelMeshes && CarShadowMeshes && CarAntennaMeshes ? carCount : 0;
  CarBodyHandles = raceArray<ObjectHandle>(cars);
  CarNameHandles = raceArray<ObjectHandle>(cars + 2);
  CarWheelHandles = raceArray<ObjectHandle>(4 * cars);
  CarExtraHandles = raceArray<ObjectHandle>(cars);
  CarShadowHandles = raceArray<ObjectHandle>(cars);
  const bool hidden = CheatFlags[4] != 0;
  for (int32_t i = 0; i < cars; ++i) {
    const CarRecord& car = CarRecords[i];
    const int32_t m = PlayerModel(i) >= 0 && PlayerModel(i) < CAR_MODELS ? PlayerModel(i) : 0;
    ObjectHandle& body = CarBodyHandles[i];
    carPose(body, car, true);
    if (QU_CREATEOBJECT(&body, CarBodyMesh[m], 1, 100 + i, 0, -1, 0) != 0) fail("Error while creating car\n", 1);
    PrepareObjectMesh(body.object);
    if (!hidden) QU_PLACEOBJECT(&body);
    for (int w = 0; w < 4; ++w) {
      ObjectHandle& wheel = CarWheelHandles[4 * i + w];
      carPose(wheel, car, true);
      if (QU_CREATEOBJECT(&wheel, CarWheelMeshes[i][w], 1, 210, 0, -1, 0) != 0)
        fail("Error while creating wheel\n", 1);
      QU_PLACEOBJECT(&wheel);
      PrepareObjectMesh(wheel.object);
    }
    if (m == ANTENNA_MODEL && !hidden) {
      ObjectHandle& extra = CarExtraHandles[i];
      carPose(extra, car, true);
      if (QU_CREATEOBJECT(&extra, CarAntennaMeshes[i], 2, 200, 0, -1, 0) != 0) fail("Error while creating car\n", 1);
      PrepareObjectMesh(extra.object);
      QU_PLACEOBJECT(&extra);
    }
    ObjectHandle& shadow = CarShadowHandles[i];
    carPose(shadow, car, true);
    if (QU_CREATEOBJECT(&shadow, CarShadowMeshes[i], 0, 200, 0, -1, 0) != 0) fail("Error while creating shadow\n", 1);
    PrepareObjectMesh(shadow.object);
    if (!hidden) QU_PLACEOBJECT(&shadow);
    if (PlayerKind(i) == 2 && i != 0 && i < 11) {
      ObjectHandle& tag = CarNameHandles[i];
      carPose(tag, car, false);
      BuildNameTagMesh(CarNameMeshes[i], i);
      if (QU_CREATEOBJECT(&tag, CarNameMeshes[i], 8, 200, 0, 100, 0) != 0)
        fail("Error while creating car name obj\n", 1);
      PrepareObjectMesh(tag.object);
      QU_PLACEOBJECT(&tag);
      carNameTags[i] = &tag;
    }
  }
  BuildArrowMesh(ArrowMesh);
  for (int32_t a = 0; a <= (raceSplitScreen ? 1 : 0) && cars > 0; ++a) {
    ObjectHandle& arrow = CarNameHandles[cars + a];
    carPose(arrow, CarRecords[0], false);
    if (QU_CREATEOBJECT(&arrow, ArrowMesh, 2, 200, 0, 100, 0) != 0) fail("Error while creating car arrow obj\n", 1);
    PrepareObjectMesh(arrow.object);
  }
}

// The players' names into the name texture, 24 texels a car.
void printNameTexture() {
  if (!TextureSlots[8]) return;
  gfxSetScreen(TextureSlots[8], 256, 256, 10, 8);
  gfx2dColourTable = gameColourTable;
  const int32_t font = GameFonts[6];
  const bool fontOk = font >= 0 && font < FONT_SLOTS;
  if (fontOk) fontSlots[font].alignment = 1;
  for (int32_t i = 0; i < carCount; ++i)
    if (fontOk) fontPrint(PlayerName(i), font, 12 + 24 * i, 0);
  if (fontOk) fontSlots[font].alignment = 0;
  gfx2dColourTable = levelTabFile.data;
  gfxSetScreen(overlayBuffer, screenWidth, screenWidth, screenHeight, 8);
}

}  // namespace

void PrepareObjectMesh(WorldObject* object) {
  if (!object || !object->mesh) return;
  const int32_t set = object->kind;
  if (set != 0 && set != 3) return;
  Mesh* m = const_cast<Mesh*>(object->mesh);
  const size_t limit = wordsLeft(m);
  if (limit < 2) return;
  const uint64_t primitives = meshPrimitiveCount(m);
  uint64_t at = 2 + 3 * uint64_t(meshVertexCount(m));
  for (uint64_t k = 0; k < primitives; ++k) {
    if (at >= limit) return;
    const int type = int(m[at] & 0xff);
    const int bytes = primitiveBytes(type);
    // Any other type is not stepped over: nothing after it changes.
    if (bytes == 0) return;
    if (at + uint64_t(bytes / 4) > limit) return;
    if (bytes == 44) {
      const int32_t u = int32_t(m[at + 4]) >> 8, v = int32_t(m[at + 5]) >> 8;
      int kind = 0;
      if (set == 0) {
        const int32_t page = int32_t(m[at + 10]) >> 16;
        // A cell outside the track's 256 leaves the triangle as it was loaded.
        if (page >= 0 && page < 16 && raceTrack >= 0 && raceTrack < 7)
          kind = TrackCellAttributes[raceTrack * TRACK_CELLS + scriptCellIndex(u, v, page)] & 0xff;
      } else {
        kind = CellAttributeTable[3 * CELLS_PER_PAGE + scriptCellIndex(u, v, 0)] & 0xff;
      }
      if (const int t = newType(type, kind, set == 3)) m[at] = (m[at] & ~0xffu) | uint32_t(t);
    }
    at += uint64_t(bytes / 4);
  }
}

void CreateWorld() {
  // A world left standing by a race that was not left is released first; the shade table belongs
  // to the level, not to the world.
  const uint8_t* shade = worldShadeTable;
  if (worldCamera) worldFree();
  worldShadeTable = shade;
  // The world, mirrored in the mirror cup.
  if (!worldInit()) FatalOutOfMemory();
  worldCamera->horizontalFactor = raceCup == 3 ? -1.0 : 1.0;
  // The level's palette: only entry 0 stays transparent.
  if (levelColFile.data && levelColFile.size >= COL_BYTES) {
    uint8_t* palette = levelColFile.data + 8;
    fixPalette(palette);
    texBuildRgb332(palette);
  }
  // The level's textures and the world grid.
  uploadTextures();
  if (worldCreateGrid(51200, 51200, 1500) == -1) FatalOutOfMemory();
  // Placements: the ground and road first (the ground grid names their objects by slot).
  PlacementHandles = raceArray<ObjectHandle>(levelPlacementCount);
  CollisionObjectCount = AmbientSoundCount = EffectEmitterCount = ZoneObjectCount = LensFlareCount = 0;
  CollisionObjects = nullptr;
  AmbientSounds = nullptr;
  EffectEmitters = nullptr;
  ZoneObjects = nullptr;
  LensFlareHandles = nullptr;
  for (int32_t i = 0; i < MAX_CARS; ++i) carNameTags[i] = nullptr;
  for (int32_t i = 0; i < levelPlacementCount; ++i)
    if (placementKind(i) < 100) placementObject(i);
  int32_t firstFountain = -1;
  for (int32_t i = 0; i < levelPlacementCount; ++i) {
    const int32_t k = placementKind(i);
    if (k < 100 || !admitted(i)) continue;
    placementObject(i);
    if (k >= 150 && k <= 199) ++CollisionObjectCount;
    if (ambientKind(k)) ++AmbientSoundCount;
    if ((k >= 350 && k <= 359) || k == 304) ++EffectEmitterCount;
    if (k == 357 && firstFountain < 0) {
      ++AmbientSoundCount;
      firstFountain = i;
    }
    if (k >= 300 && k <= 349) ++ZoneObjectCount;
    if (k == 354) ++LensFlareCount;
  }
  // The lists of the placements counted: collision objects, sounds, emitters, zones.
  if (CollisionObjectCount) collisionList();
  if (AmbientSoundCount) ambientList(firstFountain);
  if (EffectEmitterCount) emitterList();
  if (ZoneObjectCount) zoneList();
  carObjects();
  // The name texture, in a network race.
  if (networkGame()) printNameTexture();
  // Track 2 gathers a square of 25 x 25 cells round the camera instead of the forward footprint.
  worldCamera->gatherSquare = raceTrack == 2 ? 25 : 0;
}
