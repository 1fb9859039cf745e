// Engine start-up: the one place that starts the modules in their order, above all of them (the
// core below knows none of the modules it would start). Shut-down stays in engine/core/engine.h:
// it only runs the exit handlers the modules registered and frees the memory groups.
#pragma once

// Start-up: banner, memory groups, exit registry, keyboard hooks, image store, graphics tables.
// Returns 1.
int engineInit();
// Prints the two banner lines to standard output.
void engineBanner();
