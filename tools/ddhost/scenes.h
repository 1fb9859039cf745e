// ddhost's scenes (--scene NAME): blit, planar, overlay, videoport, drawn on the host's front
// surface through the driver. False with a reason when the driver refused a step.
#pragma once
#include <string>

#include "tools/ddhost/host.h"

extern const char* const kDdHostScenes[4];
bool ddHostScene(DdHost& host, const std::string& name, std::string* error);
