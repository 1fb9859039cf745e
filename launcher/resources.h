// The launcher's string resources (language 1033).
#pragma once
#include "platform/kernel32/kernel32.h"

extern const K32Resource launcherResources[];
extern const uint32_t launcherResourceCount;
