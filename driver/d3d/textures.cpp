// Texture records: their releases (the rest of the texture paths build on these).
#include <cstring>

#include "driver/d3d/d3d_internal.h"

// A store goes back where it came from; the record keeps no pointer to it afterwards.
void ReleaseTextureMemory(TextureRecord* tex) {
  if (!tex || tex->memory == 0) return;
  GlobalDeviceRecord& d = dev();
  if (tex->texFlags & 0x10) {
    if (d.cachedTextureMemory == tex->memory) d.cachedTextureMemory = 0;
    HGLOBAL h = reinterpret_cast<HGLOBAL>(tex->cacheHandle);
    if (h) {
      GlobalUnlock(h);
      GlobalFree(h);
    }
    tex->cacheHandle = 0;
  } else if (tex->texFlags & 0x1) {
    DDRAWI_DDRAWSURFACE_LCL* l = tex->texSurfaceLcl;
    DDHAL32_VidMemFree(l && l->lpGbl ? l->lpGbl->lpDD : nullptr, 0, tex->memory);
  } else if (d.agpLinearBase) {
    AgpFree(tex->memory);
  } else {
    TexHeapFree(static_cast<uint32_t>(tex->memory));
  }
  tex->memory = 0;
  tex->chipOffset = 0;
  tex->loadedAddress = 0;
}

uint32_t ReleaseTextureRecord(void* record, uint32_t handle, uintptr_t) {
  auto* t = static_cast<TextureRecord*>(record);
  t->texOwnerPid = 0;
  t->texContext = 0;
  // Window blocks are ours alone: nothing else would ever free them.
  if (t->texFlags & 0x10) ReleaseTextureMemory(t);
  if (!HandleFree(textureTableId, handle)) return 2;
  if (gDevice && dev().textureCount) dev().textureCount -= 1;
  return 1;
}

uint32_t ReleaseTextureOfContext(void* record, uint32_t handle, uintptr_t contextHandle) {
  auto* t = static_cast<TextureRecord*>(record);
  if (t->texContext != contextHandle) return 2;
  return ReleaseTextureRecord(record, handle, 0);
}

uint32_t ReleaseTextureOfProcess(void* record, uint32_t handle, uintptr_t pid) {
  auto* t = static_cast<TextureRecord*>(record);
  if (t->texOwnerPid != pid) return 2;
  // Destroy-all releases a texture's store with its record.
  ReleaseTextureMemory(t);
  return ReleaseTextureRecord(record, handle, 0);
}
