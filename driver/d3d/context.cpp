// Direct3D contexts: the context callbacks, the default texture, the PushBuffer with its
// close-and-kick, and the re-initialisation after every chip set-up.
#include <cstring>

#include "driver/d3d/d3d_internal.h"

using namespace zeph;

// The working copy of one context's PushBuffer position. LoadPushCursor fills it from the context
// and StorePushCursor writes the moving part back; dmaBase belongs to no context and comes from
// AnnounceTextureDma.
PushCursorRecord PushCursor{};

namespace {
constexpr uint32_t kDefaultTextureBytes = 32;

// The render target must also have its lpGbl record, while a Z surface is accepted without one.
// System-memory surfaces are refused for both.
bool surfaceUsable(const DDRAWI_DDRAWSURFACE_INT* s, bool needGbl) {
  if (!s || !s->lpLcl) return false;
  if (needGbl && !s->lpLcl->lpGbl) return false;
  return (s->lpLcl->ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY) == 0;
}

// The record is cleared first, so a reused slot inherits nothing, and then the non-zero defaults
// are set. Depth testing and depth writes start enabled only when a Z surface was given.
void fillNewContext(ContextRecord* c, const D3DHAL_CONTEXTCREATEDATA* d) {
  std::memset(c, 0, sizeof *c);
  c->ownerPid = d->dwPID;
  c->targetSurface = d->lpDDS->lpLcl;
  c->zSurface = d->lpDDSZ ? d->lpDDSZ->lpLcl : nullptr;
  c->zEnable = c->zWriteEnable = c->zSurface ? 1 : 0;
  c->colorKeyEnable = 1;
  // Marks all state bits dirty except 0x100, the bit markContextLost sets after a chip set-up.
  c->dirtyBits = 0xFFFFFEFF;
  c->fillMode = 3;
  c->shadeMode = 2;
  c->cullMode = 3;
  c->destBlend = 1;
  c->srcBlend = 2;
  c->textureMapBlend = 2;
  c->textureMag = c->textureMin = 1;
  c->zFunc = 4;
  c->alphaFunc = 8;
  c->textureAddressU = c->textureAddressV = 1;
  c->blendPassWord = 0xFFFFFFFF;
}

// The DirectDraw object of a context's target, for the video-memory and AGP allocators.
DDRAWI_DIRECTDRAW_GBL* targetDirectDraw(const ContextRecord* c) {
  return c->targetSurface && c->targetSurface->lpGbl ? c->targetSurface->lpGbl->lpDD : nullptr;
}

uint32_t markContextLost(void* record, uint32_t, uintptr_t) {
  auto* c = static_cast<ContextRecord*>(record);
  // Words already written to the current half are dropped; the next PushWord starts the half
  // again.
  c->pushWriteIndex = 0;
  c->dirtyBits |= 0x100;
  return 1;
}

uint32_t markTextureLost(void* record, uint32_t, uintptr_t agp) {
  auto* t = static_cast<TextureRecord*>(record);
  // Window blocks and TextureHeap stores survive a chip set-up; video memory (and, with AGP,
  // every placement) does not.
  if ((t->texFlags & 0x1) || agp) {
    t->memory = 0;
    t->chipOffset = 0;
    t->loadedAddress = 0;
    t->texFlags |= 0x40;
  }
  return 1;
}
}  // namespace

// Takes the block from AGP memory or the texture heap, and from video memory if that yields
// nothing. The DMA handle stored with the offset records where the block lives, and
// FreeDefaultTexture picks the allocator by it. If no allocation succeeds, both fields stay 0.
void AllocDefaultTexture(ContextRecord* ctx) {
  if (!ctx) return;
  GlobalDeviceRecord& d = dev();
  uint8_t* mem = nullptr;
  ctx->defaultTextureDma = 0;
  ctx->defaultTextureOffset = 0;
  if (d.agpLinearBase) {
    uintptr_t a = AgpAlloc(targetDirectDraw(ctx), kDefaultTextureBytes);
    if (a) {
      mem = reinterpret_cast<uint8_t*>(a);
      // The offset is relative to the AGP base; FreeDefaultTexture adds the base again to recover
      // the pointer.
      ctx->defaultTextureOffset = static_cast<uint32_t>(chipAddr(mem, kDefaultTextureBytes) - d.agpLinearBase);
      ctx->defaultTextureDma = HandleTriangleSys;
    }
  } else if (d.texHeap) {
    // A 0 handle is no block: it must not reach TexHeapAddress, and the texture moves on to
    // video memory.
    uint32_t h = TexHeapAlloc(kDefaultTextureBytes);
    if (h) mem = TexHeapAddress(h);
    if (mem) {
      ctx->defaultTextureOffset = h;
      ctx->defaultTextureDma = HandleTriangleSys;
    } else if (h) {
      // A handle whose block has no address is given back here, since nothing would remember it
      // once video memory is used instead.
      TexHeapFree(h);
    }
  }
  if (!mem) {
    FLATPTR p = DDHAL32_VidMemAlloc(targetDirectDraw(ctx), 0, kDefaultTextureBytes, 1);
    if (!p) return;
    mem = static_cast<uint8_t*>(chipPtr(static_cast<uint32_t>(p), kDefaultTextureBytes));
    if (!mem) return;
    ctx->defaultTextureOffset = static_cast<uint32_t>(p) - d.vidMemBase;
    ctx->defaultTextureDma = HandleTriangleVid;
  }
  std::memset(mem, 0xFF, kDefaultTextureBytes);
  ctx->defaultTextureFormat = 0x22000000;
}

// HandleTriangleSys covers both AGP and texture-heap blocks, so agpLinearBase decides between
// them. It must therefore still be zero, or still non-zero, as it was at allocation. Clearing both
// fields keeps a second call from freeing the block again.
void FreeDefaultTexture(ContextRecord* ctx) {
  if (!ctx) return;
  GlobalDeviceRecord& d = dev();
  if (ctx->defaultTextureDma == HandleTriangleVid) {
    DDHAL32_VidMemFree(targetDirectDraw(ctx), 0, FLATPTR{d.vidMemBase} + ctx->defaultTextureOffset);
  } else if (ctx->defaultTextureDma == HandleTriangleSys) {
    if (d.agpLinearBase)
      AgpFree(targetDirectDraw(ctx),
              reinterpret_cast<uintptr_t>(chipPtr(d.agpLinearBase + ctx->defaultTextureOffset)));
    else
      TexHeapFree(ctx->defaultTextureOffset);
  }
  ctx->defaultTextureOffset = 0;
  ctx->defaultTextureDma = 0;
}

void AllocPushBuffer(ContextRecord* ctx) {
  if (!ctx) return;
  GlobalDeviceRecord& d = dev();
  ctx->usesPushBuffer = 0;
  // Only a sole context gets a PushBuffer. D3dContextCreate raises the count before calling this,
  // so the first context sees 1, while a second sees 2 and goes without.
  if (d.dmaPushEnable == 0 || d.contextCount != 1) return;
  ctx->pushBase = nullptr;
  if (d.agpLinearBase) {
    uintptr_t a = AgpAlloc(targetDirectDraw(ctx), kPushBytes);
    if (a) {
      ctx->pushBase = reinterpret_cast<uint8_t*>(a);
      ctx->pushChipOffset = chipAddr(ctx->pushBase, kPushBytes) - d.agpLinearBase;
    }
  } else {
    // A 0 handle is no block and gives no PushBuffer.
    uint32_t h = TexHeapAlloc(kPushBytes);
    if (h) {
      ctx->pushBase = TexHeapAddress(h);
      if (ctx->pushBase)
        ctx->pushChipOffset = h;
      else
        TexHeapFree(h);
    }
  }
  ctx->pushHalf = 0;
  ctx->pushWriteIndex = 0;
  // There is no video-memory fallback as for the default texture: without a block the context
  // simply runs with usesPushBuffer at 0.
  ctx->usesPushBuffer = ctx->pushBase ? 1 : 0;
}

void FreePushBuffer(ContextRecord* ctx) {
  if (!ctx || !ctx->usesPushBuffer) return;
  // The chip may still be fetching a kicked half, so pending notifiers are waited for before the
  // memory returns to its allocator.
  DrainNotifiers();
  if (dev().agpLinearBase)
    AgpFree(targetDirectDraw(ctx), reinterpret_cast<uintptr_t>(ctx->pushBase));
  else
    TexHeapFree(ctx->pushChipOffset);
  ctx->usesPushBuffer = 0;
  ctx->pushBase = nullptr;
}

// The two blocks are freed before the handle because their locations are kept in the record
// itself. Returns 1 when the handle was freed and 2 otherwise; D3dContextDestroy lowers
// contextCount only on 1.
uint32_t ReleaseContextRecord(void* record, uint32_t handle, uintptr_t) {
  auto* c = static_cast<ContextRecord*>(record);
  c->ownerPid = 0;
  FreeDefaultTexture(c);
  FreePushBuffer(c);
  return HandleFree(contextTableId, handle) ? 1 : 2;
}

uint32_t ReleaseContextOfProcess(void* record, uint32_t handle, uintptr_t pid) {
  auto* c = static_cast<ContextRecord*>(record);
  if (c->ownerPid != pid) return 2;
  return ReleaseContextRecord(record, handle, 0);
}

DWORD D3dContextCreate(D3DHAL_CONTEXTCREATEDATA* d) {
  GlobalDeviceRecord& dv = dev();
  if (!surfaceUsable(d->lpDDS, true) || (d->lpDDSZ && !surfaceUsable(d->lpDDSZ, false))) {
    d->ddrval = DDERR_CURRENTLYNOTAVAIL;
    return DDHAL_DRIVER_HANDLED;
  }
  // The heap must exist before AllocDefaultTexture and AllocPushBuffer below try to draw from it.
  if (dv.contextCount == 0) CreateTextureHeap();
  uint32_t h = 0;
  if (!HandleAlloc(contextTableId, &h)) {
    d->ddrval = D3DHAL_OUTOFCONTEXTS;
    return DDHAL_DRIVER_HANDLED;
  }
  // A handle just taken is looked up afresh and cached: a stale cached null for the same handle
  // failed the create and lost the slot.
  void* rec = HandleLookup(contextTableId, h);
  dv.cachedContextId = h;
  dv.cachedContext = rec;
  if (!rec) {
    HandleFree(contextTableId, h);
    d->ddrval = D3DHAL_OUTOFCONTEXTS;
    return DDHAL_DRIVER_HANDLED;
  }
  auto* c = static_cast<ContextRecord*>(rec);
  d->dwhContext = h;
  fillNewContext(c, d);
  dv.contextCount += 1;
  AllocDefaultTexture(c);
  AllocPushBuffer(c);
  d->ddrval = DD_OK;
  return DDHAL_DRIVER_HANDLED;
}

DWORD D3dContextDestroy(D3DHAL_CONTEXTDESTROYDATA* d) {
  GlobalDeviceRecord& dv = dev();
  if (dv.contextCount == 0) {
    d->ddrval = DD_OK;
    return DDHAL_DRIVER_HANDLED;
  }
  uint32_t h = static_cast<uint32_t>(d->dwhContext);
  // The value is tested at full width before its truncated copy counts: 0x100000005 would
  // otherwise be looked up as handle 5.
  if (d->dwhContext > 0xFFFFFFFFu || !LookupContext(h)) {
    d->ddrval = D3DHAL_CONTEXT_BAD;
    return DDHAL_DRIVER_HANDLED;
  }
  auto* c = static_cast<ContextRecord*>(LookupContext(h));
  // Textures go first, while the context record is still live and before the texture heap may be
  // destroyed.
  HandleEnumerate(textureTableId, ReleaseTextureOfContext, h);
  if (ReleaseContextRecord(c, h, 0) == 1) dv.contextCount -= 1;
  if (dv.contextCount == 0) DestroyTextureHeap();
  // A later context could be given the same handle, and the cache would then answer with the old
  // record.
  if (dv.cachedContextId == h) ClearLookupCache();
  d->ddrval = DD_OK;
  return DDHAL_DRIVER_HANDLED;
}

DWORD D3dContextDestroyAll(D3DHAL_CONTEXTDESTROYALLDATA* d) {
  GlobalDeviceRecord& dv = dev();
  if (dv.contextCount != 0) {
    HandleEnumerate(textureTableId, ReleaseTextureOfProcess, d->dwPID);
    uint32_t n = HandleEnumerate(contextTableId, ReleaseContextOfProcess, d->dwPID);
    // Clamped because the count is unsigned: 3 releases against a count of 2 give 0 instead of
    // wrapping.
    dv.contextCount = n >= dv.contextCount ? 0 : dv.contextCount - n;
    if (dv.contextCount == 0) DestroyTextureHeap();
    ClearLookupCache();
  }
  d->ddrval = DD_OK;
  return DDHAL_DRIVER_HANDLED;
}

// Derives both views of the current half: the address the chip fetches from and the pointer the
// driver writes through. With dmaBase 0x1000000, buffer offset 0x2000 and half offset 0, the chip
// address is 0x1002000. dmaBase must already be set.
void LoadPushCursor(const ContextRecord* ctx) {
  PushCursor.halfOffset = ctx->pushHalf;
  PushCursor.linearBase = ctx->pushBase;
  PushCursor.writeIndex = ctx->pushWriteIndex;
  PushCursor.bufferOffset = ctx->pushChipOffset;
  PushCursor.halfChipAddress = PushCursor.dmaBase + PushCursor.halfOffset + PushCursor.bufferOffset;
  PushCursor.halfLinear = ctx->pushBase ? ctx->pushBase + PushCursor.halfOffset : nullptr;
}

// Only the half and the write index change while pushing; the buffer's base and offset stay as
// AllocPushBuffer set them.
void StorePushCursor(ContextRecord* ctx) {
  ctx->pushHalf = PushCursor.halfOffset;
  ctx->pushWriteIndex = PushCursor.writeIndex;
}

// The PushBuffer is plain arena memory the chip fetches later; the writer never passes the
// half's end (the full mark leaves 400 words for one call and the close).
void PushWord(uint32_t word) {
  // Without a buffer, or once the half is full, the word is dropped without any report to the
  // caller. The index counts words, hence the division by 4.
  if (!PushCursor.halfLinear || PushCursor.writeIndex >= kPushHalfBytes / 4) return;
  std::memcpy(PushCursor.halfLinear + 4 * PushCursor.writeIndex, &word, 4);
  PushCursor.writeIndex += 1;
}

// Submits the current half and moves to the other one. It appends the closing words, waits for the
// previous kick, gets register 0x3204 to read 1 if it does not, binds changed surfaces directly,
// then gives the chip the address and length. Since at most one kick is outstanding, the half
// switched to at the end has already been run.
void KickPushBuffer(ContextRecord* ctx) {
  GlobalDeviceRecord& d = dev();
  static const uint32_t kClose[9] = {0x0004E000, HandlePushSync, 0x0008E3FC, 0, 0,
                                     0x0004E104, 0,              0x0004E404, 0};
  for (uint32_t w : kClose) PushWord(w);
  d.subchannel7Object = 0;
  notifierSpin(d.pushNotifier);

  if (registerRead(0x3204) != 1) {
    // Waits for 124 free bytes but spends only 8, the bind and the fog store below: 200 free gives
    // 200 - 124 + 124 - 8 = 192.
    uint32_t left = WaitForFifoRoom(d.fifoFree, 124) + 124 - 8;
    while (chipLoad8(d.registerWindow + 0x4006B0) & 1) {
    }
    uint32_t obj = ctx->textureDma ? ctx->textureDma : HandleTriangleVid;
    chanBind(7, obj);
    d.subchannel7Object = obj;
    chanStore(7, 0x310, ctx->fogColor);
    left = WaitForFifoRoom(left, 124) + 124;
    bool armed = false;
    // The poll is bounded, so a chip that never reports 1 cannot hang the driver here. In that
    // case the tracked count is replaced by a fresh read.
    for (uint32_t i = 0; i < 0xFFFF; ++i)
      if (registerRead(0x3204) == 1) {
        armed = true;
        break;
      }
    d.fifoFree = static_cast<uint16_t>(armed ? left : chanFreeBytes(7));
    d.yuvConversionBusy = 1;
  }

  uint32_t flags = SurfaceBindFlags(ctx);
  if (flags) {
    // The half is already closed, so nothing may be appended to it. With the flag down,
    // BindSurfaces works on the FIFO count it is handed, and the flag is restored afterwards.
    ctx->usesPushBuffer = 0;
    d.fifoFree = static_cast<uint16_t>(BindSurfaces(ctx, flags, d.fifoFree));
    ctx->usesPushBuffer = 1;
  }

  // Marked busy before the chip is started; marking it later could overwrite the completion and
  // leave the next spin waiting for good.
  notifierSetStatus(d.pushNotifier, 0xFF);
  chipStore32(d.registerWindow + 0x2200, 0x80300);
  chipStore32(d.registerWindow + 0x3218, 0);
  chipStore32(d.registerWindow + 0x3228, PushCursor.halfChipAddress);
  // The length is in bytes: 100 words give 400.
  chipStore32(d.registerWindow + 0x3224, PushCursor.writeIndex * 4);
  chipStore32(d.registerWindow + 0x3220, 1);
  // Bit 2 makes DrainNotifiers wait for this kick, which FreePushBuffer depends on.
  d.pendingNotifiers |= 2;
  // The half runs after the direct binds above and ends by binding HandlePushSync: whatever
  // they recorded for subchannel 7 is stale once it has run, and an emitter that trusted it sent
  // its vertices to the sync object.
  d.subchannel7Object = 0;

  // The exclusive or switches the offset between 0 and kPushHalfBytes, so two kicks lead back to
  // the first half.
  PushCursor.halfOffset ^= kPushHalfBytes;
  PushCursor.writeIndex = 0;
  PushCursor.halfChipAddress = PushCursor.dmaBase + PushCursor.halfOffset + PushCursor.bufferOffset;
  PushCursor.halfLinear = PushCursor.linearBase ? PushCursor.linearBase + PushCursor.halfOffset : nullptr;
  StorePushCursor(ctx);
}

// Describes the texture memory, AGP aperture or texture heap, to the chip as one DMA context,
// names that context and its notifier to the channel, and runs an empty notified rectangle.
// PushBuffers lie in the same memory, so their chip addresses build on the base read at the end.
void AnnounceTextureDma() {
  GlobalDeviceRecord& d = dev();
  bool agp = d.agpLinearBase != 0;
  FifoRun fifo;
  fifo.room(28);
  notifierSetStatus(d.syncNotifier, 0xFF);
  chanBind(7, HandleTextureDma);
  chanStore(7, kChipMethodNotifyContext, HandleNotifierDma);
  chanStore(7, kChipMethodDmaBase, agp ? d.agpLinearBase : TexHeapBase());
  chanStore(7, kChipMethodDmaSelector, ZephapiDmaSelector());
  chanStore(7, kChipMethodNotify, 0);
  chanStore(7, kChipMethodDmaLimit, TexDmaLimit());
  notifierSpin(d.syncNotifier);

  fifo.room(8);
  chipStore32(d.channel + kChipChannelPushDmaWord, HandleTextureDma);
  chipStore32(d.channel + kChipChannelPushNotifierWord, HandleNotifierDma);
  notifierSetStatus(d.syncNotifier, 0xFF);
  fifo.room(28);
  chanBind(2, HandleSyncRect);
  chanStore(2, 0x3FC, 0);
  chanStore(2, 0x400, 0);
  chanStore(2, kChipMethodNotify, 0);
  chanStore(2, 0x404, 0);
  notifierSpin(d.syncNotifier);
  chanBind(2, HandleRect);
  fifo.done();
  // Read only after the second notification has completed. LoadPushCursor and KickPushBuffer add
  // this base, so a cursor loaded earlier can still hold an address built on the old one.
  PushCursor.dmaBase = registerRead(0x3228);
  // Subchannel 7 was taken over by HandleTextureDma above; binding the recorded object again makes
  // subchannel7Object true once more.
  if (d.subchannel7Object) chanBind(7, d.subchannel7Object);
}

// Brings the driver's records back in line with a freshly set-up chip: it announces the texture
// memory again, marks contexts and textures as lost, and resets the budget, the FIFO count and the
// bound surfaces.
void D3dReinitEngine() {
  GlobalDeviceRecord& d = dev();
  bool agp = d.agpLinearBase != 0;
  if (TexHeapBase() != 0 || agpTableId != 0) {
    if (d.contextCount && agp) AgpForgetAll();
    AnnounceTextureDma();
  }
  // Every live record is visited, whatever the tables count.
  HandleEnumerate(contextTableId, markContextLost, 0);
  HandleEnumerate(textureTableId, markTextureLost, agp ? 1 : 0);
  // A window block's store survives, but the set-up has emptied the window.
  d.cachedTextureMemory = 0;
  // With vidMemEnd 0x800000, heapStart 0x300000 and AGP, the budget is 0x500000 + 0x2000000 -
  // 0x100000 = 0x2400000.
  d.textureBudget = d.freeMemoryEstimate = estimateBudget(d.vidMemEnd, d.heapStart, agp, d.texHeap);
  // The stored count describes the channel before the set-up, so it is read afresh; FifoRun starts
  // from this value.
  d.fifoFree = static_cast<uint16_t>(chanFreeBytes(0));
  d.d3dStateLost = 0;
  // Zero means nothing is recorded as bound, so no surface from before the set-up is taken for the
  // current one.
  d.renderTarget = 0;
  d.boundZBuffer = 0;
}
