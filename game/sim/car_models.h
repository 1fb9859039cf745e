// The car models' tables and the cars' private meshes, filled by CreateCars once per race from the
// car set (CARS.PLC into CARS.MSH). World construction makes the cars' scene objects from them, the
// car placement rewrites the private meshes every frame, the drive train reads the torque curves
// and the skid marks the wheel sizes.
#pragma once
#include <cstdint>

#include "engine/world/world.h"
#include "game/state/records.h"

constexpr int CAR_MODELS = 11;
constexpr int CAR_WHEELS = 4;
constexpr int TORQUE_GEARS = 3;
constexpr int TORQUE_BINS = 200;    // speed bins 0..199
constexpr int WHEEL_MESH_WORDS = 520;   // 3 x vertices + 2 + 11 x primitives at most
constexpr int ANTENNA_MESH_WORDS = 50;  // model 7 only
constexpr int SHADOW_MESH_WORDS = 30;   // 4 vertices, 2 flat translucent triangles
constexpr int ANTENNA_MODEL = 7;

// Mass of each model (kg).
extern const int32_t ModelMass[CAR_MODELS];

struct WheelInfoRow {
  int32_t vertexCount;
  int32_t maxZ;     // |largest vertex z of the wheel mesh|: the wheel's half width
  int32_t offsetZ;  // |WheelOffsetZ|: the wheel's distance from the axle centre
};

using WheelMeshSet = Mesh[CAR_WHEELS][WHEEL_MESH_WORDS];  // a car's four private wheel meshes

// The models' tables and the cars' meshes in one record, so that a test puts them back at once
// (carModelsState = CarModelsState{}); the code uses them by the names below.
struct CarModelsState {
  // The body mesh of each model inside the loaded car-set image: shifted so that its largest y is 0
  // (tripled under cheat flag 0). Changed in place, so every race loads a fresh image.
  Mesh* CarBodyMesh[CAR_MODELS] = {};
  // The wheel meshes as loaded (inside the car-set image).
  const Mesh* WheelSourceMesh[CAR_MODELS][CAR_WHEELS] = {};
  // Wheel placement minus body placement, x and z.
  int32_t WheelOffsetX[CAR_MODELS][CAR_WHEELS] = {};
  int32_t WheelOffsetZ[CAR_MODELS][CAR_WHEELS] = {};
  // 11 x 4 rows in the race group (null outside a race): WheelInfo[model][wheel].
  WheelInfoRow (*WheelInfo)[CAR_WHEELS] = nullptr;
  // Drive-torque curves by model, gear 1..3 (rows 0..2) and speed bin; CarRecord::torqueRows points
  // at the model's three rows.
  int16_t TorqueTable[CAR_MODELS][TORQUE_GEARS][TORQUE_BINS] = {};

  // Per car (carCount rows each, race group, null outside a race): the four private wheel meshes
  // (the model's wheel mesh moved by the wheel's offset), the antenna mesh (written for model-7
  // cars only) and the shadow mesh.
  WheelMeshSet* CarWheelMeshes = nullptr;
  Mesh (*CarAntennaMeshes)[ANTENNA_MESH_WORDS] = nullptr;
  Mesh (*CarShadowMeshes)[SHADOW_MESH_WORDS] = nullptr;
};
extern CarModelsState carModelsState;
inline auto& CarBodyMesh = carModelsState.CarBodyMesh;
inline auto& WheelSourceMesh = carModelsState.WheelSourceMesh;
inline auto& WheelOffsetX = carModelsState.WheelOffsetX;
inline auto& WheelOffsetZ = carModelsState.WheelOffsetZ;
inline auto& WheelInfo = carModelsState.WheelInfo;
inline auto& TorqueTable = carModelsState.TorqueTable;
inline auto& CarWheelMeshes = carModelsState.CarWheelMeshes;
inline auto& CarAntennaMeshes = carModelsState.CarAntennaMeshes;
inline auto& CarShadowMeshes = carModelsState.CarShadowMeshes;

// Words a mesh of v vertices and p primitives takes by the car set's budget rule.
inline int64_t CarMeshWords(uint32_t vertices, uint32_t primitives) {
  return 3 * int64_t(vertices) + 2 + 11 * int64_t(primitives);
}
