// What the race picture and the simulation share: the viewed car, the sprite scales, the TV
// cameras and the phase tests.
#include "game/sim/view_state.h"

#include "game/sim/race_step.h"
#include "game/state/cameras.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/sections.h"

// constinit sets the record before any dynamic initialiser runs, so code that reads it through the
// header's references during start-up finds the defaults.
constinit ViewState viewState;

// Seven tracks of three rows: track 2, camera 1 is row 7, the one that starts with 30184.
const float TvCameraTable[21][5] = {
    {27271, 1380, 24168, 1.00f, 1.71f}, {25496, 685, 29226, 0.74f, 4.67f}, {20893, 930, 21161, 0.86f, 0.46f},
    {25763, 2415, 25466, 1.09f, 3.95f}, {25467, 580, 28550, 0.64f, 4.52f}, {27824, 930, 23659, 0.81f, 5.87f},
    {29574, -396, 24628, 1.10f, 0.81f}, {30184, -397, 21494, 0.95f, 5.84f}, {23627, -745, 29066, 0.82f, 4.90f},
    {19066, 895, 25362, 0.95f, 2.42f},  {25317, 1035, 21688, 1.06f, 4.88f}, {27566, -220, 32713, 0.76f, 3.17f},
    {25187, 245, 24708, 0.94f, 0.27f},  {29237, 155, 23979, 0.91f, 5.11f},  {23877, 1265, 20036, 1.03f, 2.35f},
    {26833, 290, 27697, 0.78f, 0.28f},  {21149, 660, 26885, 0.87f, 0.41f},  {19892, 190, 24149, 0.75f, 5.04f},
    {26307, 510, 28597, 0.88f, 4.71f},  {29128, 160, 25507, 0.65f, 0.74f},  {21943, 475, 24885, 0.84f, 6.12f},
};

namespace {
// A car that is not in the race counts as not out, so in split screen TvPhase stays false unless
// both cars exist. Callers pass 0 or 1; a negative index is not tested.
bool carOut(int32_t car) { return CarRecords && car < carCount && CarRecords[car].out != 0; }
}  // namespace

bool SplitViewsShown() { return raceSplitScreen != 0 && splitCollapsed == 0; }

bool TvPhase() {
  if (afterFinishTimer < 120.0) return false;
  return raceSplitScreen ? carOut(0) && carOut(1) : carOut(0);
}

SectionView SectionViewOf(int32_t s) {
  SectionView v{false, 0, 0, 0, 0.0};
  // The range is tested before the sign is dropped, so negating s cannot overflow and the row
  // stays inside the table. Section -12 reads row 12, but with its alternative marker and heading.
  if (!SectionTable || s <= -MAX_SECTIONS || s >= MAX_SECTIONS) return v;
  const SectionRow& row = SectionTable[s < 0 ? -s : s];
  const int32_t marker = s < 0 ? row.alternativeMarker : row.marker;
  if (marker < 0 || marker >= placementCount || !PlacementTypeFields) return v;
  const PlacementTypeRow& t = PlacementTypeFields[marker];
  v.valid = true;
  v.group = static_cast<int32_t>(t.group);
  v.slope = static_cast<int32_t>(t.slope);
  v.sign = static_cast<int32_t>(t.spare);
  v.heading = s < 0 ? row.alternativeHeading : row.heading;
  return v;
}

// All three outputs are written on either path, so callers need not set them beforehand.
void ChaseCameraProjection(int32_t car, int32_t* xScale, int32_t* yScale, double* nearDistance) {
  if (CameraRecords && CarRecords && car >= 0 && car < carCount) {
    *xScale = CameraRecords[car].xScale;
    *yScale = CameraRecords[car].yScale;
    *nearDistance = CameraRecords[car].nearDistance;
    return;
  }
  *xScale = 200;
  *yScale = 164;
  *nearDistance = 25.0;
}
