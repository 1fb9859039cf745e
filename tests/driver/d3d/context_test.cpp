// Contexts: creation and its refusals, the default texture, the sole context's PushBuffer, the
// close-and-kick, destruction and the re-initialisation after a chip set-up.
#include <cstring>

#include "driver/d3d/d3d_internal.h"
#include "platform/win32/registry.h"
#include "tests/driver/fixture.h"

namespace {
using drvtest::DriverTest;
using drvtest::Surface;

// The tests call the Direct3D context entry points with filled-in HAL data blocks, then check both
// the ddrval answer and the state left in the context record, the shared record and the
// TextureHeap. A test first calls start, which boots the driver and creates a colour target and a
// Z-buffer, and then uses make and kill to create and destroy contexts. The first context brings
// the heap into being and the last one takes it away. Words for the PushBuffer go through the
// global PushCursor, which must be loaded from a context before writing and stored back before a
// call that reads the context's own write index.
struct Target {
  Surface s;
  DDRAWI_DDRAWSURFACE_INT in{};
  Target(DWORD caps, WORD w, WORD h) : s(caps, w, h) { in.lpLcl = &s.lcl; }
};

class ContextTest : public DriverTest {
 protected:
  void SetUp() override {
    // Clears settings loaded by an earlier test. Booting is left to start because the registry
    // text has to be in place first.
    regReset();
  }
  void start(const char* reg = nullptr) {
    if (reg) {
      std::vector<std::string> warn;
      ASSERT_TRUE(regLoadText(reg, &warn));
    }
    ChipConfig cc;
    // No AGP memory, which is why the budget check in the re-initialisation test passes false for
    // it.
    cc.agpBytes = 0;
    boot(640, 480, 16, cc);
    settle();
    // The interface structure points into the Target that holds it, so a Target must stay where it
    // was built; the unique_ptr keeps it at one address.
    target = std::make_unique<Target>(DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN, 64, 64);
    zbuf = std::make_unique<Target>(DDSCAPS_VIDEOMEMORY | DDSCAPS_ZBUFFER, 64, 64);
    HRESULT r = -1;
    create({&target->s}, &r);
    ASSERT_EQ(r, DD_OK);
    create({&zbuf->s}, &r);
    ASSERT_EQ(r, DD_OK);
    target->s.gbl.lpDD = &dd->gbl;
    zbuf->s.gbl.lpDD = &dd->gbl;
  }
  // The entry point returns 1 even when it refuses; the outcome travels in ddrval. That starts at
  // -1 so that a call which never writes it cannot pass for DD_OK.
  HRESULT make(uint32_t* handle, bool withZ = true, DWORD pid = 7, Target* t = nullptr) {
    D3DHAL_CONTEXTCREATEDATA d{};
    d.lpDDGbl = &dd->gbl;
    d.lpDDS = t ? &t->in : &target->in;
    d.lpDDSZ = withZ ? &zbuf->in : nullptr;
    d.dwPID = pid;
    d.ddrval = -1;
    EXPECT_EQ(D3dContextCreate(&d), 1u);
    *handle = static_cast<uint32_t>(d.dwhContext);
    return d.ddrval;
  }
  HRESULT kill(uint32_t h) {
    D3DHAL_CONTEXTDESTROYDATA d{};
    d.dwhContext = h;
    d.ddrval = -1;
    EXPECT_EQ(D3dContextDestroy(&d), 1u);
    return d.ddrval;
  }
  // Reads the handle table directly instead of using LookupContext, so looking at a record does
  // not disturb the cached context that some tests examine.
  ContextRecord* ctx(uint32_t h) { return static_cast<ContextRecord*>(HandleLookup(contextTableId, h)); }
  // `half` is a byte offset but `index` counts words: half kPushHalfBytes with index 0 is the
  // first word of the second half.
  uint32_t pushWord(ContextRecord* c, uint32_t half, uint32_t index) {
    uint32_t w;
    std::memcpy(&w, c->pushBase + half + 4 * index, 4);
    return w;
  }
  std::unique_ptr<Target> target, zbuf;
};

TEST_F(ContextTest, ANewContextHoldsItsDefaults) {
  start();
  uint32_t h = 0;
  ASSERT_EQ(make(&h), DD_OK);
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(rec->contextCount, 1u);
  ContextRecord* c = ctx(h);
  EXPECT_EQ(c->ownerPid, 7u);
  EXPECT_EQ(c->targetSurface, &target->s.lcl);
  EXPECT_EQ(c->zEnable, 1u);
  EXPECT_EQ(c->zWriteEnable, 1u);
  // Everything is dirty except bit 0x100, the bit that D3dReinitEngine sets on existing contexts.
  EXPECT_EQ(c->dirtyBits, 0xFFFFFEFFu);
  EXPECT_EQ(c->cullMode, 3u);
  EXPECT_EQ(c->srcBlend, 2u);
  EXPECT_EQ(c->alphaFunc, 8u);
  EXPECT_EQ(c->blendPassWord, 0xFFFFFFFFu);
  EXPECT_EQ(c->defaultTextureFormat, 0x22000000u);
  EXPECT_EQ(c->defaultTextureDma, HandleTriangleSys) << "in the TextureHeap";
  uint8_t* tex = TexHeapAddress(c->defaultTextureOffset);
  ASSERT_NE(tex, nullptr);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(tex[i], 0xFF);
  EXPECT_EQ(c->usesPushBuffer, 1u);

  uint32_t h2 = 0;
  ASSERT_EQ(make(&h2, false), DD_OK);
  // Without a Z surface both depth switches must start off, as there is nothing to test against or
  // write to.
  EXPECT_EQ(ctx(h2)->zEnable, 0u);
  EXPECT_EQ(ctx(h2)->zWriteEnable, 0u);
}

TEST_F(ContextTest, OnlyASoleContextGetsAPushBuffer) {
  start();
  uint32_t a = 0, b = 0, c = 0;
  ASSERT_EQ(make(&a), DD_OK);
  ASSERT_EQ(make(&b), DD_OK);
  EXPECT_EQ(ctx(a)->usesPushBuffer, 1u);
  // The second context gets none, while the first keeps the one it has.
  EXPECT_EQ(ctx(b)->usesPushBuffer, 0u);
  EXPECT_EQ(kill(a), DD_OK);
  EXPECT_EQ(kill(b), DD_OK);
  EXPECT_EQ(TexHeapBase(), 0u) << "the last context took the heap with it";
  ASSERT_EQ(make(&c), DD_OK);
  EXPECT_NE(TexHeapBase(), 0u) << "made again";
  EXPECT_EQ(ctx(c)->usesPushBuffer, 1u);
}

TEST_F(ContextTest, PushDisabledGivesNone) {
  // The value must be set to zero explicitly; without it the other tests do get a PushBuffer.
  start("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D]\nDMAPUSHENABLE = dword:0\n");
  uint32_t a = 0;
  ASSERT_EQ(make(&a), DD_OK);
  EXPECT_EQ(ctx(a)->usesPushBuffer, 0u);
}

TEST_F(ContextTest, RefusalsAllocateNothing) {
  start();
  Target sys(DDSCAPS_SYSTEMMEMORY | DDSCAPS_OFFSCREENPLAIN, 64, 64);
  sys.s.gbl.lpDD = &dd->gbl;
  uint32_t h = 0;
  EXPECT_EQ(make(&h, false, 7, &sys), DDERR_CURRENTLYNOTAVAIL);
  EXPECT_EQ(rec->contextCount, 0u);
  // The refusal has to come before the heap is made and a handle is taken. Otherwise a failed
  // first create would leave a heap with no context to release it.
  EXPECT_EQ(TexHeapBase(), 0u);
  EXPECT_EQ(HandleLookup(contextTableId, 1), nullptr);

  Target noLocal(DDSCAPS_VIDEOMEMORY, 8, 8);
  // An interface without a local surface must be answered with an error, not followed.
  noLocal.in.lpLcl = nullptr;
  EXPECT_EQ(make(&h, false, 7, &noLocal), DDERR_CURRENTLYNOTAVAIL);
  // The target is good this time, so the refusal comes from the Z-buffer alone.
  zbuf->s.lcl.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
  EXPECT_EQ(make(&h, true), DDERR_CURRENTLYNOTAVAIL);
  EXPECT_EQ(rec->contextCount, 0u);
}

TEST_F(ContextTest, ACachedNullForTheNewHandleDoesNotFailTheCreate) {
  start();
  EXPECT_EQ(LookupContext(1), nullptr);  // caches handle 1 as null
  uint32_t h = 0;
  ASSERT_EQ(make(&h), DD_OK);
  EXPECT_EQ(h, 1u);
  // Creation must replace the cached null, or lookups of handle 1 would go on failing although the
  // record exists.
  EXPECT_EQ(LookupContext(1), ctx(1));
}

TEST_F(ContextTest, AZeroHeapHandleMovesTheDefaultTextureToVideoMemory) {
  // A heap too small for one block: every TexHeapAlloc answers 0.
  start("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D]\nTEXHEAP = dword:0x80\n");
  uint32_t h = 0;
  ASSERT_EQ(make(&h), DD_OK);
  ContextRecord* c = ctx(h);
  EXPECT_EQ(c->defaultTextureDma, HandleTriangleVid);
  // After the fallback the offset counts from vidMemBase and no longer from the heap, so the
  // address is worked out differently from the usual case. Byte 31 is the last of the 32 filled.
  auto* tex = static_cast<uint8_t*>(chipPtr(rec->vidMemBase + c->defaultTextureOffset, 32));
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex[31], 0xFF);
  EXPECT_EQ(c->usesPushBuffer, 0u) << "no PushBuffer from a 0 handle";
  EXPECT_EQ(c->pushBase, nullptr);
}

TEST_F(ContextTest, DestroyAnswersAndUnknownHandles) {
  start();
  // The answer for an unknown handle depends on whether any context is alive: with none it is
  // DD_OK, with one it is D3DHAL_CONTEXT_BAD. This is also why destroying h twice succeeds below.
  EXPECT_EQ(kill(3), DD_OK) << "no context at all";
  uint32_t h = 0;
  ASSERT_EQ(make(&h), DD_OK);
  EXPECT_EQ(kill(9), D3DHAL_CONTEXT_BAD);
  EXPECT_EQ(kill(h), DD_OK);
  EXPECT_EQ(rec->contextCount, 0u);
  // A cached id left behind could match a later context that is given the same handle.
  EXPECT_EQ(rec->cachedContextId, 0u);
  EXPECT_EQ(kill(h), DD_OK);
}

TEST_F(ContextTest, DestroyAllTakesOneProcessOnly) {
  start();
  uint32_t a = 0, b = 0, c = 0;
  ASSERT_EQ(make(&a, true, 5), DD_OK);
  ASSERT_EQ(make(&b, true, 6), DD_OK);
  ASSERT_EQ(make(&c, true, 5), DD_OK);
  D3DHAL_CONTEXTDESTROYALLDATA d{};
  d.dwPID = 5;
  d.ddrval = -1;
  EXPECT_EQ(D3dContextDestroyAll(&d), 1u);
  EXPECT_EQ(d.ddrval, DD_OK);
  EXPECT_EQ(rec->contextCount, 1u);
  EXPECT_EQ(HandleLookup(contextTableId, a), nullptr);
  EXPECT_NE(HandleLookup(contextTableId, b), nullptr);
  // Process 6 still has a context, so the heap must outlive the two that went.
  EXPECT_NE(TexHeapBase(), 0u);
}

TEST_F(ContextTest, AFullHalfIsClosedAndKickedAndTheNextGoesToTheOtherHalf) {
  start();
  uint32_t h = 0;
  ASSERT_EQ(make(&h), DD_OK);
  ContextRecord* c = ctx(h);
  drain();
  LoadPushCursor(c);
  // A harmless command stream: rebinding the sync object, then no-operation data up to the mark.
  while (PushCursor.writeIndex < kPushFullMark) {
    // Each turn adds two words, a header and its data, so the loop lands exactly on the mark only
    // if the mark is even; the assertion after it checks that.
    PushWord(0x0004E000);
    PushWord(HandlePushSync);
  }
  ASSERT_EQ(PushCursor.writeIndex, kPushFullMark);
  // Taken before the kick, which moves PushCursor on to the other half.
  uint32_t firstHalf = PushCursor.halfChipAddress;
  KickPushBuffer(c);
  // The upper half of a header gives the data size in bytes: 4 means one word follows, 8 means
  // two. That makes 2 + 3 + 2 + 2 = 9 words. They are written from the mark onwards, so each half
  // needs room for nine more words beyond kPushFullMark.
  const uint32_t close[9] = {0x0004E000, HandlePushSync, 0x0008E3FC, 0, 0, 0x0004E104, 0, 0x0004E404, 0};
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(pushWord(c, 0, kPushFullMark + i), close[i]) << i;
  // pushHalf is the byte offset of the half in use, so it is either 0 or kPushHalfBytes.
  EXPECT_EQ(c->pushHalf, kPushHalfBytes);
  EXPECT_EQ(c->pushWriteIndex, 0u);
  EXPECT_EQ(c->usesPushBuffer, 1u);
  EXPECT_EQ(rec->renderTarget, target->s.addr()) << "surfaces bound through the direct FIFO";
  EXPECT_EQ(rec->boundZBuffer, zbuf->s.addr());
  // Bit 2 marks the push notifier as outstanding, so that DrainNotifiers will wait for this half.
  EXPECT_EQ(rec->pendingNotifiers & 2, 2);
  EXPECT_EQ(PushCursor.halfChipAddress, firstHalf + kPushHalfBytes);
  // The cursor is not reloaded here: the kick itself must leave it ready to write.
  PushWord(0x0004E000);
  EXPECT_EQ(pushWord(c, kPushHalfBytes, 0), 0x0004E000u) << "offset 0 of the other half";
  drain();
  EXPECT_FALSE(notifierBusy(rec->pushNotifier)) << "the chip ran the half and notified";
}

TEST_F(ContextTest, ReinitMarksContextsAndVideoTextures) {
  start();
  uint32_t a = 0, b = 0;
  ASSERT_EQ(make(&a), DD_OK);
  ASSERT_EQ(make(&b), DD_OK);
  // Pretends that 40 words are waiting; they must be dropped, not sent after the set-up.
  ctx(a)->pushWriteIndex = 40;
  // A video-memory texture and a window-block one.
  uint32_t t1 = 0, t2 = 0;
  ASSERT_EQ(HandleAlloc(textureTableId, &t1), 1u);
  ASSERT_EQ(HandleAlloc(textureTableId, &t2), 1u);
  auto* vt = static_cast<TextureRecord*>(HandleLookup(textureTableId, t1));
  auto* wt = static_cast<TextureRecord*>(HandleLookup(textureTableId, t2));
  vt->texFlags = 0x1, vt->memory = 0x1000, vt->chipOffset = 4, vt->loadedAddress = 8;
  wt->texFlags = 0x10, wt->memory = 0x2000, wt->chipOffset = 16;
  rec->textureCount = 1;  // a stale count must not stop the walk
  rec->cachedTextureMemory = 0x2000;
  D3dReinitEngine();
  EXPECT_EQ(ctx(a)->pushWriteIndex, 0u);
  EXPECT_EQ(ctx(a)->dirtyBits & 0x100, 0x100u);
  EXPECT_EQ(ctx(b)->dirtyBits & 0x100, 0x100u);
  EXPECT_EQ(vt->memory, 0u);
  // The old flag 0x1 is kept and 0x40 is added, while the memory address is zeroed because the
  // contents are gone.
  EXPECT_EQ(vt->texFlags, 0x41u);
  EXPECT_EQ(wt->memory, 0x2000u) << "a window block survives";
  EXPECT_EQ(wt->texFlags, 0x10u);
  EXPECT_EQ(rec->cachedTextureMemory, 0u) << "the set-up emptied the window";
  EXPECT_EQ(rec->d3dStateLost, 0u);
  EXPECT_EQ(rec->textureBudget,
            estimateBudget(rec->vidMemEnd, rec->heapStart, false, rec->texHeap));
  EXPECT_EQ(PushCursor.dmaBase, TexHeapBase());
  wt->texFlags = 0;  // not a real window block
  HandleFree(textureTableId, t1);
  HandleFree(textureTableId, t2);
}

TEST_F(ContextTest, DetachEmptiesTheCounts) {
  start();
  uint32_t a = 0;
  ASSERT_EQ(make(&a), DD_OK);
  // No texture exists behind this count, so detaching must set it to zero outright and not reach
  // zero by freeing records.
  rec->textureCount = 3;
  D3dProcessDetach();
  EXPECT_EQ(rec->contextCount, 0u);
  EXPECT_EQ(rec->textureCount, 0u);
  EXPECT_EQ(TexHeapBase(), 0u);
  // Attaching again has to come before the next create, since the detach gave up the heap.
  ASSERT_EQ(D3dProcessAttach(), 1u);
  ASSERT_EQ(make(&a), DD_OK);
  EXPECT_EQ(ctx(a)->usesPushBuffer, 1u) << "the next first context gets heap and PushBuffer";
}

TEST_F(ContextTest, SceneCaptureKicksWaitingWords) {
  start();
  uint32_t h = 0;
  ASSERT_EQ(make(&h), DD_OK);
  ContextRecord* c = ctx(h);
  drain();
  D3DHAL_SCENECAPTUREDATA sc{};
  sc.dwhContext = h;
  // Flag 1 is the end of a scene and 0 the start. The end always sends waiting words; the start
  // sends them only when the chip is free.
  sc.dwFlag = 1;
  D3dSceneCapture(&sc);
  EXPECT_EQ(sc.ddrval, DD_OK);
  EXPECT_EQ(c->pushHalf, 0u) << "nothing written: nothing sent";
  LoadPushCursor(c);
  PushWord(0x0004E000);
  PushWord(HandlePushSync);
  // The scene call works from the context's own write index, so the two words count as waiting
  // only once the cursor is stored.
  StorePushCursor(c);
  D3dSceneCapture(&sc);
  EXPECT_EQ(c->pushHalf, kPushHalfBytes) << "END always starts the chip on waiting words";
  EXPECT_EQ(c->pushWriteIndex, 0u);
  LoadPushCursor(c);
  PushWord(0x0004E000);
  PushWord(HandlePushSync);
  StorePushCursor(c);
  sc.dwFlag = 0;
  // The earlier half has to finish first. Otherwise its completion could overwrite the busy status
  // set by hand below, and the saved value would not be the finished one.
  drain();
  uint8_t done = status(rec->pushNotifier);
  status(rec->pushNotifier) = 0xFF;  // as while the previous half still runs
  D3dSceneCapture(&sc);
  EXPECT_EQ(c->pushWriteIndex, 2u) << "START waits for the chip";
  status(rec->pushNotifier) = done;
  D3dSceneCapture(&sc);
  EXPECT_EQ(c->pushWriteIndex, 0u);
  sc.dwhContext = 50;
  D3dSceneCapture(&sc);
  EXPECT_EQ(sc.ddrval, D3DHAL_CONTEXT_BAD);
  drain();
}

TEST_F(ContextTest, SetRenderTargetAndGetState) {
  start();
  uint32_t h = 0;
  ASSERT_EQ(make(&h), DD_OK);
  D3DHAL_SETRENDERTARGETDATA t{};
  t.dwhContext = h;
  t.lpDDS = &target->in;
  t.ddrval = -1;
  // lpDDSZ is still null from the initialiser, so this call also detaches the Z-buffer and has to
  // switch off both depth settings.
  D3dSetRenderTarget(&t);
  EXPECT_EQ(t.ddrval, DD_OK);
  EXPECT_EQ(ctx(h)->zSurface, nullptr);
  EXPECT_EQ(ctx(h)->zEnable, 0u);
  EXPECT_EQ(ctx(h)->zWriteEnable, 0u);
  EXPECT_NE(ctx(h)->dirtyBits & 0x4, 0u);
  Target sys(DDSCAPS_SYSTEMMEMORY, 8, 8);
  t.lpDDS = &sys.in;
  D3dSetRenderTarget(&t);
  EXPECT_EQ(t.ddrval, DDERR_CURRENTLYNOTAVAIL);
  // A refused target must leave the previous one in place, so the context stays usable.
  EXPECT_EQ(ctx(h)->targetSurface, &target->s.lcl);

  D3DHAL_GETSTATEDATA g{};
  g.dwhContext = h;
  g.dwWhich = 4;
  g.ddState.dtsStateType = 22;
  D3dGetState(&g);
  EXPECT_EQ(g.ddrval, DD_OK);
  EXPECT_EQ(g.ddState.dwArg[0], 1u);
  g.dwhContext = 40;
  D3dGetState(&g);
  EXPECT_EQ(g.ddrval, D3DHAL_CONTEXT_BAD);
}

}  // namespace
