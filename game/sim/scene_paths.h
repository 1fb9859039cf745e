// The level's .POS image as the scenery paths read it: one word per placement, then the paths.
#pragma once
#include <cstdint>

#include "game/state/level_files.h"

constexpr int SCENE_KEYFRAME_WORDS = 6;  // x, y, z, three angles

inline int32_t* ScenePathWords() { return reinterpret_cast<int32_t*>(levelPosFile.data); }
inline int64_t ScenePathWordCount() { return levelPosFile.data ? int64_t(levelPosFile.size / 4) : 0; }
