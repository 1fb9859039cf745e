// The worldview scene: datakit meshes and texture pages placed into a small engine world.
#pragma once
#include <cstdint>

// Builds palette, texture pages and objects; the world must be initialised. False on failure.
bool sceneBuild();
// The sky clear colour index of the scene's palette.
constexpr int kSkyColour = 200;
// Centre of the scene in world units.
constexpr int32_t kSceneX = 25600, kSceneZ = 25600;
