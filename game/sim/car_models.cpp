// The car models' tables and the cars' private meshes (see car_models.h); filled by CreateCars.
#include "game/sim/car_models.h"

const int32_t ModelMass[CAR_MODELS] = {500, 570, 750, 570, 600, 1000, 1000, 500, 1000, 600, 500};

Mesh* CarBodyMesh[CAR_MODELS] = {};
const Mesh* WheelSourceMesh[CAR_MODELS][CAR_WHEELS] = {};
int32_t WheelOffsetX[CAR_MODELS][CAR_WHEELS] = {};
int32_t WheelOffsetZ[CAR_MODELS][CAR_WHEELS] = {};
WheelInfoRow (*WheelInfo)[CAR_WHEELS] = nullptr;
int16_t TorqueTable[CAR_MODELS][TORQUE_GEARS][TORQUE_BINS] = {};

WheelMeshSet* CarWheelMeshes = nullptr;
Mesh (*CarAntennaMeshes)[ANTENNA_MESH_WORDS] = nullptr;
Mesh (*CarShadowMeshes)[SHADOW_MESH_WORDS] = nullptr;
