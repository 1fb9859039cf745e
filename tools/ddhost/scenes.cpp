// ddhost's scenes: pictures drawn by the driver's blits, planar conversions, overlay and video
// port on the front surface, for a look at what each feature does on the chip stand-in.
#include "tools/ddhost/scenes.h"

#include <cstring>

#include "datakit/yuv.h"
#include "platform/chip/chip.h"

namespace {

RECTL rc(LONG l, LONG t, LONG r, LONG b) { return RECTL{l, t, r, b}; }

// Draws one scene per object on the host's front surface. Each scene function sets the palette,
// makes its source surfaces, fills them through locks and then blits or shows overlays. Most
// failed steps do not stop a scene: fail() notes the reason in *error_ and drawing goes on, and
// the scene finally answers whether that string is still empty. The string must therefore be empty
// at the start. The host, device and string are borrowed and must outlive the object; the surfaces
// made here are not destroyed here.
class Scene {
 public:
  Scene(DdHost& host, std::string* error) : h_(host), dd_(host.device()), error_(error) {
    bpp_ = host.mode().bpp;
    bytes_ = bpp_ / 8;
  }

  // A colour of the mode from 8-bit red, green, blue (3-3-2 palette at 8 bits).
  uint32_t colour(uint32_t r, uint32_t g, uint32_t b) const {
    // The low bits of each channel are dropped to fit the depth. For (220, 40, 40), 8 bits give 6
    // << 5 | 1 << 2 | 0 = 196, 16 bits use five bits per channel and give 27 << 10 | 5 << 5 | 5 =
    // 0x6CA5, and 32 bits give 0xDC2828.
    if (bpp_ == 8) return (r >> 5) << 5 | (g >> 5) << 2 | b >> 6;
    if (bpp_ == 16) return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    return r << 16 | g << 8 | b;
  }
  // Loads the palette that makes colour()'s 8-bit indices come out right, and does nothing at
  // other depths. Each field is stretched to the full 0 to 255 range: index 196 holds red 6, green
  // 1 and blue 0, which become 218, 36 and 0. The shifts here must stay in step with colour().
  void palette() {
    if (bpp_ != 8) return;
    uint32_t pal[256];
    for (uint32_t i = 0; i < 256; ++i)
      pal[i] = ((i >> 5) * 255 / 7) << 16 | ((i >> 2 & 7) * 255 / 7) << 8 | (i & 3) * 255 / 3;
    chipSetPalette(0, 256, pal);
  }

  // Without a FourCC no pixel format is passed in the description. Returns the first surface
  // created, or null after noting the reason, so callers must test the result before using it.
  DdSurface* make(DWORD caps, DWORD w, DWORD h, DWORD fourCc = 0) {
    DDSURFACEDESC desc{};
    desc.dwSize = DDSURFACEDESC_SIZE32;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = w;
    desc.dwHeight = h;
    desc.ddsCaps.dwCaps = caps;
    if (fourCc) {
      desc.dwFlags |= DDSD_PIXELFORMAT;
      desc.ddpfPixelFormat.dwSize = DDPIXELFORMAT_SIZE32;
      desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
      desc.ddpfPixelFormat.dwFourCC = fourCc;
    }
    std::vector<DdSurface*> out;
    HRESULT hr = ddCreateSurface(dd_, desc, &out);
    if (hr != DD_OK || out.empty()) {
      fail("creating a " + std::to_string(w) + "x" + std::to_string(h) + " surface failed");
      return nullptr;
    }
    return out[0];
  }
  // Writes every pixel of s through a lock (the unlock converts planar overlays).
  template <class F>
  void paint(DdSurface* s, F pixel) {
    void* bits = nullptr;
    if (ddLock(dd_, s, nullptr, DDLOCK_WAIT, &bits) != DD_OK || !bits) return fail("a lock failed");
    uint8_t* p = static_cast<uint8_t*>(bits);
    for (uint32_t y = 0; y < s->gbl.wHeight; ++y)
      for (uint32_t x = 0; x < s->gbl.wWidth; ++x) {
        const uint32_t v = pixel(x, y);
        // Copies the low bytes of the value, which relies on little-endian order: one byte at 8
        // bits, two at 16. Rows step by the surface's pitch, which may be wider than its pixels.
        // The pixel size is the mode's, so this suits only surfaces in the mode's format.
        std::memcpy(p + size_t(y) * s->gbl.lPitch + size_t(x) * bytes_, &v, bytes_);
      }
    ddUnlock(dd_, s);
  }
  // Copies rows that are already laid out at the surface's pitch, so pitch must be that surface's
  // lPitch. Only rowBytes of each row are written and the padding behind them is left alone. The
  // row count follows from the data: its size divided by the pitch.
  void bytesInto(DdSurface* s, const std::vector<uint8_t>& data, uint32_t rowBytes, uint32_t pitch) {
    void* bits = nullptr;
    if (ddLock(dd_, s, nullptr, DDLOCK_WAIT, &bits) != DD_OK || !bits) return fail("a lock failed");
    const uint32_t rows = static_cast<uint32_t>(data.size() / pitch);
    for (uint32_t y = 0; y < rows; ++y)
      std::memcpy(static_cast<uint8_t*>(bits) + size_t(y) * pitch, &data[size_t(y) * pitch], rowBytes);
    ddUnlock(dd_, s);
  }
  // Fills in the driver's blit record and waits while the blitter is busy. A null source is for
  // fills and for ROPs that read no source. The result is returned without being noted; copy()
  // turns a failure into a reason.
  HRESULT blt(DdSurface* dst, RECTL dr, DdSurface* src, RECTL sr, DWORD flags, DWORD rop = 0xCC,
              DWORD fill = 0, DWORD fx = 0, DWORD key = 0) {
    DDHAL_BLTDATA d{};
    d.lpDDDestSurface = &dst->lcl;
    d.rDest = dr;
    d.lpDDSrcSurface = src ? &src->lcl : nullptr;
    d.rSrc = sr;
    d.dwFlags = flags | DDBLT_WAIT;
    // The ROP code sits in bits 16 to 23 of the field, so 0xCC, a plain copy, becomes 0xCC0000.
    d.bltFX.dwROP = rop << 16;
    d.bltFX.dwFillColor = fill;
    d.bltFX.dwDDFX = fx;
    d.bltFX.ddckSrcColorkey.dwColorSpaceLowValue = key;
    return ddBlt(dd_, &d);
  }
  void fill(RECTL r, uint32_t c) { blt(front(), r, nullptr, {}, DDBLT_COLORFILL, 0, c); }
  void copy(RECTL dr, DdSurface* src, RECTL sr, DWORD flags = 0, DWORD fx = 0, DWORD key = 0) {
    HRESULT hr = blt(front(), dr, src, sr, DDBLT_ROP | flags, 0xCC, 0, fx, key);
    // The result name can be null for a value it does not know, and building a string from null is
    // undefined, hence the "?".
    if (hr != DD_OK) fail(std::string("a blit answered ") + (ddhalResultName(hr) ? ddhalResultName(hr) : "?"));
  }
  // Waits for the start of that many blanks, so that the display runs on before the scene
  // continues or ends.
  void settle(int blanks = 3) {
    for (int i = 0; i < blanks; ++i) ddWaitForVerticalBlank(dd_, DDWAITVB_BLOCKBEGIN, nullptr);
  }
  DdSurface* front() { return h_.front(); }
  // On a 64x48 tile red runs from 0 to 252 and green from 0 to 235, so neither wraps. Blue is
  // fixed at 128, which keeps every pixel different from black at all three depths; blit() relies
  // on that for its colour key.
  uint32_t gradient(uint32_t x, uint32_t y) const { return colour((x * 4) & 0xFF, (y * 5) & 0xFF, 128); }
  // Keeps the first reason only, since later failures often follow from it.
  void fail(const std::string& why) {
    if (error_->empty()) *error_ = why;
  }

  bool blit();
  bool planar();
  bool overlay();
  bool videoport();

  DdHost& h_;
  DdDevice* dd_;
  std::string* error_;
  uint32_t bpp_ = 16, bytes_ = 2;
};

bool Scene::blit() {
  palette();
  const DWORD vid = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY, sys = DDSCAPS_SYSTEMMEMORY;
  fill(rc(0, 0, 640, 480), colour(24, 24, 40));
  // Masked fills: every bit set writes only the mode's colour bits.
  fill(rc(10, 10, 90, 60), 0xFFFFFFFF);
  fill(rc(100, 10, 180, 60), colour(220, 40, 40));
  fill(rc(190, 10, 270, 60), colour(40, 200, 40));
  fill(rc(280, 10, 360, 60), colour(40, 40, 220));
  // The same picture is put in video memory and in system memory, so that the copies below can be
  // compared by the path they take.
  DdSurface* grad = make(vid, 64, 48);
  DdSurface* gradSys = make(sys, 64, 48);
  if (!grad || !gradSys) return false;
  paint(grad, [&](uint32_t x, uint32_t y) { return gradient(x, y); });
  paint(gradSys, [&](uint32_t x, uint32_t y) { return gradient(x, y); });
  // The twelve ROPs over the gradient, each on a striped tile.
  const DWORD rops[12] = {0x00, 0xFF, 0xF0, 0x5A, 0xCC, 0xEE, 0x88, 0x33, 0x66, 0xBB, 0x44, 0x11};
  // The first four ROPs combine only pattern and destination, so they get no source: black, white,
  // pattern, and pattern XOR destination. The other eight read the gradient. Tiles are 48 wide at
  // steps of 52, so the last spans 582 to 630 and stays within 640.
  for (int i = 0; i < 12; ++i) {
    const LONG x = 10 + i * 52, y = 70;
    fill(rc(x, y, x + 48, y + 24), colour(200, 200, 60));
    fill(rc(x, y + 24, x + 48, y + 48), colour(60, 60, 200));
    // The source is cut to columns 8 to 56, which makes it 48x48 like the tile, so nothing is
    // scaled. The magenta is the pattern colour.
    blt(front(), rc(x, y, x + 48, y + 48), i < 4 ? nullptr : grad, rc(8, 0, 56, 48), DDBLT_ROP, rops[i], colour(255, 0, 255));
  }
  // Keyed, mirrored and lead-pixel copies.
  const uint32_t key = colour(0, 0, 0);
  DdSurface* keyed = make(vid, 64, 48);
  if (!keyed) return false;
  // Squares of 8 pixels alternate between the key and the gradient. As no gradient pixel equals
  // the key, a keyed copy drops exactly the key squares and the background shows there.
  paint(keyed, [&](uint32_t x, uint32_t y) { return ((x / 8 + y / 8) % 2) ? key : gradient(x, y); });
  // The override flag takes the key from the blit record instead of from the source surface.
  copy(rc(10, 130, 74, 178), keyed, rc(0, 0, 64, 48), DDBLT_KEYSRCOVERRIDE, 0, key);
  copy(rc(84, 130, 148, 178), grad, rc(0, 0, 64, 48), DDBLT_DDFX, DDBLTFX_MIRRORUPDOWN);
  // Starts at source column 5 and is 59 pixels wide on both sides. At 16 bits that is byte 10 of
  // the row, not a multiple of four, so the copy begins inside a 32-bit word.
  copy(rc(158, 130, 217, 178), gradSys, rc(5, 0, 64, 48));
  // Stretches and shrinks from video and system memory, keyed and not.
  copy(rc(10, 190, 138, 286), grad, rc(0, 0, 64, 48));
  copy(rc(148, 190, 276, 286), gradSys, rc(0, 0, 64, 48));
  copy(rc(286, 190, 414, 286), keyed, rc(0, 0, 64, 48), DDBLT_KEYSRCOVERRIDE, 0, key);
  copy(rc(424, 190, 456, 214), grad, rc(0, 0, 64, 48));
  copy(rc(466, 190, 498, 214), gradSys, rc(0, 0, 64, 48));
  if (bpp_ != 8) {
    // YUV sources through the scaled image.
    const std::vector<uint32_t> rgb = [] {
      std::vector<uint32_t> v(64 * 48);
      for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 64; ++x) v[y * 64 + x] = (x * 4) << 16 | (255 - y * 5) << 8 | ((x / 16) % 2 ? 220 : 30);
      return v;
    }();
    for (int k = 0; k < 2; ++k) {
      DdSurface* yuv = make(vid, 64, 48, k == 0 ? FOURCC_UYVY : FOURCC_YUY2);
      if (!yuv) return false;
      // The last argument of yuvPacked must agree with the FourCC chosen above: true for UYVY,
      // false for YUY2. A row is 128 bytes, 64 pixels of two bytes each.
      bytesInto(yuv, datakit::yuvPacked(rgb, 64, 48, uint32_t(yuv->gbl.lPitch), k == 0), 128, uint32_t(yuv->gbl.lPitch));
      copy(rc(10 + k * 140, 300, 138 + k * 140, 396), yuv, rc(0, 0, 64, 48));
    }
  }
  if (bpp_ == 16) {
    // A depth fill, shown by copying the depth buffer's words as pixels: grey.
    DdSurface* z = make(DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY, 64, 48);
    if (!z) return false;
    // At 16 bits a depth word is as wide as a pixel. The fill value is 18 in each of the three
    // fields, 0x4A52, which reads as grey when the buffer is copied to the front.
    if (blt(z, rc(0, 0, 64, 48), nullptr, {}, DDBLT_DEPTHFILL, 0, colour(150, 150, 150)) != DD_OK) fail("depth fill");
    copy(rc(300, 300, 364, 348), z, rc(0, 0, 64, 48));
  }
  settle();
  return error_->empty();
}

// Shows two planar formats side by side: the YVU9 surface as an overlay on the left half, the YV12
// surface through the blitter on the right. Both start from the same RGB picture, so the halves
// should look alike.
bool Scene::planar() {
  palette();
  fill(rc(0, 0, 640, 480), colour(30, 30, 30));
  std::vector<uint32_t> rgb(320 * 240);
  for (uint32_t y = 0; y < 240; ++y)
    for (uint32_t x = 0; x < 320; ++x)
      rgb[y * 320 + x] = (x * 255 / 320) << 16 | (y * 255 / 240) << 8 | (((x / 20 + y / 20) % 2) ? 230 : 40);
  const DWORD caps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY;
  DdSurface* nine = make(caps, 320, 240, FOURCC_YVU9);
  DdSurface* twelve = make(caps, 320, 240, FOURCC_YV12);
  if (!nine || !twelve) return false;
  const datakit::YuvPlanar p9 = datakit::yuvPlanar9(rgb, 320, 240);
  const datakit::YuvPlanar p12 = datakit::yuvPlanar12(rgb, 320, 240);
  // Planar bytes go in row by row of the surface's own pitch (the planes are packed).
  auto planarInto = [&](DdSurface* s, const std::vector<uint8_t>& data) {
    void* bits = nullptr;
    if (ddLock(dd_, s, nullptr, DDLOCK_WAIT, &bits) != DD_OK || !bits) return fail("a lock failed");
    // One copy covers all planes because they follow each other without gaps; for 320x240 that is
    // 86400 bytes for YVU9 and 115200 for YV12. The surface must be at least that large.
    std::memcpy(bits, data.data(), data.size());
    ddUnlock(dd_, s);  // the conversion runs here
  };
  planarInto(nine, p9.planar);
  planarInto(twelve, p12.planar);
  if (ddUpdateOverlay(dd_, nine, rc(0, 0, 320, 240), front(), rc(0, 120, 320, 360), DDOVER_SHOW) != DD_OK)
    fail("showing the YVU9 overlay failed");
  if (bpp_ != 8) {
    // The YV12 surface's packed image, read as a YUY2 picture by the blitter.
    DdSurface packed{};
    // This surface is built by hand around memory that already exists, so it has to point to its
    // own global part, which creation would otherwise set up. It lives only for the one copy.
    packed.lcl.lpGbl = &packed.gbl;
    packed.lcl.ddsCaps.dwCaps = DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN;
    packed.lcl.dwFlags = DDRAWISURF_HASPIXELFORMAT;
    packed.gbl.ddpfSurface.dwFlags = DDPF_FOURCC;
    packed.gbl.ddpfSurface.dwFourCC = FOURCC_YUY2;
    // The packed picture is found through dwReserved1 of the YV12 surface, so this depends on the
    // driver keeping its address there and on the unlock above having run the conversion.
    packed.gbl.fpVidMem = twelve->gbl.dwReserved1;
    packed.gbl.lPitch = LONG(p12.packedPitch);
    packed.gbl.wWidth = 320;
    packed.gbl.wHeight = 240;
    copy(rc(320, 120, 640, 360), &packed, rc(0, 0, 320, 240));
  }
  settle();
  return error_->empty();
}

bool Scene::overlay() {
  palette();
  fill(rc(0, 0, 640, 480), colour(40, 90, 140));
  // The key colour in a round shape the overlay shows through.
  const uint32_t key = colour(255, 0, 255);
  for (LONG y = -100; y < 100; ++y) {
    // Finds the widest half row that stays inside a circle of radius 100. At y = 0 it is 99, since
    // 100 * 100 is not below 10000; at y = -60 it is 79; at y = -100 it is 0 and the fill is
    // empty.
    LONG half = 0;
    while ((half + 1) * (half + 1) + y * y < 100 * 100) ++half;
    fill(rc(320 - half, 240 + y, 320 + half, 241 + y), key);
  }
  // make() cannot build this one: a flipping overlay also needs a back buffer count and the flip
  // and complex caps. One back buffer means two surfaces in the chain, which is checked below.
  DDSURFACEDESC desc{};
  desc.dwSize = DDSURFACEDESC_SIZE32;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_BACKBUFFERCOUNT;
  desc.dwWidth = 160;
  desc.dwHeight = 120;
  desc.dwBackBufferCount = 1;
  desc.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
  desc.ddpfPixelFormat.dwSize = DDPIXELFORMAT_SIZE32;
  desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
  desc.ddpfPixelFormat.dwFourCC = FOURCC_UYVY;
  std::vector<DdSurface*> chain;
  if (ddCreateSurface(dd_, desc, &chain) != DD_OK || chain.size() != 2) {
    fail("creating the overlay chain failed");
    return false;
  }
  // The first surface gets a grey checker and the second a colour ramp, so that the flip is
  // visible.
  for (int k = 0; k < 2; ++k) {
    std::vector<uint32_t> rgb(160 * 120);
    for (uint32_t y = 0; y < 120; ++y)
      for (uint32_t x = 0; x < 160; ++x)
        rgb[y * 160 + x] = k == 0 ? ((x / 10 + y / 10) % 2 ? 0xE0E0E0 : 0x202020) : (x * 255 / 160) << 16 | 0x30 << 8 | (y * 2);
    bytesInto(chain[k], datakit::yuvPacked(rgb, 160, 120, uint32_t(chain[k]->gbl.lPitch), true), 320,
              uint32_t(chain[k]->gbl.lPitch));
  }
  // DDOVER_KEYDEST takes its key from the surface under the overlay, so the key must be in the
  // front surface before the overlay is shown.
  front()->lcl.ddckCKDestOverlay.dwColorSpaceLowValue = key;
  if (ddUpdateOverlay(dd_, chain[0], rc(0, 0, 160, 120), front(), rc(160, 120, 480, 360), DDOVER_SHOW | DDOVER_KEYDEST) !=
      DD_OK)
    fail("showing the overlay failed");
  settle();
  // The overlay moves from 160,120 to 180,150 and keeps its 320x240 size. The disc starts at row
  // 140, so its top rows are no longer covered and show the plain key colour.
  if (ddSetOverlayPosition(dd_, chain[0], 180, 150) != DD_OK) fail("moving the overlay failed");
  // A null target flips to the next surface of the chain, the ramp.
  if (ddFlip(dd_, chain[0], nullptr, DDFLIP_WAIT) != DD_OK) fail("flipping the overlay failed");
  settle();
  return error_->empty();
}

bool Scene::videoport() {
  palette();
  fill(rc(0, 0, 640, 480), colour(20, 20, 20));
  DDHAL_DDVIDEOPORTCALLBACKS cb{};
  DWORD got = 0;
  // The callback table starts zeroed, so an entry that the driver does not fill in stays null and
  // is caught here.
  if (ddGetDriverInfo(dd_, GUID_VideoPortCallbacks, &cb, sizeof cb, &got) != DD_OK || !cb.CreateVideoPort) {
    fail("the driver offers no video port");
    return false;
  }
  // Static because capture is still running when the scene returns and the driver has been handed
  // this address. It is cleared on each call so that nothing carries over.
  static DDRAWI_DDVIDEOPORT_LCL port{};
  port = {};
  port.ddvpDesc.dwSize = 72;
  port.ddvpDesc.VideoPortType.guidTypeID = DDVPTYPE_CCIR656;
  port.ddvpInfo.dwVPFlags = DDVP_PRESCALE;
  // The prescale size matches the 320x240 capture surfaces below, and the VBI height of 4 matches
  // the rows of the VBI surface.
  port.ddvpInfo.dwPrescaleWidth = 320;
  port.ddvpInfo.dwPrescaleHeight = 240;
  port.ddvpInfo.dwVBIHeight = 4;
  DDHAL_CANCREATEVPORTDATA can{};
  can.lpDD = &dd_->gbl;
  can.lpDDVideoPortDesc = &port.ddvpDesc;
  DDHAL_CREATEVPORTDATA create{};
  create.lpDD = &dd_->gbl;
  create.lpDDVideoPortDesc = &port.ddvpDesc;
  create.lpVideoPort = &port;
  // A return of 1 says that the driver handled the call; whether it agreed is told separately in
  // ddRVal.
  if (cb.CanCreateVideoPort(&can) != 1 || can.ddRVal != DD_OK || cb.CreateVideoPort(&create) != 1) {
    fail("creating the video port failed");
    return false;
  }
  const DWORD caps = DDSCAPS_OVERLAY | DDSCAPS_VIDEOPORT | DDSCAPS_VIDEOMEMORY;
  DdSurface* a = make(caps, 320, 240, FOURCC_UYVY);
  DdSurface* b = make(caps, 320, 240, FOURCC_UYVY);
  // VBI lines of 720 bytes: a packed YUV surface, or at 8 bits a plain one.
  DdSurface* vbi = bpp_ == 8 ? make(DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN, 720, 4)
                             : make(DDSCAPS_VIDEOMEMORY | DDSCAPS_OFFSCREENPLAIN, 360, 4, FOURCC_UYVY);
  if (!a || !b || !vbi) return false;
  static ATTACHLIST next{};
  // The two surfaces are created singly, so the second is linked behind the first by hand. The
  // link is static for the same reason as the port.
  next = {0, nullptr, &b->lcl, nullptr};
  a->lcl.lpAttachList = &next;
  DDRAWI_DDRAWSURFACE_LCL* video[2] = {&a->lcl, &b->lcl};
  DDRAWI_DDRAWSURFACE_LCL* vbis[1] = {&vbi->lcl};
  DDHAL_UPDATEVPORTDATA up{};
  up.lpDD = &dd_->gbl;
  up.lpVideoPort = &port;
  up.lplpDDSurface = video;
  up.lplpDDVBISurface = vbis;
  up.lpVideoInfo = &port.ddvpInfo;
  up.dwFlags = DDRAWI_VPORTSTART;
  // These counts must equal the lengths of the two arrays above: two surfaces to alternate for
  // video, one for VBI.
  up.dwNumAutoflip = 2;
  up.dwNumVBIAutoflip = 1;
  if (cb.UpdateVideoPort(&up) != 1 || up.ddRVal != DD_OK) fail("starting capture failed");
  // The auto-flip flag lets the overlay follow the surfaces as the port fills them. The picture is
  // stretched to 640x440, which leaves the rows from 440 down free for the strip.
  if (ddUpdateOverlay(dd_, a, rc(0, 0, 320, 240), front(), rc(0, 0, 640, 440), DDOVER_SHOW | DDOVER_AUTOFLIP) != DD_OK)
    fail("showing the captured video failed");
  // A few fields, then the VBI strip under the picture (its bytes read as UYVY).
  settle(8);
  // 360 UYVY pixels are the 720 bytes of a line, and the 4 lines are stretched to 24 rows. At 8
  // bits the first 640 bytes of each line are copied unscaled.
  if (bpp_ != 8) copy(rc(0, 448, 640, 472), vbi, rc(0, 0, 360, 4));
  else copy(rc(0, 448, 640, 452), vbi, rc(0, 0, 640, 4));
  settle(2);
  return error_->empty();
}

}  // namespace

// A new scene needs its name here, a larger array size in the header, a branch in ddHostScene and
// a word in main's option texts.
const char* const kDdHostScenes[] = {"blit", "planar", "overlay", "videoport"};

// The string must come in empty: a scene answers true only if it still is at the end.
bool ddHostScene(DdHost& host, const std::string& name, std::string* error) {
  Scene s(host, error);
  if (name == "blit") return s.blit();
  if (name == "planar") return s.planar();
  if (name == "overlay") return s.overlay();
  if (name == "videoport") return s.videoport();
  *error = "no scene " + name;
  return false;
}
