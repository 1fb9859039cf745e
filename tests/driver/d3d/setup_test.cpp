// Settings from the registry, the published tables and the driver-information replies.
#include <cstring>

#include "driver/d3d/d3d_internal.h"
#include "platform/win32/registry.h"
#include "tests/driver/fixture.h"

namespace {
using drvtest::DriverTest;

// Boots the driver with chosen registry text and checks what reaches its record, the tables it
// publishes and its answers to information requests. The text has to be loaded before boot,
// because the tests expect the booted record and the tables to reflect it already. Settings are
// read straight from rec, the global driver data through its pointer in halInfo, and GUID-selected
// replies through a helper that fills in the request and returns the result code.
class D3dSetupTest : public DriverTest {
 protected:
  // Drops values loaded by an earlier test, so that a plain boot() shows the defaults.
  void SetUp() override { regReset(); }
  void bootWith(const char* text) {
    std::vector<std::string> warn;
    ASSERT_TRUE(regLoadText(text, &warn));
    ASSERT_TRUE(warn.empty());
    boot();
  }
  // The preset goes into ddRVal before the call, so a reply that leaves the result alone can be
  // told from one that sets it. The request is zeroed first, so actual comes back as 0 unless the
  // driver writes a size.
  HRESULT ask(const GUID& g, void* out, DWORD expected, DWORD* actual, HRESULT preset = -1) {
    DDHAL_GETDRIVERINFODATA d{};
    d.dwSize = sizeof d;
    d.guidInfo = g;
    d.dwExpectedSize = expected;
    d.lpvData = out;
    d.ddRVal = preset;
    EXPECT_EQ(D3dGetDriverInfo(&d), 1u);
    *actual = d.dwActualSize;
    return d.ddRVal;
  }
  // Reads through rec, so it can only be used after a boot.
  const D3DHAL_GLOBALDRIVERDATA& gdd() {
    return *reinterpret_cast<const D3DHAL_GLOBALDRIVERDATA*>(rec->halInfo.lpD3DGlobalDriverData);
  }
};

TEST_F(D3dSetupTest, WithoutTheKeyEveryDefaultHolds) {
  boot();
  EXPECT_EQ(rec->d3dClearEnable, 1u);
  EXPECT_EQ(rec->textureCacheEnable, 0u);
  EXPECT_EQ(rec->mipmapSizeMax, 2048u);
  EXPECT_EQ(rec->mipmapLevels, 8u);
  EXPECT_EQ(rec->userMipmaps, 1u);
  EXPECT_EQ(rec->zohMode, 0u);
  EXPECT_EQ(rec->texHeap, 0xC00000u);
  EXPECT_EQ(rec->texture565, 1u);
  EXPECT_EQ(rec->videoTexture, 1u);
  EXPECT_EQ(rec->minVideoTexSize, 32u);
  EXPECT_EQ(rec->drawPrim, 1u);
  EXPECT_EQ(rec->spreadX, 0u);
  EXPECT_EQ(rec->spreadY, 0u);
  // This default and turboAdj are already in their shifted form, 0xE8 << 16 and 0x80 << 24.
  EXPECT_EQ(rec->sizeAdj, 0xE80000u);
  EXPECT_EQ(rec->turboAdj, 0x80000000u);
  EXPECT_EQ(rec->dmaMinPushCount, 1536u);
  EXPECT_EQ(rec->dmaPushEnable, 1u);
  EXPECT_EQ(rec->fogTableEnable, 0u);

  const D3DHAL_GLOBALDRIVERDATA& g = gdd();
  EXPECT_EQ(g.dwSize, 192u);
  EXPECT_EQ(g.hwCaps.dwSize, 172u);
  EXPECT_EQ(g.hwCaps.dwFlags, 0x1E3u);
  EXPECT_EQ(g.hwCaps.dwDevCaps, 0x1751u);
  EXPECT_EQ(g.hwCaps.dpcTriCaps.dwRasterCaps, 0xA1u) << "no table fog";
  EXPECT_EQ(g.hwCaps.dpcTriCaps.dwShadeCaps, 0xC528Fu);
  EXPECT_EQ(g.hwCaps.dwDeviceZBufferBitDepth, 0x400u);
  ASSERT_EQ(g.dwNumTextureFormats, 4u);
  EXPECT_EQ(g.lpTextureFormats[3].ddpfPixelFormat.dwRBitMask, 0xF800u);
  EXPECT_EQ(g.lpTextureFormats[2].ddpfPixelFormat.dwRGBAlphaBitMask, 0xF000u);
  EXPECT_EQ(g.lpTextureFormats[0].dwFlags, 0x1001u);

  // The callback table is reached through halInfo as well, so this checks what is published, not a
  // driver-internal copy.
  const auto& cb = *reinterpret_cast<const D3DHAL_CALLBACKS*>(rec->halInfo.lpD3DHALCallbacks);
  EXPECT_EQ(cb.dwSize, 140u);
  EXPECT_NE(cb.ContextCreate, nullptr);
  EXPECT_NE(cb.GetState, nullptr);
  EXPECT_EQ(cb.MatrixCreate, nullptr);

  D3DHAL_CALLBACKS2 c2{};
  DWORD actual = 0;
  // 28 bytes are seven 4-byte words: size, flags and five entries.
  EXPECT_EQ(ask(GUID_D3DCallbacks2, &c2, 28, &actual), DD_OK);
  EXPECT_EQ(actual, 28u);
  EXPECT_EQ(c2.dwSize, 28u);
  EXPECT_EQ(c2.dwFlags, 0x1Fu) << "clear and the three DrawPrimitive entries offered";
  EXPECT_NE(c2.DrawPrimitives, nullptr);
}

TEST_F(D3dSetupTest, StoredAsRulesAndTypeUnchecked) {
  bootWith(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D]\n"
      "texheap = dword:0\n"
      "SPREADX = dword:0x1FF\n"
      "SPREADY = dword:0x1AB\n"
      "SIZEADJ = dword:0x3CD\n"
      "TURBOADJ = dword:0x81\n"
      "ZOHMODE = dword:0x3\n"
      "FOGTABLEENABLE = binary:02000000\n"
      "TEXTURE565 = dword:0\n");
  // The lower-case name is found too: 0 replaces the default 0xC00000.
  EXPECT_EQ(rec->texHeap, 0u);
  // Only the low byte of these four values counts, each moved to its own place: 0x1FF gives 0xFF,
  // 0x1AB gives 0xAB << 8, 0x3CD gives 0xCD << 16 and 0x81 gives 0x81 << 24.
  EXPECT_EQ(rec->spreadX, 0xFFu);
  EXPECT_EQ(rec->spreadY, 0xAB00u);
  EXPECT_EQ(rec->sizeAdj, 0xCD0000u);
  EXPECT_EQ(rec->turboAdj, 0x81000000u);
  EXPECT_EQ(rec->zohMode, 1u);
  EXPECT_EQ(rec->fogTableEnable, 2u) << "a binary value reads as well";
  // Table fog adds bit 0x100 to the triangle caps alone; the line caps keep 0xA1.
  EXPECT_EQ(gdd().hwCaps.dpcTriCaps.dwRasterCaps, 0x1A1u);
  EXPECT_EQ(gdd().hwCaps.dpcLineCaps.dwRasterCaps, 0xA1u);
  EXPECT_EQ(gdd().dwNumTextureFormats, 3u) << "RGB565 left out";
}

TEST_F(D3dSetupTest, AShortValueDoesNotInheritThePreviousBytes) {
  // MIPMAPLEVELS has one byte; the buffer held 0x1234 from MIPMAPSIZEMAX before.
  bootWith(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D]\n"
      "MIPMAPSIZEMAX = dword:0x1234\n"
      "MIPMAPLEVELS = binary:03\n"
      "DMAMINPUSHCOUNT = binary:0102030405\n");
  EXPECT_EQ(rec->mipmapSizeMax, 0x1234u);
  // Written over the old bytes 34 12 without clearing them, the single byte 03 would read as
  // 0x1203.
  EXPECT_EQ(rec->mipmapLevels, 3u);
  EXPECT_EQ(rec->dmaMinPushCount, 1536u) << "too long for 4 bytes: the default stays";
}

TEST_F(D3dSetupTest, ClearAndDrawPrimOffLeaveOnlySetRenderTarget) {
  bootWith("[HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D]\nD3DCLEARENABLE = dword:0\nDRAWPRIM = dword:0\n");
  D3DHAL_CALLBACKS2 c2{};
  DWORD actual = 0;
  EXPECT_EQ(ask(GUID_D3DCallbacks2, &c2, 28, &actual), DD_OK);
  // Of 0x1F, clear takes away bit 0x02 and the DrawPrimitive entries 0x04, 0x08 and 0x10, which
  // leaves 0x01.
  EXPECT_EQ(c2.dwFlags, 1u);
  EXPECT_NE(c2.SetRenderTarget, nullptr);
  EXPECT_EQ(c2.Clear, nullptr);
  EXPECT_EQ(c2.DrawOnePrimitive, nullptr);
}

TEST_F(D3dSetupTest, ClampedRepliesDeliverWholeFieldsOnly) {
  boot();
  D3DHAL_CALLBACKS2 c2;
  // The 0xEE fill makes bytes that the reply did not write recognisable.
  std::memset(&c2, 0xEE, sizeof c2);
  DWORD actual = 0;
  EXPECT_EQ(ask(GUID_D3DCallbacks2, &c2, 20, &actual), DD_OK);
  // The actual size stays the full 28 although only 20 bytes were asked for; dwSize inside the
  // reply gives the clamped 20.
  EXPECT_EQ(actual, 28u);
  EXPECT_EQ(c2.dwSize, 20u);
  EXPECT_NE(c2.DrawOnePrimitive, nullptr) << "word 4 lies inside the 20 bytes";
  uint8_t rest[sizeof(void*)];
  std::memset(rest, 0xEE, sizeof rest);
  EXPECT_EQ(std::memcmp(&c2.DrawOneIndexedPrimitive, rest, sizeof rest), 0) << "untouched";

  uint8_t caps[40];
  std::memset(caps, 0xEE, sizeof caps);
  // Here the actual size is the clamped one, unlike the callbacks reply: 20 for a request of 20,
  // and 36 for the request of 100 below.
  EXPECT_EQ(ask(GUID_D3DExtendedCaps, caps, 20, &actual), DD_OK);
  EXPECT_EQ(actual, 20u);
  uint32_t w[5];
  std::memcpy(w, caps, 20);
  EXPECT_EQ(w[0], 20u);
  EXPECT_EQ(w[1], 1u);
  EXPECT_EQ(w[3], 2048u);
  EXPECT_EQ(caps[20], 0xEE);

  EXPECT_EQ(ask(GUID_D3DExtendedCaps, caps, 100, &actual), DD_OK);
  EXPECT_EQ(actual, 36u);
}

TEST_F(D3dSetupTest, AnUnknownIdentifierKeepsTheCallersResult) {
  boot();
  GUID other = GUID_D3DCallbacks2;
  // One flipped bit in the last byte is enough to make the identifier unknown, so the whole GUID
  // has to be compared.
  other.Data4[7] ^= 1;
  char buf[32] = {};
  DWORD actual = 99;
  EXPECT_EQ(ask(other, buf, 32, &actual, DDERR_CURRENTLYNOTAVAIL), DDERR_CURRENTLYNOTAVAIL);
  EXPECT_EQ(actual, 0u);
}

}  // namespace
