// The cars on the start grid, their per-model tables and private meshes; the skid-mark and effect
// pools and the weather.
#include "game/sim/cars.h"

// Gear 1 | gear 2 | gear 3 of each model: (x0, y0) (x1, y1) (x2, y2) (x3, y3), x0 = 0, x3 = 199.
const TorqueCurve ModelTorqueCurves[CAR_MODELS][TORQUE_GEARS] = {
    {{0, 30, 30, 30, 60, 0, 199, -50}, {0, 30, 50, 60, 90, 0, 199, -50}, {0, 15, 80, 50, 131, 0, 199, -34}},
    {{0, 30, 30, 30, 60, 0, 199, -50}, {0, 20, 50, 45, 100, 0, 199, -50}, {0, 5, 90, 50, 135, 0, 199, -30}},
    {{0, 30, 30, 30, 60, 0, 199, -50}, {0, 35, 50, 50, 85, 0, 199, -50}, {0, 20, 80, 40, 122, 0, 199, -30}},
    {{0, 30, 30, 30, 60, 0, 199, -50}, {0, 15, 60, 50, 105, 0, 199, -50}, {0, 5, 100, 50, 130, 0, 199, -40}},
    {{0, 30, 30, 30, 60, 0, 199, -50}, {0, 25, 50, 50, 95, 0, 199, -50}, {0, 5, 90, 50, 131, 0, 199, -37}},
    {{0, 30, 30, 30, 60, 0, 199, -50}, {0, 95, 50, 80, 90, 0, 199, -50}, {0, 60, 90, 60, 129, 0, 199, -35}},
    {{0, 30, 30, 30, 60, 0, 199, -50}, {0, 80, 60, 60, 100, 0, 199, -50}, {0, 30, 90, 60, 136, 0, 199, -35}},
    {{0, 30, 30, 30, 60, 0, 199, -50}, {0, 20, 60, 40, 100, 0, 199, -50}, {0, 10, 100, 50, 126, 0, 199, -35}},
    {{0, 30, 30, 30, 60, 0, 199, -50}, {0, 110, 50, 85, 95, 0, 199, -50}, {0, 60, 80, 50, 124, 0, 199, -40}},
    {{0, 10, 30, 20, 50, 0, 199, -50}, {0, 30, 50, 50, 105, 0, 199, -50}, {0, 5, 90, 50, 137, 0, 199, -30}},
    {{0, 10, 30, 20, 50, 0, 199, -50}, {0, 60, 70, 80, 110, 0, 199, -50}, {0, 50, 90, 90, 140, 0, 199, -25}},
};
// One set of curves for whichever model a computer row gets, in the same four-point layout as
// ModelTorqueCurves. loadModel copies it into the model's TorqueTable rows.
const TorqueCurve ComputerTorqueCurves[TORQUE_GEARS] = {
    {0, 30, 30, 30, 60, 0, 199, -50}, {0, 70, 60, 50, 100, 0, 199, -50}, {0, 30, 90, 60, 135, 0, 199, -40}};

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/mem.h"
#include "game/sim/placements.h"
#include "game/sim/textblit.h"
#include "game/sim/view_state.h"
#include "game/state/game_state.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/utils.h"

// One row per cup, holding models in the order AssignComputerCars hands them out. Each row lists
// models 0..9 once; model 10 is in none of them, so a computer car is not given it here. Columns
// 5..9 double as the starting range for replacements when a human already drives the candidate.
const int32_t ComputerModels[4][10] = {{1, 3, 5, 0, 2, 6, 9, 4, 7, 8},
                                       {6, 1, 4, 8, 7, 3, 9, 0, 5, 2},
                                       {9, 6, 1, 3, 5, 4, 7, 0, 8, 2},
                                       {9, 6, 1, 3, 5, 4, 7, 0, 8, 2}};
// Turns a model number into its column in ComputerTorqueBonus, whose columns are not in model
// order. It must stay a permutation of 0..10.
const int32_t ModelColumn[11] = {8, 3, 10, 5, 4, 6, 2, 7, 9, 1, 0};
// Extra torque by cup (row) and ModelColumn value (column). Model 6 maps to column 2, so it gets
// -3 in cup 0 and 10 in cup 3.
const int32_t ComputerTorqueBonus[4][11] = {{0, -8, -3, -6, -9, -6, -4, -7, -13, -7, -16},
                                            {0, -1, 3, 1, -3, -2, 5, -3, -5, 0, -5},
                                            {0, 6, 8, 7, 7, 6, 8, 5, 2, 7, 0},
                                            {0, 9, 10, 9, 10, 8, 12, 7, 7, 10, 4}};
const char* const CarCodes[11] = {"COO", "BAN", "VAC", "ENF", "RED", "BUS", "MON", "BUG", "SMO", "VEG", "VNT"};
// Indexed by model, not by car, so cars of the same model share one entry.
ModelDriverTraits DriverTraitsTable[11] = {};

namespace {

constexpr double kBodyScale = 0.04596;
// This is 1.1 * kBodyScale, so the contact corners lie 10% outside the mesh bounds, in step with
// the factor 1.1 on the ground probes in startCar.
constexpr double kCornerScale = 0.050556;

[[noreturn]] void fail(const char* text, const char* file = nullptr) {
  logPrintf("%s", text);
  GameFatalExit(1, file);
}

// Zeroed memory from the race group. Callers depend on the zeroes for the fields they leave unset.
// A null result is fatal only when bytes were asked for.
void* raceZeroed(size_t bytes) {
  void* p = memCalloc(raceGroup, uint32_t(bytes));
  if (!p && bytes) FatalOutOfMemory();
  return p;
}

// The vertices follow two count words (vertices, then primitives) and take three signed words
// each: x, y, z.
int32_t* vertexWords(Mesh* m) { return reinterpret_cast<int32_t*>(m + 2); }

// The car-set placement of `kind`, or null.
const PlacementRecord* carPlacement(uint32_t kind) {
  // The low 12 bits of the type are the kind: 10 * model for a body, and that plus 1..4 for its
  // wheels, so model 7 has body 70 and wheels 71..74. The first match wins.
  for (int32_t i = 0; i < carPlacementCount; ++i)
    if ((carPlacements[i].type & 4095u) == kind) return &carPlacements[i];
  return nullptr;
}


struct Bounds {
  int32_t minX = 0, maxX = 0, minZ = 0, maxZ = 0;
};
// Extent of the mesh in x and z only. The first vertex seeds all four limits, so a mesh wholly on
// one side of the origin does not get 0 as a false limit. A mesh without vertices gives all
// zeroes.
Bounds bodyBounds(const Mesh* m) {
  Bounds b;
  const uint32_t n = meshVertexCount(m);
  const int32_t* v = meshVertices(m);
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t x = v[3 * i], z = v[3 * i + 2];
    if (i == 0 || x < b.minX) b.minX = x;
    if (i == 0 || x > b.maxX) b.maxX = x;
    if (i == 0 || z < b.minZ) b.minZ = z;
    if (i == 0 || z > b.maxZ) b.maxZ = z;
  }
  return b;
}

// The body standing on y 0 (y down: its largest y becomes 0), tripled in height under flag 0.
void shiftBody(Mesh* m) {
  const uint32_t n = meshVertexCount(m);
  int32_t* v = vertexWords(m);
  // Height is measured down, so the largest y is the lowest point. With y from -30 to 12, top is
  // 12 and the body ends up at -42..0.
  int32_t top = -1000;
  for (uint32_t i = 0; i < n; ++i) top = std::max(top, v[3 * i + 1]);
  for (uint32_t i = 0; i < n; ++i) v[3 * i + 1] -= top;
  // Tripling comes after the shift, so y 0 stays on the ground and the body grows upwards only:
  // -42 becomes -126.
  if (CheatFlags[0])
    for (uint32_t i = 0; i < n; ++i) v[3 * i + 1] *= 3;
}

// Builds the model's three gear rows from their four-point curves. The curves go down to -50 and
// the table is signed, hence the cast for curveTable's unsigned pointer.
void fillTorque(int32_t model, const TorqueCurve* curves) {
  for (int g = 0; g < TORQUE_GEARS; ++g) {
    const TorqueCurve& c = curves[g];
    curveTable(c.x0, c.y0, c.x1, c.y1, c.x2, c.y2, c.x3, c.y3,
               reinterpret_cast<uint16_t*>(TorqueTable[model][g]));
  }
}

// Fills every table row of model m from the loaded car set. WheelInfo must be allocated before
// this, and startCar may only run after it, because it reads the body mesh, wheel offsets and
// torque rows. A missing placement ends the game.
void loadModel(int32_t m) {
  const PlacementRecord* body = carPlacement(uint32_t(10 * m));
  if (!body) {
    logPrintf("DIDN'T FOUND CAR %d!!\n", m);
    GameFatalExit(1, "CARS\\CARS.PLC");
  }
  // meshOffset counts Mesh words, not bytes, so it is added after the cast.
  Mesh* bodyMesh = reinterpret_cast<Mesh*>(carMeshFile.data) + body->meshOffset;
  CarBodyMesh[m] = bodyMesh;
  shiftBody(bodyMesh);
  for (int w = 0; w < CAR_WHEELS; ++w) {
    const PlacementRecord* wheel = carPlacement(uint32_t(10 * m + 1 + w));
    if (!wheel) {
      logPrintf("DIDN'T FOUND WHEEL %d ON CAR %d!!\n", w, m);
      GameFatalExit(1, "CARS\\CARS.PLC");
    }
    const Mesh* mesh = reinterpret_cast<const Mesh*>(carMeshFile.data) + wheel->meshOffset;
    WheelSourceMesh[m][w] = mesh;
    // buildWheelMesh copies into a fixed buffer of WHEEL_MESH_WORDS and relies on this check. 24
    // vertices and 40 primitives need 72 + 2 + 440 = 514 words and fit in 520; one more primitive
    // makes 525 and stops the game.
    if (CarMeshWords(meshVertexCount(mesh), meshPrimitiveCount(mesh)) > WHEEL_MESH_WORDS)
      fail("TOO LITTLE WHEEL MSH MEMORY!!\n", "CARS\\CARS.MSH");
    // Only x and z differences are kept; a height difference between wheel and body placement is
    // not carried over.
    WheelOffsetX[m][w] = wheel->x - body->x;
    WheelOffsetZ[m][w] = wheel->z - body->z;
    int32_t maxZ = -1000;
    const int32_t* v = meshVertices(mesh);
    for (uint32_t i = 0; i < meshVertexCount(mesh); ++i) maxZ = std::max(maxZ, v[3 * i + 2]);
    WheelInfo[m][w] = {int32_t(meshVertexCount(mesh)), std::abs(maxZ), std::abs(WheelOffsetZ[m][w])};
  }
  // Keyed on player row m, not on the car that drives model m: the cups' torque bonuses were
  // tuned with this.
  const bool computerRow = PlayerRecords ? PlayerRecords[m].kind == 1 : PlayerKind(m) == 1;
  fillTorque(m, computerRow ? ComputerTorqueCurves : ModelTorqueCurves[m]);
}

// The model's wheel mesh w moved by the wheel's offset.
void buildWheelMesh(Mesh* out, int32_t m, int w) {
  const Mesh* src = WheelSourceMesh[m][w];
  // The size computed from the mesh's own counts is capped at the words left in the image, so the
  // copy cannot read past its end.
  const size_t words = std::min<size_t>(size_t(CarMeshWords(meshVertexCount(src), meshPrimitiveCount(src))),
                                        CarSetWordsFrom(src));
  // Clearing first leaves zeroes behind a mesh shorter than the buffer. Starting from the source
  // each time also keeps the offset from being added twice.
  std::memset(out, 0, sizeof(Mesh) * WHEEL_MESH_WORDS);
  std::memcpy(out, src, sizeof(Mesh) * words);
  MoveMeshVertices(out, WheelOffsetX[m][w], WheelOffsetZ[m][w]);
}

// Four vertices in an upright row 15 apart, three lines joining neighbours and one sprite: 2 + 12
// + 12 + 9 = 35 words, within ANTENNA_MESH_WORDS.
void buildAntenna(Mesh* a) {
  const int32_t vertices[4][3] = {{15, -10, 10}, {15, -25, 10}, {15, -40, 10}, {15, -55, 10}};
  a[0] = 4;
  a[1] = 4;
  Mesh* at = a + 2;
  for (const auto& v : vertices)
    for (int32_t c : v) *at++ = Mesh(c);
  for (uint32_t k = 0; k < 3; ++k) {
    const Mesh line[4] = {11, k, k + 1, 244};
    at = std::copy(line, line + 4, at);
  }
  // The sprite scales as they stand: the viewport set-up that computes them runs later.
  const Mesh sprite[9] = {7, 3, 0, 0x7500, 0x1F00, 0x9400, 0,
                          Mesh(50 * SpriteScaleX), Mesh(50 * SpriteScaleY)};
  std::copy(sprite, sprite + 9, at);
}

// A flat rectangle over the body's bounds. The triangles 0-1-3 and 0-3-2 share the diagonal 0-3,
// so the vertex order and the indices must change together. It takes 2 + 12 + 10 = 24 of the
// SHADOW_MESH_WORDS.
void buildShadow(Mesh* s, const Bounds& b) {
  const int32_t vertices[4][3] = {{b.maxX, 0, b.maxZ}, {b.minX, 0, b.maxZ}, {b.maxX, 0, b.minZ}, {b.minX, 0, b.minZ}};
  s[0] = 4;
  s[1] = 2;
  Mesh* at = s + 2;
  for (const auto& v : vertices)
    for (int32_t c : v) *at++ = Mesh(c);
  const Mesh tris[10] = {20, 0, 1, 3, 40, 20, 0, 3, 2, 40};
  std::copy(tris, tris + 10, at);
}

// The clamp keeps the result usable as an index into the model tables.
int32_t carModel(int32_t car) { return std::clamp(PlayerModel(car), 0, CAR_MODELS - 1); }

void startCar(int32_t i) {
  const int32_t m = carModel(i);
  // The grid slot decides the position, not the car's own index.
  const int32_t g = startGridOrder[i];
  const SectionRow& start = SectionTable[0];
  const PlacementRecord& s = levelPlacements[start.marker];
  const double h0 = start.heading;
  const double a = h0 - kGameHalfPi;
  double x, y, z;
  if (carCount == 1) {
    // 25600 moves placement coordinates into the cars' coordinates, and y changes sign. A lone car
    // stands 200 behind the marker on its centre line.
    x = s.x + 25600 - 200 * std::cos(a);
    z = s.z + 25600 - 200 * std::sin(a);
    y = 40 - s.y;
  } else {
    // Two cars to a row, rows 180 apart, 60 to either side of the line. Slot 3 is in row 1: d =
    // -380 and lateral = -60.
    const int32_t row = g / 2;
    const double d = -200 - 180 * row;
    const double lateral = (g % 2 == 0) ? 60 : -60;
    x = s.x + 25600 + d * std::cos(a) - lateral * std::sin(a);
    z = s.z + 25600 + d * std::sin(a) + lateral * std::cos(a);
    y = 30 - s.y;
  }
  const double h = WrapAngle(h0 - kGameHalfPi);
  const Bounds b = bodyBounds(CarBodyMesh[m]);
  // Wheel 0 stands for the front axle and wheel 2 for the rear one.
  const double front = std::abs(WheelOffsetX[m][0]), rear = std::abs(WheelOffsetX[m][2]);

  // The record comes zeroed from CreateCars, so fields not set below start at 0. The exception is
  // torqueBonus, which AssignComputerCars has already written; clearing the record here would lose
  // it.
  CarRecord& c = CarRecords[i];
  c.x = x;
  c.y = y;
  c.z = z;
  c.heading = h;
  c.rearAxleX = x - std::cos(h) * rear;
  c.rearAxleZ = z - std::sin(h) * rear;
  c.frontAxleX = x + std::cos(h) * front;
  c.frontAxleZ = z + std::sin(h) * front;
  c.steeringLock = 10.0;
  c.swayDampAcross = c.swayDampAlong = 0.97;
  c.swayLimitAcross = 35.0;
  c.swayLimitAlong = 20.0;
  c.groundHeight = c.prevGroundHeight = y;
  c.airPitchRate = 0.01;
  c.grip = 0.4;
  c.gear = 1;
  c.displayGear = 0.0;
  // The corners run round the rectangle, so consecutive ones share a side. Probes and body corners
  // both use this order.
  const double longs[4] = {double(b.minX), double(b.minX), double(b.maxX), double(b.maxX)};
  const double lats[4] = {double(b.minZ), double(b.maxZ), double(b.maxZ), double(b.minZ)};
  for (int k = 0; k < 4; ++k) {
    c.probeLong[k] = 1.1 * longs[k];
    c.probeLat[k] = 1.1 * lats[k];
  }
  c.section = c.prevSection = 0;
  // More than 16 sections a lap (or none) gives 0.
  c.quarter = SectionsPerLap > 0 ? int32_t(16.0 / SectionsPerLap) : 0;
  c.racePosition = g;
  c.turboCharge = 100.0;
  c.catchUpTorque = 1.0;
  c.frontAxleDistance = int32_t(front);
  c.rearAxleDistance = int32_t(rear);
  c.meshBounds[0] = b.maxX;
  c.meshBounds[1] = b.minX;
  c.meshBounds[2] = b.maxZ;
  c.meshBounds[3] = b.minZ;
  c.contactBlock[0] = 10.0f;
  c.contactBlock[1] = 4000.0f;
  // These point into the shared TorqueTable, so cars of the same model read the same rows.
  for (int k = 0; k < TORQUE_GEARS; ++k) c.torqueRows[k] = TorqueTable[m][k];

  BodyRecord& body = BodyRecords[i];
  body.mass = ModelMass[m];
  body.inertia = 8000.0;
  body.restitution = 0.6;
  // Lever arms in body units, deliberately scaled beyond the wheel positions: a front distance of
  // 60 gives 1.5 * 60 * 0.04596, about 4.14.
  body.axleFront = 1.5 * front * kBodyScale;
  body.axleRear = 2.0 * rear * kBodyScale;
  body.heading = h;
  body.spin = 0;
  body.posX = x * kBodyScale;
  body.posZ = z * kBodyScale;
  // Entries 0..2 take x and 3..5 take z, so all copies agree with the start position.
  for (int k = 0; k < 3; ++k) {
    body.posCopies[k] = body.posX;
    body.posCopies[3 + k] = body.posZ;
  }
  body.gripLong = body.gripLat = 4.2;
  for (int k = 0; k < 4; ++k) {
    body.cornerLong[k] = kCornerScale * longs[k];
    body.cornerLat[k] = kCornerScale * lats[k];
  }
  body.radius = 4.0;

  for (int w = 0; w < CAR_WHEELS; ++w) buildWheelMesh(CarWheelMeshes[i][w], m, w);
  // For other models the antenna row keeps the zeroes it was allocated with.
  if (m == ANTENNA_MODEL) buildAntenna(CarAntennaMeshes[i]);
  buildShadow(CarShadowMeshes[i], b);
}

}  // namespace

// Words from m to the end of the car-set image. It is 0 without an image or when m lies outside
// it, which makes buildWheelMesh copy nothing.
size_t CarSetWordsFrom(const Mesh* m) {
  const auto* base = reinterpret_cast<const Mesh*>(carMeshFile.data);
  const size_t total = carMeshFile.size / 4;
  if (!base || m < base) return 0;
  const size_t at = size_t(m - base);
  return at < total ? total - at : 0;
}

// Works in place and adds up: a second call moves the mesh again. y is left alone.
void MoveMeshVertices(Mesh* m, int32_t dx, int32_t dz) {
  int32_t* v = vertexWords(m);
  for (uint32_t i = 0; i < meshVertexCount(m); ++i) {
    v[3 * i] += dx;
    v[3 * i + 2] += dz;
  }
}

// Restores the car's four wheel meshes from the source, dropping any changes made to the private
// copies. Outside a race, or for a car index out of range, it does nothing.
void RebuildCarWheelMeshes(int32_t car) {
  if (!CarWheelMeshes || car < 0 || car >= carCount) return;
  for (int w = 0; w < CAR_WHEELS; ++w) buildWheelMesh(CarWheelMeshes[car][w], carModel(car), w);
}

void CreateCars() {
  carCount = std::clamp(raceCarCount, 1, int32_t(MAX_CARS));
  CarRecords = static_cast<CarRecord*>(raceZeroed(sizeof(CarRecord) * size_t(carCount)));
  WheelInfo = static_cast<WheelInfoRow(*)[CAR_WHEELS]>(raceZeroed(sizeof(WheelInfoRow) * CAR_MODELS * CAR_WHEELS));
  BodyRecords = static_cast<BodyRecord*>(raceZeroed(sizeof(BodyRecord) * size_t(carCount)));
  // Must come after CarRecords is allocated, or the torque bonuses are skipped, and before
  // startCar, which chooses meshes, mass and curves by the player's model.
  AssignComputerCars();
  for (int32_t m = 0; m < CAR_MODELS; ++m) loadModel(m);
  CarWheelMeshes = static_cast<WheelMeshSet*>(raceZeroed(sizeof(WheelMeshSet) * size_t(carCount)));
  CarAntennaMeshes = static_cast<Mesh(*)[ANTENNA_MESH_WORDS]>(raceZeroed(sizeof(Mesh) * ANTENNA_MESH_WORDS * size_t(carCount)));
  CarShadowMeshes = static_cast<Mesh(*)[SHADOW_MESH_WORDS]>(raceZeroed(sizeof(Mesh) * SHADOW_MESH_WORDS * size_t(carCount)));
  for (int32_t i = 0; i < carCount; ++i) startCar(i);
}

void CreateSkidMarkHandles() {
  SkidMarkHandles = static_cast<ObjectHandle*>(raceZeroed(sizeof(ObjectHandle) * SKID_MARKS));
  // The mesh buffers are not in the race group, so marks of an earlier race would otherwise
  // remain.
  std::memset(SkidMarkMeshes, 0, sizeof SkidMarkMeshes);
  for (int i = 0; i < SKID_MARKS; ++i)
    if (QU_CREATEOBJECT(&SkidMarkHandles[i], SkidMarkEmptyMesh, 0, 0, 0, -1, 0) != 0)
      fail("Maximum of objects reached!\n");
  SkidMarkNextFree = 0;
}

void CreateWeather() {
  WeatherFrameCounter = 0;
  // Kinds 1 and 2 get drop meshes and objects, kinds 1 and 3 a sound voice; kind 0 gets neither.
  WeatherKind = raceTrack == 0 ? 1 : raceTrack == 4 ? 2 : raceTrack == 1 ? 3 : 0;
  // Reset before the kind is tested, so kinds without objects or voices end with null and 0
  // instead of an earlier race's values.
  WeatherDropMesh[0] = WeatherDropMesh[1] = nullptr;
  WeatherHandles = nullptr;
  WeatherVoices[0] = WeatherVoices[1] = 0;
  const int32_t viewports = std::max(viewportCount, 1);
  if (WeatherKind == 1 || WeatherKind == 2) {
    for (Mesh*& m : WeatherDropMesh) m = static_cast<Mesh*>(raceZeroed(WEATHER_MESH_BYTES));
    // The allocation is capped at WEATHER_VIEWPORTS, so the loop below has to stop with an error
    // before it indexes a further viewport.
    WeatherHandles = static_cast<ObjectHandle*>(
        raceZeroed(sizeof(ObjectHandle) * WEATHER_OBJECTS * size_t(std::min(viewports, WEATHER_VIEWPORTS))));
    const CarRecord& car = CarRecords[0];
    for (int32_t v = 0; v < viewports; ++v) {
      if (v >= WEATHER_VIEWPORTS) fail("Error, does not support more than 2 cameras!!!\n");
      WeatherDropMesh[v][0] = WeatherDropMesh[v][1] = 0;
      for (int k = 0; k < WEATHER_OBJECTS; ++k) {
        // A viewport's handles lie together, and all of them show that viewport's single drop
        // mesh. They start at car 0, whichever viewport they belong to.
        ObjectHandle& h = WeatherHandles[v * WEATHER_OBJECTS + k];
        h.x = int32_t(car.x);
        h.y = int32_t(car.y);
        h.z = int32_t(car.z);
        h.angle1 = h.angle2 = h.angle3 = 0;
        if (QU_CREATEOBJECT(&h, WeatherDropMesh[v], 2, 200, 0, 1000, 0) != 0)
          fail("Error while creating the weather");
        QU_PLACEOBJECT(&h);
      }
    }
    for (int v = 0; v < WEATHER_VIEWPORTS; ++v) {
      WeatherDrift[v] = {0, 0};
      SnowPhase[v] = 0;
    }
  }
  if (WeatherKind == 1 || WeatherKind == 3)
    for (int32_t v = 0; v < std::min(viewports, WEATHER_VIEWPORTS); ++v)
      WeatherVoices[v] = PlayPositionedSound(1, 0, WeatherKind == 1 ? 0 : 2, -1, 0, 0, 0, 0, 0);
}

// Needs CreateCars to have run, because CreateWeather places its objects at CarRecords[0].
void CreateEffectPool() {
  CreateSkidMarkHandles();
  EffectHandles = static_cast<ObjectHandle*>(raceZeroed(sizeof(ObjectHandle) * EFFECT_SLOTS));
  // A new race starts from empty slots and buffers whatever the last one left.
  std::memset(EffectRecords, 0, sizeof EffectRecords);
  std::memset(EffectMeshBuffers, 0, sizeof EffectMeshBuffers);
  for (int i = 0; i < EFFECT_SLOTS; ++i) {
    // Set after the memset, which would otherwise wipe the free mark.
    EffectRecords[i].w[0] = EFFECT_FREE;
    if (QU_CREATEOBJECT(&EffectHandles[i], EffectMeshBuffers[i], 1, 0, 0, -1, 0) != 0)
      fail("Error while creating the world");
  }
  CreateWeather();
}

// Gives each computer player a model, name and awareness, and its car a torque bonus. In cup 0
// with a human in model 3, the first computer car gets 1; the second would get 3, so it takes
// column 5, model 6; the third goes on with column 2, model 5.
void AssignComputerCars() {
  const int32_t cup = std::clamp(raceCup, 0, 3);
  bool human[11] = {};
  for (int i = 0; i < CarsInRace; ++i)
    if (PlayerRecords[i].kind != 1 && PlayerRecords[i].model >= 0 && PlayerRecords[i].model <= 10)
      human[PlayerRecords[i].model] = true;
  int k = 0, f = 5, wrapped = 0;
  for (int i = 0; i < CarsInRace; ++i) {
    PlayerRecord& p = PlayerRecords[i];
    if (p.kind != 1) continue;
    const int32_t candidate = ComputerModels[cup][k % 10];
    if (!human[candidate]) {
      p.model = candidate;
    } else {
      // The fallback index wraps to the row's start, once, when humans hold its tail.
      while (human[ComputerModels[cup][f]] && wrapped < 10) {
        f = (f + 1) % 10;
        ++wrapped;
      }
      p.model = ComputerModels[cup][f];
      f = (f + 1) % 10;
    }
    // k advances even when a replacement was used, so the next computer car tries the next column.
    ++k;
  }
  for (int i = 0; i < CarsInRace; ++i) {
    PlayerRecord& p = PlayerRecords[i];
    if (p.kind != 1) continue;
    std::snprintf(p.name, sizeof p.name, "%s", CarCodes[p.model]);
    // Awareness rises with the cup: 0.4, 0.59, 0.78, 0.97.
    DriverTraitsTable[p.model].awareness = 0.4 + 0.19 * cup;
  }
  // The cup sets the computer cars' strength: extra torque by cup and model.
  if (!CarRecords) return;
  // Reached only when the car records exist; without them the models and names are still assigned.
  // Cup 2 with model 3 reads column 5, a bonus of 6. Human cars are set to 0.
  for (int i = 0; i < CarsInRace && i < carCount; ++i) {
    const PlayerRecord& p = PlayerRecords[i];
    CarRecords[i].torqueBonus = p.kind == 1 ? ComputerTorqueBonus[cup][ModelColumn[std::clamp(p.model, 0, 10)]] : 0;
  }
}
