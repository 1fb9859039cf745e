// The car models' tables and the cars' private meshes (see car_models.h); filled by CreateCars.
#include "game/sim/car_models.h"

const int32_t ModelMass[CAR_MODELS] = {500, 570, 750, 570, 600, 1000, 1000, 500, 1000, 600, 500};

constinit CarModelsState carModelsState;
