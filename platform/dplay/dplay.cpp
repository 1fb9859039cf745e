/*
 * Picks the network behind a session object by comparing provider ids. Enumeration reports a
 * single provider, so the callback's stop result is ignored. Creation tries an installed fake
 * first, then TCP/IP, which can still be created by id while the fake hides it from enumeration.
 */
#include "platform/dplay/dplay.h"

#include <cstring>

#include "platform/dplay/fake.h"
#include "platform/dplay/tcp.h"

const DpGuid DPSPGUID_TCPIP = {{0x51, 0x58, 0x54, 0x43, 0x50, 0x49, 0x50, 0x00, 0x9b, 0x3e, 0x41,
                                0x0c, 0x6d, 0x52, 0xe8, 0x17}};

bool operator==(const DpGuid& a, const DpGuid& b) { return std::memcmp(a.b, b.b, 16) == 0; }

DpResult DirectPlayEnumerate(DpEnumProvidersCallback callback, void* context) {
  if (!callback) return DPERR_INVALIDPARAMS;
  if (dpFakeInstalled()) {
    callback(&DPSPGUID_FAKE, "Fake in-process network", context);
    return DP_OK;
  }
  callback(&DPSPGUID_TCPIP, "Internet TCP/IP Connection", context);
  return DP_OK;
}

DpResult DirectPlayCreate(const DpGuid* provider, DirectPlay** out) {
  if (!provider || !out) return DPERR_INVALIDPARAMS;
  *out = nullptr;
  if (FakeNetwork* net = dpFakeInstalled(); net && *provider == DPSPGUID_FAKE) {
    // Lets a test force creation to fail; the caller's pointer is already null.
    if (net->createResult != DP_OK) return net->createResult;
    *out = dpFakeCreate(net);
    return DP_OK;
  }
  if (*provider == DPSPGUID_TCPIP) {
    *out = dpTcpCreate();
    return DP_OK;
  }
  return DPERR_UNAVAILABLE;
}
