#include "platform/dsound/dsound.h"

#include "platform/dsound/backends.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"

namespace {
DsBackend g_backend = DsBackend::Auto;
}

void dsoundSetBackend(DsBackend backend) { g_backend = backend; }

DsBackend dsoundBackend() {
  if (g_backend != DsBackend::Auto) return g_backend;
  // A run that went headless for want of a display has no audio device either.
  if (!dsSdlCompiledIn() || optionFlag("headless") || win32StartedHeadless()) return DsBackend::Fake;
  return DsBackend::Sdl;
}

HRESULT DirectSoundCreate(const void* guid, IDirectSound** out, void* outer) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (guid || outer) return DSERR_INVALIDPARAM;
  return dsoundBackend() == DsBackend::Sdl ? dsSdlCreate(out) : dsFakeCreate(out);
}
