// The Direct3D player behind demo-d3dhost: a chip, the display driver, DirectDraw's side and the
// zephdd module; a primary chain, a z-buffer, a context and five textures made in code; per
// frame a clear, a scene (half execute buffers, half DrawPrimitive entries) between scene-capture
// start and end, and a flip.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ddhal/d3dhal.h"
#include "platform/ddhal/ddraw.h"
#include "platform/display16/device_record.h"

struct D3dHostConfig {
  uint32_t vidMemMb = 8;
  std::function<void(const std::string&)> out;  // report lines
};

struct D3dDriverEntries {
  int (*dllMain)(void* instance, uint32_t reason, void* reserved) = nullptr;
  uint32_t (*driverInit)(uint32_t deviceRecord) = nullptr;
  void* instance = nullptr;
};

// A surface the host owns: a texture or a buffer in its own memory.
struct HostSurface {
  DDRAWI_DDRAWSURFACE_LCL lcl{};
  DDRAWI_DDRAWSURFACE_GBL gbl{};
  DDRAWI_DDRAWSURFACE_INT in{};
  std::vector<uint8_t> bytes;
  DWORD handle = 0;  // texture handle
};

class D3dHost {
 public:
  ~D3dHost();
  bool open(const D3dHostConfig& cfg, const D3dDriverEntries& entries, std::string* error);
  // Draws frame `index` and flips to it; false (with the reason) when a call failed.
  bool frame(int index, std::string* error);
  // Context, textures, surfaces, driver, detach. False when something failed on the way.
  bool close();
  GlobalDeviceRecord* record() { return record_; }
  ULONG_PTR context() const { return context_; }
  DWORD texture(int index) const { return index < static_cast<int>(textures_.size()) ? textures_[index]->handle : 0; }

 private:
  bool makeTextures(std::string* error);
  bool call(const char* what, DWORD handled, HRESULT ddrval, std::string* error) const;

  D3dHostConfig cfg_;
  D3dDriverEntries entries_;
  GlobalDeviceRecord* record_ = nullptr;
  std::unique_ptr<DdDevice> dd_;
  DdSurface* front_ = nullptr;
  DdSurface* back_ = nullptr;
  DdSurface* zbuf_ = nullptr;
  DDRAWI_DDRAWSURFACE_INT backIn_{}, zIn_{};
  const D3DHAL_CALLBACKS* cb_ = nullptr;
  D3DHAL_CALLBACKS2 cb2_{};
  ULONG_PTR context_ = 0;
  std::vector<std::unique_ptr<HostSurface>> textures_;
  bool attached_ = false;
};
