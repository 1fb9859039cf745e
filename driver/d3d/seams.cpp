// Direct3D entries whose pieces are not built yet: real functions with neutral results. Every
// entry of this side is built now; the file stays for the next piece that needs one.
#include "driver/d3d/d3d_internal.h"
