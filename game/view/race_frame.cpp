// One frame of the running race: the cameras of the viewports, the world pass, the heads-up
// display, the start arrows, the iris and the TV phase after the finish.
#include <cmath>
#include <cstring>

#include "engine/core/maths.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/world/world.h"
#include "game/sim/race_step.h"
#include "game/sim/world_build.h"
#include "game/state/cameras.h"
#include "game/state/game_state.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/utils.h"
#include "game/view/race_end.h"
#include "game/view/race_view.h"
#include "game/view/screen.h"

namespace {

// Position and view angles; the angles are in tenths of a degree, 3600 to a turn.
struct ViewCamera {
  double x, y, z, pitch, yaw;
};

bool carExists(int32_t car) { return CarRecords && car >= 0 && car < carCount; }
bool carOut(int32_t car) { return carExists(car) && CarRecords[car].out != 0; }

// Adds or takes off whole turns: -900 becomes 2700.
double wrapTenths(double t) {
  while (t < 0) t += 3600;
  while (t > 3599) t -= 3600;
  return t;
}

// Steps 5 and 6: the chase or look-back camera of a car, or the in-car camera under flag 5.
ViewCamera carCamera(int32_t car) {
  // With no camera records or no such car, the view stays at the origin, unless the in-car branch
  // below fills it in.
  ViewCamera v{0, 0, 0, 0, 0};
  if (CameraRecords && carExists(car)) {
    const CameraRecord& c = CameraRecords[car];
    const bool back = CarRecords[car].lookBack != 0;
    v.x = back ? c.lookBackX : c.forwardX;
    v.z = back ? c.lookBackZ : c.forwardZ;
    v.yaw = back ? c.lookBackViewHeading : c.viewHeading;
    v.y = c.height;
    v.pitch = c.crashPitch + c.pitchBase + c.pitchTerm;
  }
  if (CheatFlags[5] != 0 && carExists(car)) {
    const CarRecord& r = CarRecords[car];
    // The eye sits 150 behind the car along its heading and 100 above it. Heading runs in radians
    // and yaw the other way round in tenths, so heading 0 gives yaw 900 and a half turn gives
    // -900, wrapped to 2700.
    v.x = r.x - std::cos(r.heading) * 150;
    v.z = r.z - std::sin(r.heading) * 150;
    v.y = r.y + 100;
    v.pitch = 150;
    v.yaw = wrapTenths(900 - r.heading * 1800 / kPi);
  }
  return v;
}

ViewCamera tvCamera(int32_t index) {
  // Three cameras per track: track 2, camera 1 is row 7. A row outside the 21 falls back to 0.
  const int32_t row = raceTrack * 3 + index;
  const float* t = TvCameraTable[row >= 0 && row < 21 ? row : 0];
  // The height sways by 8 either way with the race clock, and the table's radians are turned into
  // tenths of a degree.
  return ViewCamera{t[0], t[1] + 8 * std::sin(raceClockTicks / 20), t[2], double(t[3]) * 1800 / kPi,
                    double(t[4]) * 1800 / kPi};
}

// Sets the camera's gather value from the viewed car's section. On the listed tracks a section
// outside the ranges gives 0, so on track 0 section 40 gives 30 and section 50 gives 0.
void gatherSquare(int32_t s) {
  if (!worldCamera) return;
  int32_t n = 0;
  switch (raceTrack) {
    case 0: n = s >= 37 && s <= 45 ? 30 : s >= 125 && s <= 139 ? 35 : 0; break;
    case 1: n = s >= -123 && s <= -114 ? 30 : 0; break;
    case 3: n = s >= 1 && s <= 29 ? 25 : s >= 188 && s <= 196 ? 30 : 0; break;
    case 4: n = s >= 7 && s <= 13 ? 35 : 0; break;
    case 5: n = s >= 28 && s <= 69 ? 30 : 0; break;
    default: return;  // the world construction's value stands
  }
  worldCamera->gatherSquare = n;
}

void fillOverlay(int32_t row, uint8_t colour) {
  int32_t r[4];
  PlayerViewport(row, r);
  const int32_t x0 = std::max(r[0], 0), y0 = std::max(r[1], 0);
  // The viewport's right and bottom edges are exclusive; clamping to the buffer keeps the fill
  // inside the overlay even if a viewport reaches beyond it.
  const int32_t x1 = std::min(r[2], SCREEN_BUFFER_WIDTH), y1 = std::min(r[3], SCREEN_BUFFER_HEIGHT);
  for (int32_t y = y0; y < y1; ++y)
    if (x1 > x0) std::memset(overlayBuffer + y * SCREEN_BUFFER_WIDTH + x0, colour, size_t(x1 - x0));
}

// The arrows' handles follow the cars' in the same array: with four cars, viewport 1 uses entry 5.
ObjectHandle* arrowHandle(int32_t vp) { return CarNameHandles && carCount > 0 ? &CarNameHandles[carCount + vp] : nullptr; }

// Steps 10 to 15 for one viewport.
void drawViewport(int32_t vp, const ViewCamera& v, int32_t cameraCar, int32_t row, int32_t centreX, int32_t group,
                  bool arrowsOn, int32_t hudCar, bool hud) {
  // The camera, clip and group filter are shared by both viewports, so all of them are set again
  // before each scene is rendered.
  if (WorldCamera* c = worldCamera) {
    c->x = v.x, c->y = v.y, c->z = v.z;
    c->pitch = v.pitch, c->yaw = v.yaw, c->roll = 0;
    c->aimFlag = 0;
    c->rollSource = 0;
    if (CameraRecords && carExists(cameraCar)) {
      c->xScale = CameraRecords[cameraCar].xScale;
      c->yScale = CameraRecords[cameraCar].yScale;
      c->nearDistance = static_cast<int32_t>(CameraRecords[cameraCar].nearDistance);
    }
    c->centreX = centreX;
  }
  ObjectHandle* arrow = arrowHandle(vp);
  // Placed only for this viewport's render and hidden right after it, so one player's arrow does
  // not show in the other's view. DrawRaceFrame blinks them in steps of eight: on for a countdown
  // of 64 to 71, off for 72 to 79.
  if (arrowsOn && arrow && arrow->object && !arrow->placed) QU_PLACEOBJECT(arrow);
  int32_t r[4];
  PlayerViewport(row, r);
  worldMainView.drawList = worldDrawList;
  worldMainView.xOffset = worldMainView.yOffset = 0;
  worldMainView.colourTable = levelTabFile.size >= TABLE_BYTES ? levelTabFile.data : nullptr;
  // The clip edges are inclusive, hence one less than the viewport's exclusive right and bottom.
  worldMainView.clipX0 = r[0], worldMainView.clipY0 = r[1], worldMainView.clipX1 = r[2] - 1,
  worldMainView.clipY1 = r[3] - 1;
  worldGroupFilter = group;
  if (worldCamera) {
    worldMainView.drawList = worldRenderScene();
    drawListExecute(&worldMainView);
  }
  if (arrowsOn && arrow && arrow->placed) QU_HIDEOBJECT(arrow);
  // Drawn after the scene so that it lies on top.
  if (hud) DrawHud(hudCar, vp);
}

void drawCorners() {
  int32_t r[4];
  PlayerViewport(0, r);
  // Widens the clip to the full screen, as the corners sit at its edges.
  gfxSetClip(0, 0, screenWidth, screenHeight);
  const SpriteRect* rects = currentSpriteRects ? currentSpriteRects : SystemSpriteRects;
  for (int k = 0; k < 4; ++k) {
    if (!CornerSprites[k]) continue;
    const int32_t w = rects[k].width, h = rects[k].height;
    // Corners 1 and 3 go to the right edge, 2 and 3 to the bottom.
    const int32_t x = k == 1 || k == 3 ? r[2] - w : 0, y = k >= 2 ? r[3] - h : 0;
    const SpritePos pos{x * 256, y * 256};
    gfxDrawSprite(CornerSprites[k], &pos, nullptr);
  }
}
}  // namespace

RaceFrameHooks raceFrameHooks;

// raceEndRequest 2 records that the end-of-race work has run. DrawRaceFrame may call this on
// several frames of the closing iris, and only the first has an effect.
void RaceResultsOnce() {
  if (raceEndRequest == 2) return;
  raceFrameHooks.RaceResults();
  raceEndRequest = 2;
}

void RaceResultsOnQuit() {
  if (raceEndRequest == 2) return;
  // A requested leave gets the full results work; any other quit only the ghost save.
  if (leaveRequested == 1) raceFrameHooks.RaceResults();
  else raceFrameHooks.SaveRaceGhost();
  raceEndRequest = 2;
}

bool RaceResultsDue() { return raceEndRequest != 2 && (leaveRequested == 1 || TvPhase()); }

int32_t irisCloseCountdown = 100;
float swayPhase = 0.0f;
const int32_t TrackFillColours[7] = {189, 41, 121, 103, 114, 190, 229};
uint8_t* LightConeMask = nullptr;

// Row r describes an opening of half width r around the middle: 20 outside it, 0 to 5 inside. Row
// 0 stays 20 throughout, a fully closed line. DrawIrisWipe picks the row by the half width it
// needs.
void BuildLightConeMask() {
  constexpr uint32_t kBytes = uint32_t(LIGHT_CONE_WIDTH) * LIGHT_CONE_ROWS;
  LightConeMask = static_cast<uint8_t*>(memAlloc(gameMemGroup >= 0 ? gameMemGroup : MEM_DEFAULT_GROUP, kBytes));
  if (!LightConeMask) FatalOutOfMemory();
  std::memset(LightConeMask, 20, kBytes);
  for (int32_t r = 1; r < LIGHT_CONE_ROWS; ++r) {
    uint8_t* row = LightConeMask + size_t(r) * LIGHT_CONE_WIDTH;
    // Row 10 opens columns 390 to 409: both ends hold 5, the next ones in hold 4, and 395 to 404
    // hold 0. In narrow rows the span becomes empty before d reaches 5.
    const int32_t a = 400 - r, b = 399 + r;
    // 5 at the cone's edge, falling by one a column inwards to 0.
    for (int32_t d = 0; d <= 5; ++d) {
      const int32_t from = a + d < 0 ? 0 : a + d;
      const int32_t to = b - d > LIGHT_CONE_WIDTH - 1 ? LIGHT_CONE_WIDTH - 1 : b - d;
      for (int32_t x = from; x <= to; ++x) row[x] = uint8_t(5 - d);
    }
  }
}

int32_t PickTvCameraTarget() {
  int32_t chosen = -1;
  // Mode 3 looks for the highest position above 1, the other modes for the lowest. Starting at
  // carCount + 1 lets even the last car qualify.
  int32_t best = raceMode == 3 ? 1 : carCount + 1;
  for (int32_t i = 0; carExists(i); ++i) {
    const CarRecord& c = CarRecords[i];
    if (c.out != 0) continue;
    if (raceMode == 3 ? c.racePosition > best : c.racePosition < best) {
      best = c.racePosition;
      chosen = i;
    }
  }
  // carCount + 1 tells the caller that no car qualifies; viewedCar is left alone.
  if (chosen < 0) return carCount + 1;
  if (chosen != viewedCar) {
    // The view changes only after the same or another unviewed car has been chosen on 21 calls in
    // a row, which stops it flicking between cars that swap places. A call that picks the viewed
    // car starts the count again.
    if (++tvSwitchCounter > 20) viewedCar = chosen;
  } else {
    tvSwitchCounter = 0;
  }
  return best;
}

void DrawIrisWipe(int32_t n) {
  const int32_t W = screenWidth, H = screenHeight;
  const int32_t s = W / 320;
  // The radius grows with n and screen width: at 640 wide, n = 50 gives 4 * 50 * 2 = 400. At n = 0
  // every line is closed and the picture goes black.
  const int32_t r = static_cast<int32_t>(4.0 * n * s);
  LockBackBuffer();
  // A failed lock leaves nothing to write to (and nothing to unlock).
  if (!lfbWritePtr) return;
  // The mask must be at least as wide as the screen, or the column lookup below would leave its
  // row.
  if (LightConeMask && W > 0 && W / 2 <= LIGHT_CONE_WIDTH / 2) {
    for (int32_t y = static_cast<int32_t>(-100.0 * s); y < 300 * s; ++y) {
      int32_t w = 0;
      // Lines outside the circle keep half width 0. The strict bounds also rule out a radius of 0
      // before the division.
      if (H / 2 - r < y && y < H / 2 + r) {
        const double t = ((double(y) + r - H / 2) / (2.0 * r) - 0.5) * 2;
        // Half width of the circle on this line, corrected for the screen's shape; at 4:3 the
        // factor is 1. With radius 400 on 640 x 480 the middle line gives 400.
        w = static_cast<int32_t>(std::cos(std::asin(t)) * r * 3 / 4 * W / H);
      }
      if (w < 0) w = 0;
      // A line open beyond both screen edges needs no masking, and a half width past the last mask
      // row has no row to read.
      if (y < 0 || y >= H || w > W / 2 + 4 || w >= LIGHT_CONE_ROWS) continue;
      // Shifts the row so that screen column W / 2 reads mask column 400, the middle of the
      // opening.
      const uint8_t* mask = LightConeMask + w * LIGHT_CONE_WIDTH - W / 2 + 400;
      uint16_t* px = lfbWritePtr + y * lfbPitch;
      for (int32_t x = 0; x < W; ++x)
        if (mask[x] == 20) px[x] = 0;
    }
  }
  UnlockFrameBuffer();
}

void PresentFrame() { PresentOverlay(); }

// Draws one frame: cameras are settled first, then each viewport's world and display, and last the
// overlays that must cover them, such as iris, results and corners. dt advances the finish timers
// and the closing iris.
void DrawRaceFrame(double dt) {
  const bool split = SplitViewsShown();
  // 1. Sway; the factor is left alone otherwise, since world construction mirrors through it.
  if (CheatFlags[3] != 0 && worldCamera) {
    // The phase moves by a fixed step per frame, not by dt.
    swayPhase += 0.1f;
    worldCamera->horizontalFactor = std::sin(swayPhase);
  }
  // 2. Pause.
  if (racePaused == 1) std::memset(overlayBuffer, 0, sizeof overlayBuffer);
  // 3. Object-gather square.
  if (carExists(viewedCar)) gatherSquare(CarRecords[viewedCar].section);
  // 4. In-car cheat fill.
  if (CheatFlags[5] != 0) {
    const uint8_t colour = static_cast<uint8_t>(TrackFillColours[raceTrack >= 0 && raceTrack < 7 ? raceTrack : 0]);
    fillOverlay(viewedCar, colour);
    if (split) fillOverlay(1, colour);
  }
  // 5-7. Cameras.
  ViewCamera cam0 = carCamera(viewedCar);
  const ViewCamera cam1 = split ? carCamera(1) : ViewCamera{};
  // 8. Finish banners.
  for (int32_t& t : finishBannerTimer)
    if (t >= 0 && t < 120) t = static_cast<int32_t>(std::trunc(t + dt));
  // 9. After-finish timer, or the TV phase.
  if ((afterFinishTimer >= 0 && afterFinishTimer < 120) || resultsState == 7) {
    afterFinishTimer += dt;
    for (int32_t i = 0; i < 2 && carExists(i); ++i) {
      CarRecord& c = CarRecords[i];
      if (c.out != 0 && c.finishCounter < 25) c.finishCounter = static_cast<int32_t>(std::trunc(c.finishCounter + dt));
    }
  } else if (TvPhase()) {
    // Cameras 0 to 2 are the track's fixed ones; 3 follows a car chosen by PickTvCameraTarget.
    bool fixed = tvCameraIndex >= 0 && tvCameraIndex <= 2;
    if (tvCameraIndex == 3) {
      if (PickTvCameraTarget() == carCount + 1) {
        // With no car left to follow, the view settles on fixed camera 0 for this and later
        // frames.
        tvCameraIndex = 0;
        viewedCar = 0;
        fixed = true;
      } else if (CameraRecords && carExists(viewedCar)) {
        const CameraRecord& c = CameraRecords[viewedCar];
        // Following uses the car's look-back position and heading, whatever its lookBack flag
        // says.
        cam0 = ViewCamera{c.lookBackX, c.height, c.lookBackZ, c.crashPitch + c.pitchBase + c.pitchTerm,
                          c.lookBackViewHeading};
      }
    }
    if (fixed) cam0 = tvCamera(tvCameraIndex);
  }
  // 10-15. Viewport 0; 16. the second split-screen viewport.
  const bool arrowsOn = startCountdown >= 60 && startCountdown < 130 && static_cast<int64_t>(startCountdown / 8) % 2 == 0;
  // Once the after-finish timer reaches 120, the viewed car's section no longer decides the group
  // and 0 is used.
  const int32_t group0 = afterFinishTimer >= 120 ? 0
                         : carExists(viewedCar) ? SectionViewOf(CarRecords[viewedCar].section).group
                                                : 0;
  const int32_t hudCar = carExists(viewedCar) ? viewedCar : 0;
  // When split, viewport 0 is centred at three quarters of the width and viewport 1 at one
  // quarter: 480 and 160 on a 640-wide screen.
  drawViewport(0, cam0, viewedCar, viewedCar, split ? 3 * (screenWidth / 4) : screenWidth / 2, group0, arrowsOn,
               hudCar, carExists(0) && (!carOut(0) || afterFinishTimer <= 120));
  if (split && carExists(1))
    drawViewport(1, cam1, 1, 1, screenWidth / 4, SectionViewOf(CarRecords[1].section).group, arrowsOn, 1,
                 !carOut(1) || afterFinishTimer <= 120);
  // 17. Iris opening.
  if (startCountdown >= 0 && startCountdown < 100) DrawIrisWipe(static_cast<int32_t>(startCountdown));
  // 18. Results.
  if (TvPhase() && leaveRequested == 0) DrawRaceResults();
  // 19. Screen corners.
  if (viewSize == 0 && !split) drawCorners();
  // 20. Leaving through the closing iris.
  if (leaveRequested == 1) {
    irisCloseCountdown = static_cast<int32_t>(std::trunc(irisCloseCountdown - dt));
    // The results work runs once the countdown has reached 0; the wipe below then blackens the
    // whole frame.
    if (irisCloseCountdown <= 0) RaceResultsOnce();
    DrawIrisWipe(irisCloseCountdown);
  }
  // 21. The gap between the split viewports shows the cleared background.
  if (split)
    for (int32_t y = 0; y < SCREEN_BUFFER_HEIGHT; ++y) {
      // Two columns, one on each side of the middle, are cleared in every overlay row after all
      // other drawing, so nothing drawn earlier remains in the gap.
      overlayBuffer[y * SCREEN_BUFFER_WIDTH + screenWidth / 2 - 1] = 0;
      overlayBuffer[y * SCREEN_BUFFER_WIDTH + screenWidth / 2] = 0;
    }
}
