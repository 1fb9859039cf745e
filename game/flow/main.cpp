// Placeholder entry until the application shell lands.
#include "engine/core/engine.h"

int main() {
  engineInit();
  engineExit();
  return 0;
}
