/*
 * Plays the DirectDraw and Direct3D runtime towards a display driver: it calls the driver's entry
 * points and callbacks itself and feeds them surfaces, states and vertices made in code. open
 * loads the driver, then creates the flip chain, z-buffer, context and textures; the context names
 * both buffers, and the textures name the context. frame draws one scene and flips, and close
 * takes everything down again. Lighting, fog and projection are computed here, so the driver
 * receives finished screen vertices. Direct3D callback results pass through call, and the first
 * failure ends open or frame with a message.
 */
#include "tools/d3dhost/host.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/chip/chip.h"
#include "platform/display16/display16.h"

namespace {

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// ---- Textures made in code ----

enum TextureId { kGround, kSign, kFence, kPane, kPoster, kTextureCount };

// Describes a 16-bit texture. An alpha mask of 0 means the format has no alpha, and makeTextures
// then leaves out the alpha flag.
struct TextureSpec {
  const char* name;
  uint32_t width, height;
  uint32_t r, g, b, a;  // channel masks
  bool keyed;
};
// Indexed by TextureId, so the rows must keep the order of that enum.
const TextureSpec kTextures[kTextureCount] = {
    {"ground 256x256 RGB565, mipped", 256, 256, 0xF800, 0x07E0, 0x001F, 0, false},
    {"sign 256x64 RGB565, stretched", 256, 64, 0xF800, 0x07E0, 0x001F, 0, false},
    {"fence 256x256 ARGB1555, keyed", 256, 256, 0x7C00, 0x03E0, 0x001F, 0x8000, true},
    {"pane 256x256 ARGB4444", 256, 256, 0x0F00, 0x00F0, 0x000F, 0xF000, false},
    {"poster 512x512 RGB565", 512, 512, 0xF800, 0x07E0, 0x001F, 0, false},
};
// Full red and blue with the alpha bit clear. The fence's bars set the alpha bit, so no bar texel
// can equal the key.
constexpr uint16_t kFenceKey = 0x7C1F;

uint16_t rgb565(uint32_t r, uint32_t g, uint32_t b) {
  // The low bits are cut off, not rounded: (200, 190, 120) becomes 25, 47, 15, packed as 0xCDEF.
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

uint16_t texel(TextureId id, uint32_t x, uint32_t y) {
  switch (id) {
    case kGround: {
      // Neighbouring 32-texel squares differ in one quotient's parity: at (40, 10) the quotients
      // are 1 and 0, so the square is dark. The first row and column of each square carry the line
      // colour.
      bool dark = ((x / 32) ^ (y / 32)) & 1;
      if (x % 32 == 0 || y % 32 == 0) return rgb565(200, 190, 120);
      return dark ? rgb565(40, 110, 40) : rgb565(70, 150, 60);
    }
    case kSign: {
      // Stripes and a frame: the stretch shows in the frame's thickness.
      if (x < 8 || x >= 248 || y < 4 || y >= 60) return rgb565(250, 250, 250);
      // Stripes are 32 texels wide: x = 40 falls in stripe 1 and is red, x = 70 in stripe 2 and is
      // yellow.
      return (x / 32) & 1 ? rgb565(220, 40, 40) : rgb565(250, 200, 40);
    }
    case kFence: {
      // Upright and level bars 6 texels wide repeat every 32 texels, with a diagonal one every 64;
      // what lies between them takes the key colour.
      bool bar = x % 32 < 6 || y % 32 < 6 || (x + y) % 64 < 4;
      if (!bar) return kFenceKey;
      // Division binds tighter than the shifts, so each channel is cut to 5 bits first. Red runs
      // from 110 / 8 = 13 to 203 / 8 = 25 across a bar period, below the limit of 31.
      return static_cast<uint16_t>(0x8000 | (110 + (x % 32) * 3) / 8 << 10 | 70 / 8 << 5 | 30 / 8);
    }
    case kPane: {
      uint32_t alpha = 5 + (x + y) / 128;  // 5..8 of 15
      // A frame 12 texels wide on each side is nearly opaque, so the pane's edge stays visible
      // when blended.
      if (x < 12 || y < 12 || x > 243 || y > 243) alpha = 14;
      return static_cast<uint16_t>(alpha << 12 | 6 << 8 | 12 << 4 | 15);
    }
    default: {
      // Signed, because texels left of or above the centre give negative distances.
      int dx = static_cast<int>(x) - 256, dy = static_cast<int>(y) - 256;
      uint32_t ring = static_cast<uint32_t>(std::sqrt(double(dx * dx + dy * dy))) / 24;
      // The mask keeps the fade within a byte: ring 14 gives 280, masked to 24, so blue is 231.
      return ring & 1 ? rgb565(30, 60, 160) : rgb565(240, 240, 255 - (ring * 20 & 0xFF));
    }
  }
}

// ---- Geometry ----

struct Vec {
  float x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec normalize(Vec a) {
  float l = std::sqrt(dot(a, a));
  // A zero vector comes back unchanged, which avoids a division by zero.
  return l > 0 ? a * (1.0f / l) : a;
}

const Vec kEye{0.0f, 3.0f, -10.0f};
const Vec kLight{4.0f, 7.0f, 4.0f};
constexpr uint32_t kFogColour = 0x8098B0;

uint32_t argb(uint32_t a, float r, float g, float b) {
  // Clamps before scaling, so light above 1 saturates instead of spilling into the next channel;
  // adding 0.5 rounds, so 0.5 becomes 128.
  auto c = [](float v) { return static_cast<uint32_t>(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f + 0.5f); };
  return a << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Lit, fogged and projected: the colour from a point light, the specular alpha from the distance.
D3DTLVERTEX transformed(Vec p, Vec n, float tu, float tv, bool shiny) {
  Vec l = kLight - p;
  float d2 = dot(l, l);
  // The dot product is clamped so faces turned away get no diffuse light. The divisor weakens it
  // with the squared distance: at d2 = 150 it is halved.
  float diffuse = std::fmax(0.0f, dot(n, normalize(l))) / (1.0f + d2 / 150.0f);
  float light = 0.25f + 0.9f * diffuse;
  Vec c = p - kEye;
  // Fog starts 12 units in front of the eye and is full at 38. The view looks straight along z, so
  // c.z serves as the distance.
  float fog = std::fmin(std::fmax((c.z - 12.0f) / 26.0f, 0.0f), 1.0f);
  // Stored inverted, as Direct3D expects: 255 is clear and 0 is all fog. At c.z = 25 fog is 0.5,
  // which gives 255 - 128 = 127.
  uint32_t fogAlpha = 255 - static_cast<uint32_t>(fog * 255.0f + 0.5f);
  float highlight = 0;
  if (shiny) {
    // The vector halfway between the directions to the light and to the eye; the closer the normal
    // is to it, the brighter the highlight.
    Vec h = normalize(normalize(l) + normalize(kEye - p));
    highlight = 0.8f * std::pow(std::fmax(0.0f, dot(n, h)), 6.0f);
  }
  D3DTLVERTEX v;
  // Projects around the centre of the 640x480 screen. Nothing is clipped, so c.z must be positive:
  // the ground's nearest row, at z = -6, lies 4 units in front of the eye.
  v.sx = 320.0f + 330.0f * c.x / c.z;
  // Subtracted because screen y grows downwards.
  v.sy = 240.0f - 330.0f * c.y / c.z;
  // Linear in 1/z, so it can be interpolated evenly across the screen: 0 at one unit, 0.75 at
  // four, and below 1 however far the point is.
  v.sz = 1.0f - 1.0f / c.z;
  // The reciprocal depth lets the driver correct the texture coordinates for perspective.
  v.rhw = 1.0f / c.z;
  v.color = argb(255, light, light, light * 0.95f);
  v.specular = argb(fogAlpha, highlight, highlight, highlight);
  v.tu = tu;
  v.tv = tv;
  return v;
}

// Triangles index the vertices through 16-bit words, so a mesh can address at most 65536 of them.
struct Mesh {
  std::vector<D3DTLVERTEX> vertices;
  std::vector<D3DTRIANGLE> triangles;
  void tri(uint32_t a, uint32_t b, uint32_t c) {
    triangles.push_back({static_cast<WORD>(a), static_cast<WORD>(b), static_cast<WORD>(c), 0x700});
  }
};

// The ground: 8 x 8 cells, each two triangles turning clockwise on the screen.
Mesh ground() {
  Mesh m;
  const int n = 8;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      float x = -16.0f + 4.0f * i, z = -6.0f + 4.5f * j;
      // Dividing by the cell's size makes the texture repeat once per cell, so coordinates run
      // outside 0..1.
      m.vertices.push_back(transformed({x, 0, z}, {0, 1, 0}, x / 4.0f, -z / 4.5f, false));
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // Vertices lie row by row, n + 1 to a row. The first cell has a = 0, b = 1, d = 9 and c =
      // 10, giving triangles 0, 9, 10 and 0, 10, 1.
      uint32_t a = j * (n + 1) + i, b = a + 1, d = a + n + 1, c = d + 1;
      m.tri(a, d, c);
      m.tri(a, c, b);
    }
  return m;
}

// A cube turning about its upright axis; faces run clockwise on the screen seen from outside.
Mesh cube(int frame) {
  Mesh m;
  const Vec centre{-3.0f, 1.6f, 6.0f};
  // Depends on the frame number alone, so the same index gives the same picture.
  const float angle = 0.5f + 0.2f * static_cast<float>(frame), s = std::sin(angle), co = std::cos(angle);
  auto turn = [&](Vec v) { return Vec{v.x * co + v.z * s, v.y, -v.x * s + v.z * co}; };
  const Vec normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec& n0 : normals) {
    // The helper axis must not be parallel to the normal, or the cross product would be zero; the
    // top and bottom faces therefore use z.
    Vec v = n0.y != 0 ? Vec{0, 0, 1} : Vec{0, 1, 0};
    Vec u = cross(n0, v);
    Vec n = turn(n0);
    // Faces share no vertices, since each needs its own normal and texture corners: 24 vertices
    // for 12 triangles.
    uint32_t first = static_cast<uint32_t>(m.vertices.size());
    // These corners are two units apart; the scale of 1.4 below makes the half side 1.4, so the
    // cube's underside hangs at 1.6 - 1.4 = 0.2 above the ground.
    const Vec corners[4] = {n0 - u - v, n0 - u + v, n0 + u + v, n0 + u - v};
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    for (int k = 0; k < 4; ++k)
      m.vertices.push_back(transformed(centre + turn(corners[k] * 1.4f), n, uv[k][0], uv[k][1], true));
    m.tri(first, first + 1, first + 2);
    m.tri(first, first + 2, first + 3);
  }
  return m;
}

// An execute buffer: render-state records, then triangle records.
struct ExecuteBuffer {
  std::vector<uint8_t> bytes;
  DDRAWI_DDRAWSURFACE_LCL lcl{};
  DDRAWI_DDRAWSURFACE_GBL gbl{};
  uint32_t stateCount = 0, triangleOffset = 0, triangleCount = 0;
  ExecuteBuffer(const std::vector<D3DSTATE>& states, const std::vector<D3DTRIANGLE>& triangles) {
    stateCount = static_cast<uint32_t>(states.size());
    // Both record kinds take 8 bytes. The ground's 15 states put its triangles at byte 120, and
    // its 128 triangles bring the buffer to 1144 bytes.
    triangleOffset = stateCount * 8;
    triangleCount = static_cast<uint32_t>(triangles.size());
    bytes.resize(triangleOffset + triangleCount * 8);
    if (stateCount) std::memcpy(bytes.data(), states.data(), triangleOffset);
    if (triangleCount) std::memcpy(bytes.data() + triangleOffset, triangles.data(), triangleCount * 8);
    // The descriptors point into this very object, so it must not be copied: the copy's lcl would
    // still lead to the original's gbl and bytes.
    lcl.lpGbl = &gbl;
    gbl.fpVidMem = reinterpret_cast<FLATPTR>(bytes.data());
    gbl.dwLinearSize = static_cast<DWORD>(bytes.size());
  }
};

// Wraps the caller's vertices without copying them. The vector must neither grow nor go away while
// the driver uses the buffer.
struct VertexBuffer {
  DDRAWI_DDRAWSURFACE_LCL lcl{};
  DDRAWI_DDRAWSURFACE_GBL gbl{};
  explicit VertexBuffer(std::vector<D3DTLVERTEX>& v) {
    lcl.lpGbl = &gbl;
    gbl.fpVidMem = reinterpret_cast<FLATPTR>(v.data());
    gbl.dwLinearSize = static_cast<DWORD>(v.size() * sizeof(D3DTLVERTEX));
  }
};

// Render-state numbers.
enum : DWORD {
  kTextureHandle = 1, kPerspective = 4, kZEnable = 7, kShadeMode = 9, kZWrite = 14, kMag = 17, kMin = 18,
  kSrcBlend = 19, kDestBlend = 20, kMapBlend = 21, kCullMode = 22, kZFunc = 23, kAlphaBlend = 27, kFog = 28,
  kSpecular = 29, kFogColourState = 34, kColourKey = 41,
};

}  // namespace

D3dHost::~D3dHost() {
  // Also covers an open that failed partway, since either member shows that there is something to
  // undo.
  if (dd_ || attached_) close();
}

bool D3dHost::call(const char* what, DWORD handled, HRESULT ddrval, std::string* error) const {
  // Both answers count: the driver has to report the call as handled and also return DD_OK. error
  // is written only on failure.
  if (handled == 1 && ddrval == DD_OK) return true;
  *error = std::string(what) + " answered " + std::to_string(handled) + ", " + hex(static_cast<uint32_t>(ddrval));
  return false;
}

bool D3dHost::open(const D3dHostConfig& cfg, const D3dDriverEntries& entries, std::string* error) {
  cfg_ = cfg;
  entries_ = entries;
  ChipConfig cc;
  cc.vidMemBytes = cfg.vidMemMb << 20;
  cc.agpBytes = 0;  // textures go to the heap, video memory or the window
  chipConfigure(cc);
  Display16Config dc;
  dc.width = 640, dc.height = 480, dc.bpp = 16;
  // The mode record has to exist before the driver is loaded, because DriverInit is given its
  // address.
  record_ = display16Open(dc);
  if (!record_) {
    *error = "the mode does not fit in video memory";
    return false;
  }
  // The 1 is the process-attach reason of a DLL entry point; close passes 0 for detach.
  if (!entries_.dllMain(entries_.instance, 1, nullptr)) {
    *error = "the driver refused to load (process attach failed)";
    return false;
  }
  // Set at once, so that a failure in any later step still detaches the driver.
  attached_ = true;
  if (entries_.driverInit(display16RecordAddress()) == 0) {
    *error = "DriverInit failed: no chip channel";
    return false;
  }
  display16FillVmiData();
  dd_ = ddOpen(&record_->halInfo);
  if (!dd_) {
    *error = "the driver filled no HAL callbacks";
    return false;
  }
  cb_ = reinterpret_cast<const D3DHAL_CALLBACKS*>(record_->halInfo.lpD3DHALCallbacks);
  DWORD actual = 0;
  // The four entries tested here are the ones frame calls without a further check.
  if (!cb_ || ddGetDriverInfo(dd_.get(), GUID_D3DCallbacks2, &cb2_, D3DHAL_CALLBACKS2_SIZE, &actual) != DD_OK ||
      !cb2_.Clear || !cb2_.DrawOnePrimitive || !cb2_.DrawOneIndexedPrimitive || !cb2_.DrawPrimitives) {
    *error = "the driver offers no Direct3D callbacks (or lacks the clear and DrawPrimitive ones)";
    return false;
  }

  DDSURFACEDESC desc{};
  desc.dwSize = DDSURFACEDESC_SIZE32;
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  // One back buffer beside the primary makes a chain of two surfaces, front first, which the size
  // test below insists on.
  desc.dwBackBufferCount = 1;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
  std::vector<DdSurface*> chain;
  HRESULT hr = ddCreateSurface(dd_.get(), desc, &chain);
  if (hr != DD_OK || chain.size() != 2) {
    *error = "creating the primary chain failed: " + hex(static_cast<uint32_t>(hr));
    return false;
  }
  front_ = chain[0];
  back_ = chain[1];
  DDSURFACEDESC zd{};
  zd.dwSize = DDSURFACEDESC_SIZE32;
  zd.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  zd.dwWidth = 640, zd.dwHeight = 480;
  zd.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
  std::vector<DdSurface*> z;
  hr = ddCreateSurface(dd_.get(), zd, &z);
  // A buffer flagged placedByDirectDraw is refused even when the call itself succeeded.
  if (hr != DD_OK || z.size() != 1 || z[0]->placedByDirectDraw) {
    *error = "creating the z-buffer in video memory failed: " + hex(static_cast<uint32_t>(hr));
    return false;
  }
  zbuf_ = z[0];
  // The driver takes surfaces through these wrappers, so both are filled before ContextCreate
  // refers to them.
  backIn_.lpLcl = &back_->lcl;
  zIn_.lpLcl = &zbuf_->lcl;

  D3DHAL_CONTEXTCREATEDATA cd{};
  cd.lpDDGbl = &dd_->gbl;
  cd.lpDDS = &backIn_;
  cd.lpDDSZ = &zIn_;
  cd.dwPID = 1;
  if (!call("ContextCreate", cb_->ContextCreate(&cd), cd.ddrval, error)) return false;
  context_ = cd.dwhContext;
  return makeTextures(error);
}

// Paints each texture texel by texel into system memory and registers it with the driver. On a
// failure the textures already registered stay in textures_, where close destroys them.
bool D3dHost::makeTextures(std::string* error) {
  for (int id = 0; id < kTextureCount; ++id) {
    const TextureSpec& sp = kTextures[id];
    // On the heap, because in points to lcl and lcl to gbl: the addresses must hold while
    // textures_ grows.
    auto t = std::make_unique<HostSurface>();
    t->bytes.resize(size_t{sp.width} * sp.height * 2);
    for (uint32_t y = 0; y < sp.height; ++y)
      for (uint32_t x = 0; x < sp.width; ++x) {
        uint16_t v = texel(static_cast<TextureId>(id), x, y);
        std::memcpy(&t->bytes[(size_t{y} * sp.width + x) * 2], &v, 2);
      }
    t->lcl.lpGbl = &t->gbl;
    t->lcl.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    t->lcl.dwFlags = DDRAWISURF_HASPIXELFORMAT;
    if (sp.keyed) {
      t->lcl.dwFlags |= DDRAWISURF_HASCKEYSRCBLT;
      // Equal ends make the key range a single colour.
      t->lcl.ddckCKSrcBlt.dwColorSpaceLowValue = t->lcl.ddckCKSrcBlt.dwColorSpaceHighValue = kFenceKey;
    }
    t->gbl.lpDD = &dd_->gbl;
    t->gbl.wWidth = static_cast<WORD>(sp.width);
    t->gbl.wHeight = static_cast<WORD>(sp.height);
    // The pitch is in bytes, at two per texel: 512 for a width of 256.
    t->gbl.lPitch = static_cast<LONG>(sp.width * 2);
    t->gbl.fpVidMem = reinterpret_cast<FLATPTR>(t->bytes.data());
    DDPIXELFORMAT& pf = t->gbl.ddpfSurface;
    pf.dwSize = DDPIXELFORMAT_SIZE32;
    pf.dwFlags = DDPF_RGB | (sp.a ? DDPF_ALPHAPIXELS : 0);
    pf.dwRGBBitCount = 16;
    pf.dwRBitMask = sp.r, pf.dwGBitMask = sp.g, pf.dwBBitMask = sp.b, pf.dwRGBAlphaBitMask = sp.a;
    t->in.lpLcl = &t->lcl;
    D3DHAL_TEXTURECREATEDATA d{};
    d.dwhContext = context_;
    d.lpDDS = &t->in;
    if (!call(("TextureCreate of the " + std::string(sp.name)).c_str(), cb_->TextureCreate(&d), d.ddrval, error))
      return false;
    t->handle = d.dwHandle;
    // Appended in TextureId order, which lets frame use the id as an index.
    textures_.push_back(std::move(t));
  }
  return true;
}

// Draws the same scene each time except for the turning cube and the swaying pane, which depend on
// index. States stay set in the context from one draw to the next, so the order of the draws
// matters.
bool D3dHost::frame(int index, std::string* error) {
  auto tex = [&](TextureId id) { return textures_[id]->handle; };
  auto states = [&](const std::vector<D3DSTATE>& list) {
    // Lives only for this call, so the driver has to be done with the records when RenderState
    // returns.
    ExecuteBuffer eb(list, {});
    D3DHAL_RENDERSTATEDATA d{};
    d.dwhContext = context_;
    d.dwCount = eb.stateCount;
    d.lpExeBuf = &eb.lcl;
    return call("RenderState", cb_->RenderState(&d), d.ddrval, error);
  };

  D3DRECT all{0, 0, 640, 480};
  D3DHAL_CLEARDATA cl{};
  cl.dwhContext = context_;
  cl.dwFlags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
  // The background has the fog's colour, so distant ground fades into it without an edge.
  cl.dwFillColor = kFogColour;
  // The greatest 16-bit depth, as far away as the buffer can express.
  cl.dwFillDepth = 0xFFFF;
  cl.lpRects = &all;
  cl.dwNumRects = 1;
  if (!call("Clear", cb2_.Clear(&cl), cl.ddrval, error)) return false;
  D3DHAL_SCENECAPTUREDATA sc{};
  sc.dwhContext = context_;
  sc.dwFlag = D3DHAL_SCENE_CAPTURE_START;
  if (!call("SceneCapture start", cb_->SceneCapture(&sc), sc.ddrval, error)) return false;

  // Execute buffers: the fogged, Gouraud-lit ground and the specular cube.
  auto execute = [&](const std::vector<D3DSTATE>& st, Mesh& m, const char* what) {
    // One buffer holds states and triangles: RenderState reads from its start, and RenderPrimitive
    // skips to the triangles through dwOffset.
    ExecuteBuffer eb(st, m.triangles);
    VertexBuffer vb(m.vertices);
    D3DHAL_RENDERSTATEDATA rs{};
    rs.dwhContext = context_;
    rs.dwCount = eb.stateCount;
    rs.lpExeBuf = &eb.lcl;
    if (!call("RenderState", cb_->RenderState(&rs), rs.ddrval, error)) return false;
    D3DHAL_RENDERPRIMITIVEDATA rp{};
    rp.dwhContext = context_;
    rp.dwOffset = eb.triangleOffset;
    rp.lpExeBuf = &eb.lcl;
    rp.lpTLBuf = &vb.lcl;
    rp.diInstruction = D3DINSTRUCTION{D3DOP_TRIANGLE, 8, static_cast<WORD>(eb.triangleCount)};
    return call(what, cb_->RenderPrimitive(&rp), rp.ddrval, error);
  };
  Mesh g = ground();
  if (!execute({{kTextureHandle, tex(kGround)}, {kPerspective, 1}, {kMapBlend, 2}, {kMag, 2}, {kMin, 2},
                {kShadeMode, 2}, {kFog, 1}, {kFogColourState, kFogColour}, {kSpecular, 0}, {kCullMode, 3},
                {kZEnable, 1}, {kZWrite, 1}, {kZFunc, 4}, {kAlphaBlend, 0}, {kColourKey, 0}},
               g, "RenderPrimitive of the ground"))
    return false;
  Mesh c = cube(index);
  // Lists only what differs from the ground; culling, shading and depth states carry over from the
  // list before.
  if (!execute({{kTextureHandle, tex(kSign)}, {kFog, 0}, {kSpecular, 1}, {kMag, 1}, {kMin, 1}}, c,
               "RenderPrimitive of the cube"))
    return false;

  // DrawPrimitive entries: the poster (indexed list), the keyed fence (strip), the pane (with its
  // states inside the DrawPrimitives records).
  if (!states({{kTextureHandle, tex(kPoster)}, {kSpecular, 0}, {kCullMode, 1}, {kMag, 2}, {kMin, 2}, {kFog, 1}}))
    return false;
  std::vector<D3DTLVERTEX> poster = {transformed({-9, 0.5f, 26}, {0, 0, -1}, 0, 1, false),
                                     transformed({-9, 9.5f, 26}, {0, 0, -1}, 0, 0, false),
                                     transformed({9, 9.5f, 26}, {0, 0, -1}, 1, 0, false),
                                     transformed({9, 0.5f, 26}, {0, 0, -1}, 1, 1, false)};
  // Two triangles share the diagonal from corner 0 to corner 2, so four vertices serve six
  // indices.
  std::vector<WORD> quad = {0, 1, 2, 0, 2, 3};
  D3DHAL_DRAWONEINDEXEDPRIMITIVEDATA ip{};
  ip.dwhContext = context_;
  ip.PrimitiveType = D3DPT_TRIANGLELIST;
  ip.VertexType = D3DVT_TLVERTEX;
  ip.lpvVertices = poster.data();
  ip.dwNumVertices = 4;
  ip.lpwIndices = quad.data();
  ip.dwNumIndices = 6;
  if (!call("DrawOneIndexedPrimitive of the poster", cb2_.DrawOneIndexedPrimitive(&ip), ip.ddrval, error))
    return false;

  // Fog stays on from the poster's list. At z = 12 the fence is 22 units from the eye, so its fog
  // alpha is 157.
  if (!states({{kTextureHandle, tex(kFence)}, {kColourKey, 1}, {kMapBlend, 1}, {kMag, 1}, {kMin, 1}}))
    return false;
  std::vector<D3DTLVERTEX> fence;
  // Nine pairs, bottom then top, make 18 vertices and a strip of 16 triangles, with one texture
  // repeat every 3 units.
  for (int i = 0; i <= 8; ++i) {
    float x = -12.0f + 3.0f * i;
    fence.push_back(transformed({x, 0, 12}, {0, 0, -1}, x / 3.0f, 1, false));
    fence.push_back(transformed({x, 2.5f, 12}, {0, 0, -1}, x / 3.0f, 0, false));
  }
  D3DHAL_DRAWONEPRIMITIVEDATA op{};
  op.dwhContext = context_;
  op.PrimitiveType = D3DPT_TRIANGLESTRIP;
  op.VertexType = D3DVT_TLVERTEX;
  op.lpvVertices = fence.data();
  op.dwNumVertices = static_cast<DWORD>(fence.size());
  if (!call("DrawOnePrimitive of the fence", cb2_.DrawOnePrimitive(&op), op.ddrval, error)) return false;

  // The pane: one record with its states and a fan, one that restores them and ends the walk.
  alignas(32) uint8_t data[512] = {};
  // Depth writes are off while the pane is blended, and it is drawn last so that the scene behind
  // it is already there to blend with.
  const uint32_t paneStates[][2] = {{kColourKey, 0}, {kMapBlend, 2}, {kTextureHandle, tex(kPane)}, {kAlphaBlend, 1},
                                    {kSrcBlend, 5}, {kDestBlend, 6}, {kZWrite, 0}, {kFog, 0}};
  D3DHAL_DRAWPRIMCOUNTS first{8, D3DPT_TRIANGLEFAN, D3DVT_TLVERTEX, 4};
  std::memcpy(data, &first, 8);
  std::memcpy(data + 8, paneStates, sizeof paneStates);
  // Vertices start at the next 32-byte boundary after the header and eight states: 72 rounds up to
  // 96. The rounding is done on the address, then turned back into an offset.
  size_t at = (reinterpret_cast<uintptr_t>(data) + 8 + 8 * 8 + 31) & ~uintptr_t{31};
  at -= reinterpret_cast<uintptr_t>(data);
  const float sway = 0.4f * std::sin(0.3f * static_cast<float>(index));
  D3DTLVERTEX pane[4] = {transformed({-1.5f + sway, 0.3f, 3}, {0, 0, -1}, 0, 1, false),
                         transformed({-1.5f + sway, 3.6f, 3}, {0, 0, -1}, 0, 0, false),
                         transformed({2.5f + sway, 3.6f, 3}, {0, 0, -1}, 1, 0, false),
                         transformed({2.5f + sway, 0.3f, 3}, {0, 0, -1}, 1, 1, false)};
  for (D3DTLVERTEX& v : pane) v.color |= 0xFF000000;
  std::memcpy(data + at, pane, sizeof pane);
  size_t second = at + sizeof pane;
  // Puts back blending and depth writes; the next frame's ground list sets the texture, map blend,
  // fog and colour key again.
  const uint32_t restore[][2] = {{kAlphaBlend, 0}, {kZWrite, 1}};
  D3DHAL_DRAWPRIMCOUNTS end{2, 0, 0, 0};
  std::memcpy(data + second, &end, 8);
  std::memcpy(data + second + 8, restore, sizeof restore);
  D3DHAL_DRAWPRIMITIVESDATA dp{};
  dp.dwhContext = context_;
  dp.lpvData = data;
  if (!call("DrawPrimitives of the pane", cb2_.DrawPrimitives(&dp), dp.ddrval, error)) return false;

  sc.dwFlag = D3DHAL_SCENE_CAPTURE_END;
  if (!call("SceneCapture end", cb_->SceneCapture(&sc), sc.ddrval, error)) return false;
  // Comes after the scene has been closed, so a finished picture is shown.
  HRESULT hr = ddFlip(dd_.get(), front_, nullptr, DDFLIP_WAIT);
  if (hr != DD_OK) {
    *error = "flip failed: " + hex(static_cast<uint32_t>(hr));
    return false;
  }
  DWORD inBlank = 0;
  // Waiting for the blank to begin holds the loop to the display's pace.
  hr = ddWaitForVerticalBlank(dd_.get(), DDWAITVB_BLOCKBEGIN, &inBlank);
  if (hr != DD_OK) {
    *error = "blank wait failed: " + hex(static_cast<uint32_t>(hr));
    return false;
  }
  return true;
}

// Takes things down in reverse: textures before the context they belong to, then the DirectDraw
// object, and the driver last, since the earlier steps still call into it. A failed step does not
// stop the rest. A second call finds nothing left and returns true.
bool D3dHost::close() {
  bool ok = true;
  std::string error;
  if (dd_ && cb_) {
    for (auto& t : textures_) {
      D3DHAL_TEXTUREDESTROYDATA d{};
      d.dwhContext = context_;
      d.dwHandle = t->handle;
      // A zero handle is passed over, as there is nothing to destroy.
      if (t->handle && !call("TextureDestroy", cb_->TextureDestroy(&d), d.ddrval, &error)) ok = false;
    }
    if (context_) {
      D3DHAL_CONTEXTDESTROYDATA d{};
      d.dwhContext = context_;
      if (!call("ContextDestroy", cb_->ContextDestroy(&d), d.ddrval, &error)) ok = false;
    }
  }
  textures_.clear();
  context_ = 0;
  if (dd_) {
    if (ddClose(dd_.get()) != DD_OK) ok = false;
    dd_.reset();
  }
  if (attached_) {
    entries_.dllMain(entries_.instance, 0, nullptr);
    attached_ = false;
  }
  // When several callbacks fail, the message is that of the last one, because each overwrites
  // error.
  if (!ok && cfg_.out) cfg_.out("closing: " + error);
  return ok;
}
