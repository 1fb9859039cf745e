// Calls into the video port, which is not built yet: real functions with neutral results.
#include "driver/ddraw/ddraw.h"


DWORD HalCanCreateVideoPort(DDHAL_CANCREATEVPORTDATA* d) {
  d->ddRVal = DDERR_CURRENTLYNOTAVAIL;
  return 0;
}
DWORD HalCreateVideoPort(DDHAL_CREATEVPORTDATA* /*d*/) { return 0; }
DWORD HalFlipVideoPort(DDHAL_FLIPVPORTDATA* /*d*/) { return 0; }
DWORD HalGetVideoPortBandwidth(DDHAL_GETVPORTBANDWIDTHDATA* /*d*/) { return 0; }
DWORD HalGetVideoPortInputFormats(DDHAL_GETVPORTINPUTFORMATDATA* /*d*/) { return 0; }
DWORD HalGetVideoPortOutputFormats(DDHAL_GETVPORTOUTPUTFORMATDATA* /*d*/) { return 0; }
DWORD HalGetVideoPortField(DDHAL_GETVPORTFIELDDATA* /*d*/) { return 0; }
DWORD HalGetVideoPortConnectInfo(DDHAL_GETVPORTCONNECTDATA* /*d*/) { return 0; }
DWORD HalDestroyVideoPort(DDHAL_DESTROYVPORTDATA* /*d*/) { return 0; }
DWORD HalGetVideoPortFlipStatus(DDHAL_GETVPORTFLIPSTATUSDATA* /*d*/) { return 0; }
DWORD HalUpdateVideoPort(DDHAL_UPDATEVPORTDATA* /*d*/) { return 0; }
DWORD HalWaitForVideoPortSync(DDHAL_WAITFORVPORTSYNCDATA* /*d*/) { return 0; }
