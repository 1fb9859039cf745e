// The video port: creation and destruction on the second channel, capture geometry against the
// source's own fields, flips, and the field, flip-status and sync queries on the clock.
#include <cstring>

#include "tests/driver/fixture.h"

namespace {
using namespace drvtest;

// The surface capabilities used throughout: make() asks the driver for real surfaces with them,
// and the flip test builds a surface with them that never goes through create().
constexpr DWORD kPortCaps = DDSCAPS_VIDEOPORT | DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY;

// Fixture with one video port record and the surfaces it captures into. A test makes its surfaces,
// fills in port.ddvpInfo, then calls start() and lets fields pass; the captured bytes are then
// read straight from surface memory. Nothing is captured until start() has both created the port
// and sent DDRAWI_VPORTSTART.
class VideoPortTest : public DriverTest {
 protected:
  void SetUp() override {
    boot();
    settle();
    // HalCanCreateVideoPort accepts this size and refuses 68, so createPort() depends on it being
    // set here, along with the connection type.
    port.ddvpDesc.dwSize = 72;
    port.ddvpDesc.VideoPortType.guidTypeID = DDVPTYPE_CCIR656;
  }
  // The port goes first, while the surfaces it may still be capturing into exist. Destroying is
  // also fine for tests that never made a port or already destroyed it, since the call then does
  // nothing. The base class runs last so that chip faults raised by the destruction are reported
  // too.
  void TearDown() override {
    DDHAL_DESTROYVPORTDATA d{};
    d.lpVideoPort = &port;
    HalDestroyVideoPort(&d);
    surfaces.clear();
    DriverTest::TearDown();
  }
  // Creates a UYVY surface through the driver and keeps it until TearDown. The returned reference
  // survives later calls, because the vector holds pointers and its growth moves those, not the
  // surfaces.
  Surface& make(WORD w, WORD h) {
    surfaces.push_back(std::make_unique<Surface>(kPortCaps, w, h, FOURCC_UYVY));
    HRESULT r = -1;
    EXPECT_EQ(create({surfaces.back().get()}, &r), 1u);
    EXPECT_EQ(r, DD_OK);
    // Address and pitch are zero until create() has run, so the fill must come after it. The known
    // byte lets a test tell lines that capture wrote from lines it left alone.
    std::memset(reinterpret_cast<void*>(surfaces.back()->gbl.fpVidMem), 0x5A,
                size_t(h) * uint32_t(surfaces.back()->gbl.lPitch));
    return *surfaces.back();
  }
  // Returns the callback's handled flag and passes ddRVal out through r. The two have to be read
  // separately: creating a port that already exists gives 0 for handled but DD_OK as the result.
  // The -1 preset shows up if the driver leaves ddRVal unset.
  DWORD createPort(HRESULT* r) {
    DDHAL_CREATEVPORTDATA d{};
    d.lpDDVideoPortDesc = &port.ddvpDesc;
    d.lpVideoPort = &port;
    d.ddRVal = -1;
    DWORD handled = HalCreateVideoPort(&d);
    *r = d.ddRVal;
    return handled;
  }
  // Sends one start, update or stop with the given buffers; the index in the list is the buffer
  // number. A null entry is passed on as a null pointer, and an empty list becomes a null table
  // with a count of 0, as the stop calls use it.
  HRESULT update(DWORD flags, std::vector<Surface*> video, std::vector<Surface*> vbi = {}) {
    lists[0].clear(), lists[1].clear();
    for (Surface* s : video) lists[0].push_back(s ? &s->lcl : nullptr);
    for (Surface* s : vbi) lists[1].push_back(s ? &s->lcl : nullptr);
    DDHAL_UPDATEVPORTDATA d{};
    d.lpVideoPort = &port;
    d.lplpDDSurface = lists[0].empty() ? nullptr : lists[0].data();
    d.lplpDDVBISurface = lists[1].empty() ? nullptr : lists[1].data();
    d.lpVideoInfo = &port.ddvpInfo;
    d.dwFlags = flags;
    d.dwNumAutoflip = static_cast<DWORD>(video.size());
    d.dwNumVBIAutoflip = static_cast<DWORD>(vbi.size());
    EXPECT_EQ(HalUpdateVideoPort(&d), 1u);
    return d.ddRVal;
  }
  // Creates the port and starts capture. Flags and sizes in port.ddvpInfo must be set before this,
  // because the start request hands them to the driver. A failed ASSERT leaves only this helper,
  // so the calling test carries on with the failure recorded.
  void start(std::vector<Surface*> video, std::vector<Surface*> vbi = {}) {
    HRESULT r;
    ASSERT_EQ(createPort(&r), 1u);
    ASSERT_EQ(r, DD_OK);
    ASSERT_EQ(update(DDRAWI_VPORTSTART, video, vbi), DD_OK);
  }
  // Lets `n` fields go by.
  void fields(int n) {
    // The clock counts microseconds and the field time is in nanoseconds. The extra microsecond
    // makes up for the truncated division, which could otherwise stop just short of the last
    // field.
    win32AdvanceClock(uint64_t(n) * kChipFieldNs / 1000 + 1);
    chipRun();
  }
  // The source field whose line `row` (scaled to h lines, w pixels) equals the buffer's line.
  int64_t fieldOf(const uint8_t* line, uint32_t row, uint32_t w, uint32_t h) {
    const uint64_t now = chipFieldsBegun();
    std::vector<uint8_t> f;
    // Looks at no more than the 13 newest fields, oldest first, and returns the first match. The
    // test against 12 keeps the unsigned subtraction from wrapping early on: with now at 5 the
    // search starts at field 0.
    for (uint64_t n = now > 12 ? now - 12 : 0; n <= now; ++n) {
      chipVideoField(n, &f);
      // Maps the buffer row back to a source row. A buffer of half the field height has its row 7
      // taken from source row 14; at full height the row maps to itself.
      const uint8_t* src = &f[size_t(uint64_t(row) * kChipFieldHeight / h) * kChipFieldWidth * 2];
      bool same = true;
      for (uint32_t x = 0; x < w && same; x += 2) {
        // UYVY stores two pixels in four bytes, so the comparison goes by pairs and the source
        // position is rounded down to an even pixel. With a 720-pixel source and w of 480, x = 2
        // gives 3, which becomes 2.
        const uint32_t sx = uint32_t(uint64_t(x) * kChipFieldWidth / w) & ~1u;
        same = std::memcmp(line + size_t(x) * 2, src + size_t(sx) * 2, 4) == 0;
      }
      if (same) return int64_t(n);
    }
    return -1;
  }
  uint8_t status(int i) { return *chipPtrAs<uint8_t>(VpNotifierAddress(i) + 15); }

  DDRAWI_DDVIDEOPORT_LCL port{};
  // Surface pointer tables for update(): index 0 for video, 1 for VBI. As members they stay
  // allocated after the call returns, until the next update() rebuilds them.
  std::vector<DDRAWI_DDRAWSURFACE_LCL*> lists[2];
  std::vector<std::unique_ptr<Surface>> surfaces;
};

TEST_F(VideoPortTest, CanCreateOnlyPortZeroOverCcir656) {
  struct Case {
    const char* name;
    DWORD size;
    bool ccir;
    DWORD id;
    bool ok;
  };
  // Each refused case differs from the good one in a single field, so a failure points at the
  // check that went wrong. A refusal must show both in the return value and in ddRVal.
  for (const Case& c : {Case{"good", 72, true, 0, true}, Case{"short", 68, true, 0, false},
                        Case{"other connection", 72, false, 0, false}, Case{"port 1", 72, true, 1, false}}) {
    DDVIDEOPORTDESC desc{};
    desc.dwSize = c.size;
    if (c.ccir) desc.VideoPortType.guidTypeID = DDVPTYPE_CCIR656;
    desc.dwVideoPortID = c.id;
    DDHAL_CANCREATEVPORTDATA d{};
    d.lpDDVideoPortDesc = &desc;
    EXPECT_EQ(HalCanCreateVideoPort(&d), c.ok ? 1u : 0u) << c.name;
    EXPECT_EQ(d.ddRVal, c.ok ? DD_OK : DDERR_CURRENTLYNOTAVAIL) << c.name;
  }
}

TEST_F(VideoPortTest, CreateAndDestroyOnTheSecondChannel) {
  HRESULT r;
  ASSERT_EQ(createPort(&r), 1u);
  EXPECT_EQ(r, DD_OK);
  // Kept in a local because destroying the port zeroes the record's copy, and the number is needed
  // afterwards to see that the channel was closed.
  const uint32_t ch = rec->videoPortChannel;
  ASSERT_NE(ch, 0u);
  ASSERT_NE(ch, rec->channel);
  // The objects are created by commands waiting in the FIFO, so the chip has to run before their
  // existence can be checked.
  drain();
  for (uint32_t h : {0x8002400Fu, 0x80024000u, 0x80024001u, 0x80024002u, 0x80024004u, 0x8002400Eu})
    EXPECT_TRUE(chipObjectExists(ch, h)) << std::hex << h;
  EXPECT_EQ(rec->videoPortFree, 0u);
  // A second creation while the port exists claims nothing.
  chipClearRecords();
  EXPECT_EQ(createPort(&r), 0u);
  EXPECT_EQ(r, DD_OK);
  EXPECT_EQ(chipStores().size(), 0u);
  EXPECT_EQ(rec->videoPortFree, 0u);
  DDHAL_DESTROYVPORTDATA d{};
  d.lpVideoPort = &port;
  EXPECT_EQ(HalDestroyVideoPort(&d), 1u);
  EXPECT_EQ(rec->videoPortFree, 1u);
  EXPECT_EQ(rec->videoPortChannel, 0u);
  EXPECT_FALSE(chipChannelOpen(ch));
  EXPECT_EQ(HalDestroyVideoPort(&d), 1u);
  EXPECT_EQ(rec->videoPortFree, 1u) << "destroy without a port does nothing";
  // No second channel: nothing is claimed.
  zephapiFailOpen(true);
  EXPECT_EQ(createPort(&r), 0u);
  EXPECT_EQ(r, DDERR_CURRENTLYNOTAVAIL);
  EXPECT_EQ(rec->videoPortFree, 1u);
  zephapiFailOpen(false);
}

TEST_F(VideoPortTest, OneInterleavedBufferTakesBothSets) {
  Surface& s = make(720, 480);
  port.ddvpInfo.dwVPFlags = DDVP_INTERLEAVE;
  // Cleared after make() so that the checks below see only the stores of creating and starting the
  // port.
  chipClearRecords();
  start({&s});
  const uint32_t pitch = uint32_t(s.gbl.lPitch);
  EXPECT_EQ(storesTo(0x80024004, 0x300), std::vector<uint32_t>{s.addr()});
  EXPECT_EQ(storesTo(0x80024005, 0x300), std::vector<uint32_t>{s.addr()});
  // The limit is the offset of the last byte, hence the minus one. Both sets share the whole
  // 480-line surface; the start offset and the doubled stride below are what keep their lines
  // apart.
  EXPECT_EQ(storesTo(0x80024005, 0x308), std::vector<uint32_t>{480 * pitch - 1});
  EXPECT_EQ(storesTo(0x80024001, 0x324).back(), pitch) << "set 1 a line down";
  EXPECT_EQ(storesTo(0x80024001, 0x328).back(), 2 * pitch);
  EXPECT_EQ(storesTo(0x80024001, 0x318).back(), 0x00F002D0u);
  EXPECT_EQ(storesTo(0x80024001, 0x31C).back(), 0x80020001u);
  EXPECT_EQ(VpCaptureActive(), 1u);
  fields(8);
  const uint8_t* base = reinterpret_cast<const uint8_t*>(s.gbl.fpVidMem);
  // Line 10 of a field holds its number in blocks.
  const int64_t even = fieldOf(base + 20 * pitch, 10, 720, 240), odd = fieldOf(base + 21 * pitch, 10, 720, 240);
  ASSERT_GE(even, 0);
  ASSERT_GE(odd, 0);
  EXPECT_EQ(even % 2, 0) << "odd fields only (sets flagged odd)";
  EXPECT_EQ(std::abs(even - odd), 2) << "the two sets take the odd fields in turn";
  // Every line of the frame is its field's line.
  std::vector<uint8_t> fe, fo;
  chipVideoField(uint64_t(even), &fe);
  chipVideoField(uint64_t(odd), &fo);
  for (uint32_t y = 0; y < 480; ++y)
    ASSERT_EQ(std::memcmp(base + size_t(y) * pitch, &(y % 2 ? fo : fe)[size_t(y / 2) * 1440], 1440), 0) << y;
}

TEST_F(VideoPortTest, TwoBuffersTakeTheirParitiesAndPrescale) {
  Surface& a = make(360, 120);
  Surface& b = make(360, 120);
  port.ddvpInfo.dwVPFlags = DDVP_PRESCALE;
  port.ddvpInfo.dwPrescaleWidth = 360;
  port.ddvpInfo.dwPrescaleHeight = 120;
  start({&a, &b});
  fields(6);
  const uint8_t* pa = reinterpret_cast<const uint8_t*>(a.gbl.fpVidMem);
  const int64_t fa = fieldOf(pa + 7 * uint32_t(a.gbl.lPitch), 7, 360, 120);
  ASSERT_GE(fa, 0) << int(pa[7 * a.gbl.lPitch]) << " " << int(pa[0]) << " " << a.gbl.lPitch;
  const int64_t fb = fieldOf(reinterpret_cast<const uint8_t*>(b.gbl.fpVidMem) + 7 * uint32_t(b.gbl.lPitch), 7, 360, 120);
  ASSERT_GE(fa, 0);
  ASSERT_GE(fb, 0);
  EXPECT_EQ(fa % 2, 0) << "buffer 0 takes the odd fields";
  EXPECT_EQ(fb % 2, 1) << "buffer 1 the even ones";
  // Skipping even fields: both sets take odd fields.
  ASSERT_EQ(update(DDRAWI_VPORTUPDATE, {&a, &b}), DD_OK);
  port.ddvpInfo.dwVPFlags |= DDVP_SKIPEVENFIELDS;
  // The changed flag reaches the driver with this second update; the surfaces stay the same.
  ASSERT_EQ(update(DDRAWI_VPORTUPDATE, {&a, &b}), DD_OK);
  fields(6);
  // Buffer 1 held an odd-numbered field before the flag was set. If no field matched, fieldOf()
  // would return -1, and -1 % 2 is -1, so a miss cannot pass for an even number.
  EXPECT_EQ(fieldOf(reinterpret_cast<const uint8_t*>(b.gbl.fpVidMem) + 7 * uint32_t(b.gbl.lPitch), 7, 360, 120) % 2, 0);
  // The field number advances.
  const uint64_t before = chipFieldsBegun();
  fields(3);
  EXPECT_GE(chipFieldsBegun(), before + 3);
}

TEST_F(VideoPortTest, VbiLinesCarryTheFieldNumber) {
  Surface& v = make(720, 240);
  Surface& vbi = make(360, 8);  // 720-byte lines
  port.ddvpInfo.dwVBIHeight = 4;
  start({&v}, {&vbi});
  fields(5);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(vbi.gbl.fpVidMem);
  // The first four bytes of a VBI line hold the field number, lowest byte first; the checks
  // further along the lines expect its low byte.
  const uint32_t n = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  EXPECT_LE(n, chipFieldsBegun());
  // The 4 is added on the left because subtracting it from a small unsigned field count would
  // wrap.
  EXPECT_GE(n + 4, chipFieldsBegun());
  EXPECT_EQ(p[719], uint8_t(n));
  EXPECT_EQ(p[3 * 720 + 100], uint8_t(n));
  EXPECT_EQ(p[4 * 720 + 100], 0x5A) << "only dwVBIHeight lines";
}

TEST_F(VideoPortTest, QueriesOnTheClock) {
  Surface& a = make(720, 240);
  Surface& b = make(720, 240);
  DDHAL_GETVPORTFIELDDATA field{};
  field.lpVideoPort = &port;
  EXPECT_EQ(HalGetVideoPortField(&field), 1u);
  EXPECT_EQ(field.ddRVal, DDERR_VIDEONOTACTIVE) << "no port yet";
  start({&a, &b});
  fields(2);
  EXPECT_EQ(HalGetVideoPortField(&field), 1u);
  EXPECT_EQ(field.ddRVal, DD_OK);
  DDHAL_WAITFORVPORTSYNCDATA sync{};
  sync.lpVideoPort = &port;
  EXPECT_EQ(HalWaitForVideoPortSync(&sync), 1u);
  EXPECT_EQ(sync.ddRVal, DD_OK);
  // Flip status follows the buffer's notifier.
  DDHAL_GETVPORTFLIPSTATUSDATA fs{};
  // This is the memory of buffer 0, so the answer depends on notifier 0: 0xFF in its status byte
  // means the flip is pending, 0 that it is done.
  fs.fpSurface = a.gbl.fpVidMem;
  *chipPtrAs<uint8_t>(VpNotifierAddress(0) + 15) = 0xFF;
  EXPECT_EQ(HalGetVideoPortFlipStatus(&fs), 1u);
  EXPECT_EQ(fs.ddRVal, DDERR_WASSTILLDRAWING);
  *chipPtrAs<uint8_t>(VpNotifierAddress(0) + 15) = 0;
  HalGetVideoPortFlipStatus(&fs);
  EXPECT_EQ(fs.ddRVal, DD_OK);
  // The source stopped behind the driver's back: waits give up after their polls.
  chipStore32(rec->videoPortChannel + 0x108, 0);
  fields(2);
  EXPECT_EQ(HalWaitForVideoPortSync(&sync), 1u);
  EXPECT_EQ(sync.ddRVal, DDERR_UNSUPPORTED);
  EXPECT_EQ(HalGetVideoPortField(&field), 1u);
  EXPECT_EQ(field.ddRVal, DDERR_VIDEONOTACTIVE);
  uint32_t counter;
  VpWaitStart(&counter);
  uint32_t polls = 0;
  while (VpWaitStep(&counter)) ++polls;
  // The limit is a number of polls, 7,340,033, and not a time: this loop does not advance the
  // clock, yet it ends.
  EXPECT_EQ(polls, 0x700001u);
}

TEST_F(VideoPortTest, FlipRepointsTheBuffer) {
  Surface& a = make(720, 240);
  Surface& b = make(720, 240);
  Surface& c = make(720, 240);
  start({&a, &b});
  fields(2);
  DDHAL_FLIPVPORTDATA f{};
  f.lpVideoPort = &port;
  // b was started as buffer 1, so the new address and limit must go to that buffer's object,
  // 0x80024005.
  f.lpSurfCurr = &b.lcl;
  f.lpSurfTarg = &c.lcl;
  chipClearRecords();
  EXPECT_EQ(HalFlipVideoPort(&f), 1u);
  EXPECT_EQ(f.ddRVal, DD_OK);
  EXPECT_EQ(storesTo(0x80024005, 0x300), std::vector<uint32_t>{c.addr()});
  EXPECT_EQ(storesTo(0x80024005, 0x308), std::vector<uint32_t>{240 * uint32_t(c.gbl.lPitch) - 1});
  Surface other(kPortCaps, 16, 16);
  // The surface was never created by the driver, so it gets an address that belongs to neither
  // running buffer. The flip is then left unhandled.
  other.gbl.fpVidMem = 0x1234;
  f.lpSurfCurr = &other.lcl;
  EXPECT_EQ(HalFlipVideoPort(&f), 0u) << "a surface of neither table";
}

TEST_F(VideoPortTest, RefusalsAndFixedAnswers) {
  Surface& a = make(720, 240);
  EXPECT_EQ(update(DDRAWI_VPORTSTART, {&a}), DDERR_SURFACELOST) << "no port";
  EXPECT_EQ(update(DDRAWI_VPORTSTOP, {}), DD_OK);
  start({&a});
  // There are only two buffers to capture into, so a list of three is refused.
  EXPECT_EQ(update(DDRAWI_VPORTUPDATE, {&a, &a, &a}), DDERR_INVALIDPARAMS);
  EXPECT_EQ(update(DDRAWI_VPORTSTOP, {}), DD_OK);
  EXPECT_EQ(VpCaptureActive(), 0u);
  DDVIDEOPORTBANDWIDTH bw{};
  DDHAL_GETVPORTBANDWIDTHDATA b{};
  b.lpBandwidth = &bw;
  // The port exists but is stopped at this point, so these queries must answer without a running
  // capture.
  EXPECT_EQ(HalGetVideoPortBandwidth(&b), 1u);
  EXPECT_EQ(bw.dwOverlay, 1000u);
  EXPECT_EQ(bw.dwColorkey, 2000u);
  EXPECT_EQ(bw.dwYInterpolate, 2000u);
  EXPECT_EQ(bw.dwYInterpAndColorkey, 1000u);
  DDPIXELFORMAT pf{};
  DDHAL_GETVPORTINPUTFORMATDATA in{};
  in.dwFlags = DDVPFORMAT_VIDEO;
  in.lpddpfFormat = &pf;
  HalGetVideoPortInputFormats(&in);
  EXPECT_EQ(in.dwNumFormats, 1u);
  EXPECT_EQ(pf.dwFourCC, FOURCC_UYVY);
  DDVIDEOPORTCONNECT conn{};
  DDHAL_GETVPORTCONNECTDATA ci{};
  ci.lpConnect = &conn;
  HalGetVideoPortConnectInfo(&ci);
  EXPECT_EQ(conn.guidTypeID, DDVPTYPE_CCIR656);
  EXPECT_EQ(conn.dwPortWidth, 8u);
}

}  // namespace
