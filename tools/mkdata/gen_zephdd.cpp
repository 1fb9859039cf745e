// The display driver's Direct3D settings files for demo-d3dhost (--registry): one without the
// PushBuffer, and one with a small texture heap that reduces large textures and spills into the
// texture window.
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/registry.h"
#include "tools/mkdata/generators.h"

namespace {
constexpr const char* kKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D";

bool writeRegistry(const std::string& root, const std::string& name, const datakit::RegistryFile& file) {
  const std::string text = datakit::registryText(file);
  return datakit::writeFile(mkdata::hostPath(root, "zephdd\\" + name), std::vector<uint8_t>(text.begin(), text.end()));
}

bool generateD3dSettings(const std::string& root) {
  datakit::RegistryFile direct;
  direct.header.push_back("# zephdd's Direct3D settings: every batch through the command FIFO.");
  direct.dword(kKey, "DMAPUSHENABLE", 0);
  datakit::RegistryFile small;
  small.header.push_back("# zephdd's Direct3D settings: a 1 MB texture heap, no textures in video memory,");
  small.header.push_back("# textures above 256 reduced, the texture window for what the heap cannot hold.");
  small.dword(kKey, "MIPMAPSIZEMAX", 256);
  small.dword(kKey, "TEXHEAP", 0x100000);
  small.dword(kKey, "VIDEOTEXTURE", 0);
  small.dword(kKey, "TEXTURECACHEENABLE", 1);
  return writeRegistry(root, "d3d-direct.txt", direct) && writeRegistry(root, "d3d-small.txt", small);
}
}  // namespace

QX_MKDATA_GENERATOR("zephdd settings", 97, generateD3dSettings);
