// GHOSTS\: the folder the race saves ghost files into. No ghost file ships in the tree (a new
// tree would replace the player's), but the folder must exist: a save into a missing folder
// ends the program.
#include "datakit/bytes.h"
#include "tools/mkdata/generators.h"

namespace {
bool generateGhostFolder(const std::string& root) { return datakit::makeDirs(mkdata::hostPath(root, "GHOSTS")); }
}  // namespace

QX_MKDATA_GENERATOR("ghost folder", 57, generateGhostFolder);
