#include "game/sim/world_tick.h"

#include <cmath>

#include "engine/core/maths.h"
#include "game/sim/effects.h"
#include "game/sim/ghost.h"
#include "game/sim/race_step.h"
#include "game/sim/view_state.h"
#include "game/sim/weather.h"
#include "game/state/race_state.h"
#include "game/state/records.h"

namespace {

void displayAngles(CarRecord& c) {
  if (c.flipCounter == 0) {
    const double target1 = (c.swayAcross + c.tiltAcross * 180 / kPi) * 10;
    c.displayAngle1 += (target1 - c.displayAngle1) / 4;
    double d = std::fmod((c.swayAlong + c.tiltAlong * 180 / kPi) * 10 - c.displayAngle2, 3600.0);
    while (d > 1800) d -= 3600;
    while (d < -1800) d += 3600;
    c.displayAngle2 += d / 4;
  } else {
    c.displayAngle1 = c.tiltAcross * 1800 / kPi;
    c.displayAngle2 = c.tiltAlong * 1800 / kPi;
  }
}

}  // namespace

void AdvanceResultsReveal() {
  resultsRevealCounter += 10;
  if (resultsRevealCounter <= 319) return;
  resultsRevealCounter = 319;
  if (raceMode == 3) {
    // Rows count down from the last car's row, whatever the field size.
    if ((carCount - 1) - resultsRow < outCarCount - 1) {
      resultsRow -= 1;
      resultsRevealCounter = 0;
    }
    return;
  }
  if (resultsRow < outCarCount - 1) {
    resultsRow += 1;
    resultsRevealCounter = 0;
  }
  // The ghost's row only exists where a ghost ran; elsewhere the best ghost time is stale.
  if (raceMode == 2 && raceGhost != 0 && raceSeconds > double(GhostBestTime / 100) && resultsRow < 2 &&
      ((CarRecords[0].out == 0 && outCarCount == 0) || (CarRecords[0].out != 0 && outCarCount == 1))) {
    resultsRow += 1;
    resultsRevealCounter = 0;
  }
}

void TickCarsAndWorld() {
  for (int32_t i = 0; i < carCount; ++i) {
    currentCar = i;
    CarRecord& c = CarRecords[i];
    displayAngles(c);
    EmitSurfaceSparks();
    if (c.blowTimer > 0 && c.blowTimer < 10) c.blowTimer += 0.3;
  }
  currentCar = carCount;
  UpdateWeather();
  // The cars shown are out and the after-finish timer has reached 120: the TV phase.
  if (carCount > 0 && TvPhase() && leaveRequested == 0) AdvanceResultsReveal();
  if (resultsState == 7 && resultsSwingAngle < 1.57) resultsSwingAngle += 0.1;
}
