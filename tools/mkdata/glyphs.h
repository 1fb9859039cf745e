// The demo data's letter patterns (5 x 9 cells, '#' ink; letters in rows 2..8, accents above).
#pragma once
#include <cstddef>

namespace mkdata {

struct Pattern {
  char code;
  const char* rows[9];
};

extern const Pattern kPatterns[];
extern const size_t kPatternCount;
const Pattern* patternOf(char c);  // null when there is none

}  // namespace mkdata
