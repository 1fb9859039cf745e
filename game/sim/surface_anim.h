// Animated surfaces: a kind-250 template mesh names frame cells (one textured triangle per frame, by
// the 64 x 64 cell of its first texture vertex); every level triangle drawn from one of those cells
// is found once at set-up and then shifted from cell to cell on every step.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/world/world.h"

constexpr int32_t SURFACE_CELL = 16384;  // 64 texels in 24.8

struct SurfaceAnimation {
  int32_t frameCount = 0;  // n
  int32_t step = 1;        // steps taken + 1
  int32_t prevStep = 0;
  std::vector<std::pair<int32_t, int32_t>> frameCells;  // cell s, t of frame i
  std::vector<uint32_t> framePages;                     // page word with its low 16 bits cleared
  std::vector<std::vector<uint32_t*>> frameGroups;      // level triangles drawn from frame i
};

// Race-wide, general heap (nothing is left at exit).
extern std::vector<std::unique_ptr<SurfaceAnimation>> SurfaceAnimations;
extern int32_t SurfaceAnimationCount;

void AddSurfaceAnimation(const uint32_t* templateMesh, int32_t kind);
void StepSurfaceAnimations();
void FreeSurfaceAnimations();
void ReleaseSurfaceAnimations();

// The textured triangles of a mesh: types 17-19 and 21-25 from the first primitive on, at most
// the primitive count; the first other record ends the run.
int32_t CountTexturedTriangles(const uint32_t* mesh);
