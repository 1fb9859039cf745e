// The driver hosts' picture: what the simulated chip's display scans out.
#pragma once
#include "tools/common/picture_window.h"

// Shows the scan-out in the window when the display shows a picture of the window's size.
void showScanOut(PictureWindow& window);
