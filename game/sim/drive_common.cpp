// What the drive train's files share: the saved controls, the rev references and the sounds.
#include <cmath>
#include <cstring>

#include "engine/sound/sound.h"
#include "game/sim/drive.h"
#include "game/sim/drive_tables.h"
#include "game/sim/view_state.h"

int32_t SavedDriveControls[11][4] = {};

void ClearDriveControls() { std::memset(SavedDriveControls, 0, sizeof SavedDriveControls); }

namespace {

// The x of each gear curve's third point: where its torque reaches zero.
constexpr int32_t kRevReference[11][3] = {{60, 90, 131},  {60, 100, 135}, {60, 85, 122}, {60, 105, 130},
                                          {60, 95, 131},  {60, 90, 129},  {60, 100, 136}, {60, 100, 126},
                                          {60, 95, 124},  {50, 105, 137}, {50, 110, 140}};
constexpr int32_t kComputerRevReference[3] = {60, 100, 135};

}  // namespace

int32_t RevReference(int32_t model, int32_t gear, bool computer) {
  const int32_t g = gear >= 0 && gear <= 2 ? gear : 0;
  if (computer) return kComputerRevReference[g];
  return kRevReference[model >= 0 && model <= 10 ? model : 0][g];
}

uint32_t DriveSound(const CarRecord& c, int32_t group, int32_t sample, int32_t volume) {
  return PlayPositionedSound(0, group, sample, 0, volume, 22000, 0, float(std::trunc(c.rearAxleX)),
                             float(std::trunc(c.rearAxleZ)));
}

void StopTurboVoice(const CarRecord& c) {
  if (Voice* v = sndVoice(uint32_t(c.turboVoice))) v->rate = 0;
}

