// The per-tick step, in a file of its own: the race set-up's and the effect pass's tests each
// replace one side (building and freeing, or the step) with recording fakes.
#include "game/sim/surface_anim.h"

void StepSurfaceAnimations() {
  for (auto& a : SurfaceAnimations) {
    const int32_t n = a->frameCount;
    if (n <= 0) continue;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t fa = static_cast<int32_t>((int64_t(a->prevStep) + i) % n);
      const int32_t fb = static_cast<int32_t>((int64_t(a->step) + i) % n);
      const uint32_t ds = uint32_t(a->frameCells[fb].first) - uint32_t(a->frameCells[fa].first);
      const uint32_t dt = uint32_t(a->frameCells[fb].second) - uint32_t(a->frameCells[fa].second);
      const uint32_t dp = a->framePages[fb] - a->framePages[fa];
      for (uint32_t* tri : a->frameGroups[i]) {
        tri[10] += dp;
        tri[4] += ds, tri[6] += ds, tri[8] += ds;
        tri[5] += dt, tri[7] += dt, tri[9] += dt;
      }
    }
    a->prevStep = a->step;
    ++a->step;
  }
}
