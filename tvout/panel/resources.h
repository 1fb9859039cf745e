// tvpanel's resource table: the pictures and icons tools/mkres draws into the build's resources.cpp,
// and the three dialogs of templates.h.
#pragma once
#include <cstdint>

#include "platform/kernel32/kernel32.h"

extern const K32Resource tvpanelResources[];
extern const uint32_t tvpanelResourceCount;
