// The drive train's per-model tables and the helpers its files share.
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/core/maths.h"
#include "game/sim/race_step.h"
#include "game/state/race_state.h"
#include "game/state/records.h"

struct DriveModel {
  int32_t boostPower;
  double chargeRate;
  double steerDivisor;
  double lowSpeedLimit;  // km/h
  double lowSpeedSpan;
};

inline constexpr DriveModel kDriveModels[11] = {
    {110, 0.55, 14, 20.0, 90.0},  {250, 0.4, 6, 40.0, 90.0},   {125, 0.6, 16, 40.0, 90.0},
    {280, 0.4, 11, 40.0, 80.0},   {220, 0.45, 9, 40.0, 80.0},  {210, 0.4, 7, 130.0, 205.0},
    {370, 0.4, 10, 40.0, 90.0},   {200, 0.5, 8, 40.0, 80.0},   {190, 0.55, 9, 130.0, 205.0},
    {375, 0.4, 5, 40.0, 80.0},    {380, 0.4, 5, 40.0, 80.0}};
// Computer drivers' boost power and low-speed steering.
inline constexpr int32_t kComputerBoostPower = 145;
inline constexpr double kComputerLowSpeedLimit = 40.0;
inline constexpr double kComputerLowSpeedSpan = 90.0;
inline constexpr double kCupSpeedDivisor[4] = {1.0, 1.15, 1.3, 1.3};

inline int32_t driveModelOf(int32_t car) {
  const int32_t m = PlayerModel(car);
  return m >= 0 && m <= 10 ? m : 0;
}
inline const PlayerRecord* drivePlayer(int32_t car) {
  return PlayerRecords && car >= 0 && car < PLAYER_ROWS ? &PlayerRecords[car] : nullptr;
}
inline bool driveComputer(int32_t car) { return PlayerKind(car) == 1; }
inline int32_t driveInput(int32_t car) {
  const PlayerRecord* p = drivePlayer(car);
  return p ? p->input : 0;
}
// Rolling forward: the rear axle moves within a quarter turn of the heading.
inline bool rollsForward(const CarRecord& c) {
  return (c.rearSlip > -kPi / 2 && c.rearSlip < kPi / 2) || c.rearSlip > 3 * kPi / 2;
}
// The speed bin of a body speed (m/s) under a divisor: at most 199, and 199 for nonsense.
inline int32_t speedBin(double speed, double divisor) {
  const double b = std::trunc(std::fabs(std::trunc(speed * 3.6)) / divisor);
  return b < 199 ? int32_t(b) : 199;
}
// An out car that is not on autopilot gives up a while after its finish.
inline bool outAndDone(const CarRecord& c) {
  return c.out && !c.autopilot && raceSeconds > c.raceTime + 0.4 * (carCount - c.finishPlace);
}

// The drive train's one-shot sounds, at the rear axle.
uint32_t DriveSound(const CarRecord& c, int32_t group, int32_t sample, int32_t volume);
inline uint32_t GearChangeSound(const CarRecord& c) { return DriveSound(c, 4, 2, 0xD000); }
// Stops the car's turbo voice (a stale or 0 handle is skipped).
void StopTurboVoice(const CarRecord& c);
