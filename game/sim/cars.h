// Load-step work on the cars and the reusable scene objects: the cars on the start grid with their
// per-model tables and private meshes, the chase cameras' seeds, the skid-mark and effect pools and
// the weather. Every failure ends the program with its log line (exit code 1).
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/sim/car_models.h"
#include "game/sim/effect_pool.h"
#include "game/state/cameras.h"

// Load step 2, after the section table: per-model tables, CarRecords, BodyRecords, the computer
// cars' models (AssignComputerCars), private meshes.
void CreateCars();
// Gives every computer player row a model no human drives, from its cup's row of ComputerModels,
// and the model's code as its name, and sets the computer cars' torque bonus of their cup.
void AssignComputerCars();
extern const int32_t ComputerModels[4][10];
// Each model's column of ComputerTorqueBonus, and the extra torque of a computer car by cup.
extern const int32_t ModelColumn[11];
extern const int32_t ComputerTorqueBonus[4][11];
extern const char* const CarCodes[11];
// What the computer drivers read of each model (start values; awareness set per race).
struct ModelDriverTraits {
  double awareness;
};
extern ModelDriverTraits DriverTraitsTable[11];
// Load step 3: CreateSkidMarkHandles, the effect objects, CreateWeather.
void CreateEffectPool();
void CreateSkidMarkHandles();
void CreateWeather();

// Words of the loaded car-set image from `m` to its end; 0 when `m` lies outside it. Mesh copies
// stop there: the budget rule counts 11 words a primitive, more than most records take.
size_t CarSetWordsFrom(const Mesh* m);
// Adds (dx, dz) to the x and z of every vertex.
void MoveMeshVertices(Mesh* m, int32_t dx, int32_t dz);

// The torque curves: four points (x, y) per gear, for each model and for the computer set.
struct TorqueCurve {
  int32_t x0, y0, x1, y1, x2, y2, x3, y3;
};
extern const TorqueCurve ModelTorqueCurves[CAR_MODELS][TORQUE_GEARS];
extern const TorqueCurve ComputerTorqueCurves[TORQUE_GEARS];

// Car `car`'s four private wheel meshes built again from its model's wheel meshes (a squash
// restore, a restart).
void RebuildCarWheelMeshes(int32_t car);
