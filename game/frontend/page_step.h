// The pages' step, the update callback every page names: once a frame, after the keys, it keeps
// the menus' limits and key maps in step with the record and the hardware, runs the network
// lobby's role and set-up exchange, and calls the page drawing (page_draw.h) between them, in the
// order the picture is built.
#pragma once

void MenuPageUpdate();
