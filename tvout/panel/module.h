// tvpanel's module descriptor: what the module loader reads of tvpanel (its exports, its tvlink32
// imports, its entry and its resources). The tests register it as a module of the test program.
#pragma once
#include "platform/kernel32/kernel32.h"

K32_EXPORT_DESCRIPTOR const K32ModuleDescriptor K32_MODULE_DESCRIPTOR_SYMBOL;
