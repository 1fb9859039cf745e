// Direct3D entries whose pieces are not built yet: real functions with neutral results.
#include "driver/common/estimate.h"
#include "driver/d3d/d3d_internal.h"

using namespace zeph;

// The emitters come later: every table entry and the special routines draw nothing yet.
namespace {
uint32_t noTriangles(uint32_t, const uint8_t*, const uint8_t*, ContextRecord* c, uint32_t, uint32_t fifo) {
  return c && c->usesPushBuffer ? 0 : fifo;
}
}  // namespace
TriangleRoutineFn TriangleRoutineTable[64] = {
    noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles,
    noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles,
    noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles,
    noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles,
    noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles,
    noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles,
    noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles,
    noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles, noTriangles};
uint32_t PlainTriangles(uint32_t n, const uint8_t* t, const uint8_t* v, ContextRecord* c, uint32_t s, uint32_t f) {
  return TriangleRoutineTable[(c->variantBits * 2 + c->usesPushBuffer) & 63](n, t, v, c, s, f);
}
uint32_t FogTableTriangles(uint32_t n, const uint8_t* t, const uint8_t* v, ContextRecord* c, uint32_t s, uint32_t f) {
  return PlainTriangles(n, t, v, c, s, f);
}
uint32_t WireframeTriangles(uint32_t n, const uint8_t* t, const uint8_t* v, ContextRecord* c, uint32_t s, uint32_t f) {
  return PlainTriangles(n, t, v, c, s, f);
}
uint32_t PointFillTriangles(uint32_t n, const uint8_t* t, const uint8_t* v, ContextRecord* c, uint32_t s, uint32_t f) {
  return PlainTriangles(n, t, v, c, s, f);
}
void RebindContext(ContextRecord*) {}

DWORD D3dRenderPrimitive(D3DHAL_RENDERPRIMITIVEDATA*) { return DDHAL_DRIVER_HANDLED; }
DWORD D3dClear(D3DHAL_CLEARDATA*) { return DDHAL_DRIVER_HANDLED; }
DWORD D3dDrawOnePrimitive(D3DHAL_DRAWONEPRIMITIVEDATA*) { return DDHAL_DRIVER_HANDLED; }
DWORD D3dDrawOneIndexedPrimitive(D3DHAL_DRAWONEINDEXEDPRIMITIVEDATA*) { return DDHAL_DRIVER_HANDLED; }
DWORD D3dDrawPrimitives(D3DHAL_DRAWPRIMITIVESDATA*) { return DDHAL_DRIVER_HANDLED; }
