// A minimal loadable race tree: per track the palette, tables, picture, a ring of five road
// pieces, their meshes, one texture page and empty paths; the cars' placements, meshes and
// textures; the effect pages; the raw race font and the panel pictures. Placeholder data for
// tests and the demo tree until generated tracks and cars take their place.
#pragma once
#include <string>

namespace datakit {

// root: host folder. withFonts adds the nine race fonts (tests; the demo tree has its own).
bool writeRaceTree(const std::string& root, bool withFonts);

}  // namespace datakit
