/*
 * Picks the backend, a forced one or what Auto resolves to at each call, and creates the device
 * object through it.
 */
#include "platform/dsound/dsound.h"

#include "platform/dsound/backends.h"
#include "platform/host/options.h"

namespace {
DsBackend g_backend = DsBackend::Auto;
}

void dsoundSetBackend(DsBackend backend) { g_backend = backend; }

DsBackend dsoundBackend() {
  if (g_backend != DsBackend::Auto) return g_backend;
  if (!dsSdlCompiledIn() || optionFlag("headless")) return DsBackend::Fake;
  return DsBackend::Sdl;
}

HRESULT DirectSoundCreate(const void* guid, IDirectSound** out, void* outer) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (guid || outer) return DSERR_INVALIDPARAM;
  // A forced Sdl reaches dsSdlCreate even when dsSdlCompiledIn() is false.
  return dsoundBackend() == DsBackend::Sdl ? dsSdlCreate(out) : dsFakeCreate(out);
}
