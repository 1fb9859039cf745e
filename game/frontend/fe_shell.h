// The menus' own entry, frame and exit, which the front end's three calls use unless the quick
// start runs.
#pragma once

int MenusEnter();
int MenusFrame();
int MenusShutdown();
int QuickStartFrame();
