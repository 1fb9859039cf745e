// The drive train every car is driven through: engine force with its gears, turbo, brake and
// steering, the automatic gear choice, and the car's engine and rolling sounds. All of it works on
// currentCar (AutoSelectGear on the car it is given).
#pragma once
#include <cstdint>

// A throttle of this value repeats the car's saved controls instead of the four arguments.
constexpr int32_t REPEAT_CONTROLS = 7938;

// Throttle and brake 0..100, steering -100..100 (+100 raises the heading), boost request 0 none,
// 1 boost held, 2 start boost.
void ApplyCarControls(int32_t throttle, int32_t brake, int32_t steer, int32_t boost);
void UpdateEngineForce(int32_t force, int32_t forward);
void UpdateBrake(int32_t brake);
void UpdateTurbo();
void UpdateSteering(int32_t steer);
void AutoSelectGear(int32_t car);

// The controls each car was last given: throttle, brake, steering, boost request.
extern int32_t SavedDriveControls[11][4];
void ClearDriveControls();

// Speed bin at which gear g's torque curve reaches zero, for a car model or the computer set.
int32_t RevReference(int32_t model, int32_t gear, bool computer);

// Rolling noise and engine voices of currentCar (and the ghost's engine in a time trial).
void UpdateSurfaceSound();
void UpdateEngineSound();
// Gain 0..1 of a car sound at (x, z) for the listeners; surface = the rolling noise's form.
double CarSoundGain(double x, double z, bool surface);
