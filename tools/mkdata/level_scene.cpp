/*
 * Loads one track's level files into the engine's world, draws it in software-readable frames
 * through Glide, and measures distances to its geometry. A caller opens the board first, because
 * loading sets the palette and uploads texture pages; it then loads a track, adds and places cars,
 * and draws. Loading also derives the marker line that positions along the lap are read from and
 * the triangles and balls that the nearest-surface search runs over. Positions passed between
 * these steps are grid coordinates, the files' own shifted by 25600. The world, texture table,
 * main view and shade table are engine globals, so scenes share them.
 */
#include "tools/mkdata/level_scene.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>

#include "datakit/carset.h"
#include "datakit/col.h"
#include "datakit/palette.h"
#include "datakit/tfx.h"
#include "datakit/track.h"
#include "engine/core/maths.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/display.h"
#include "platform/glide/glide.h"
#include "tools/mkdata/car_pictures.h"
#include "tools/mkdata/tracks.h"

namespace mkdata {
namespace {

// The scenes' projection: pixels per unit at depth 1 in a picture 640 wide.
constexpr int kScale640 = 425;

// The index is the track number used throughout: it also picks the entry of demoTracks(), and the
// 6 that prepareMesh exempts is JAPAN.
const char* const kTracks[7] = {"CANADA", "USA", "CARIB", "BRAZIL", "AUSTRIA", "ICELAND", "JAPAN"};

// A file that cannot be opened gives an empty vector, so callers tell a missing file by its size.
std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
// Copies the bytes because offset o need not suit a 32-bit read. There is no range check: the
// caller must know that o + 4 lies within b.
int32_t rd(const std::vector<uint8_t>& b, size_t o) {
  uint32_t v;
  std::memcpy(&v, b.data() + o, 4);
  return int32_t(v);
}

// Draw kinds of the level's cells: keyed 236..255 and additive 232..235 except on track 6.
void prepareMesh(uint32_t* mesh, int track) {
  // A mesh is its vertex count, its polygon count, three words a vertex, then the polygon records.
  // With 8 vertices the first record starts at word 2 + 3 * 8 = 26.
  const uint32_t nv = mesh[0], np = mesh[1];
  uint32_t* rec = mesh + 2 + 3 * nv;
  for (uint32_t p = 0; p < np; ++p) {
    const int type = int(rec[0] & 0xFF);
    const int size = meshRecordBytes(type) / 4;
    // Records are stepped over by their size, so after one of unknown type the next cannot be
    // found.
    if (size <= 0) return;
    if ((type >= 17 && type <= 19) || (type >= 21 && type <= 23)) {
      // Texture coordinates carry 8 fraction bits, and a page holds 4 x 4 cells of 64 texels. Page
      // 14 at s 200, t 130 is cell 224 + 2 * 4 + 3 = 235, an additive one.
      const int s = int32_t(rec[4]) >> 8, t = int32_t(rec[5]) >> 8, page = int(rec[10] >> 16);
      const int cell = page * 16 + (t / 64) * 4 + s / 64;
      // A mesh used by several placements comes through here once for each. That changes nothing
      // further: 18 and 22 are set to themselves again, and 24 and 25 no longer pass the type test
      // above.
      if (track != 6 && cell >= 236 && cell < 256) rec[0] = (rec[0] & ~0xFFu) | (type <= 19 ? 18u : 22u);
      if (track != 6 && cell >= 232 && cell < 236) rec[0] = (rec[0] & ~0xFFu) | (type <= 19 ? 24u : 25u);
    }
    rec += size;
  }
}

// The level's files under either letter case of its folder (the start-up data writes
// "levels\\japan").
std::string levelBase(const std::string& root, int track) {
  // Only the folder's letter case varies; the file name itself stays in capitals. The first
  // candidate whose .PLC opens wins.
  std::string lower = kTracks[track];
  for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  for (const std::string& b : {root + "/LEVELS/" + kTracks[track] + "/" + kTracks[track],
                               root + "/levels/" + lower + "/" + kTracks[track],
                               root + "/levels/" + kTracks[track] + "/" + kTracks[track],
                               root + "/LEVELS/" + lower + "/" + kTracks[track]})
    if (std::ifstream(b + ".PLC").good()) return b;
  // With no .PLC found the first spelling is returned anyway; load then reads empty files and
  // reports them by their sizes.
  return root + "/LEVELS/" + kTracks[track] + "/" + kTracks[track];
}

}  // namespace

// Must succeed before load, which hands the palette and the texture pages to the board. The window
// has two colour buffers: render draws into the back one and swaps, and the pictures are read from
// the front one.
bool LevelScene::openBoard(const GlideConfig& cfg) {
  if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
  glideConfigure(cfg);
  grGlideInit();
  if (!grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 0))
    return false;
  grRenderBuffer(GR_BUFFER_BACKBUFFER);
  gfxPalettedTextures = 1;
  return true;
}

void LevelScene::closeBoard() { grSstWinClose(); }

LevelScene::~LevelScene() {
  // The world belongs to the engine, not to this object, so it is released only if load got as far
  // as creating it.
  if (world_) worldFree();
}

bool LevelScene::load(const std::string& root, int track, bool cars, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = std::string(kTracks[track]) + ": " + why;
    return false;
  };
  if (track < 0 || track > 6) return fail("no such track");
  const std::string base = levelBase(root, track);
  std::string texPath = base + ".TEX";
  if (!std::ifstream(texPath).good()) {
    std::string lower = kTracks[track];
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    texPath = base.substr(0, base.size() - lower.size()) + lower + ".tex";
  }
  plc_ = readFile(base + ".PLC");
  const std::vector<uint8_t> mshBytes = readFile(base + ".MSH"), col = readFile(base + ".COL");
  tex_ = readFile(texPath);
  shade_ = readFile(base + ".SHD");
  // COL is an 8-byte header and 256 colours of 3 bytes, 776 in all. TEX needs at least one full
  // page of 65536 bytes.
  if (plc_.size() < 4 || mshBytes.size() < 8 || tex_.size() < 65536 || col.size() != 776 || shade_.size() != 65536)
    return fail("level files missing");
  const datakit::WalkResult walk = datakit::walkSections(plc_, mshBytes);
  if (!walk.error.empty()) return fail(walk.error);
  // Kept as 32-bit words since mesh offsets count words; up to three odd bytes at the end are
  // dropped.
  msh_.assign(mshBytes.size() / 4, 0);
  std::memcpy(msh_.data(), mshBytes.data(), msh_.size() * 4);
  const int32_t count = rd(plc_, 0);

  if (world_) worldFree();
  camera_ = worldInit();
  if (!camera_ || worldCreateGrid(51200, 51200, 1500) != 0) return fail("no world");
  world_ = true;
  palette_.assign(col.begin() + 8, col.end());
  glideSetPalette(palette_.data());
  texBuildRgb332(palette_.data());
  // The engine is given a pointer into shade_, so that buffer must stay in place while the world
  // is drawn.
  worldShadeTable = shade_.data();
  std::vector<uint8_t> tfx = readFile(base + ".TFX");
  if (!tfx.empty()) {
    const std::vector<int> tiles = demoTracks()[size_t(track)].tfxTiles;
    // Slot s of the TFX file replaces tile tiles[s] of TEX, which has to happen before the pages
    // are uploaded below. A 64 x 64 tile in a page 256 wide ends 63 * 256 + 64 = 16192 bytes after
    // its start; slots the file is too short for keep the TEX picture.
    for (size_t s = 0; s < tiles.size(); ++s)
      if (datakit::tileOffset(s) + 63 * 256 + 64 <= tfx.size()) datakit::copyTile(tex_, size_t(tiles[s]), tfx, s);
  }
  // Clears the pages of a track loaded earlier, so a page this one lacks does not show an old
  // texture.
  for (int& id : TextureIdTable) id = -1;
  const int pages = int(std::min<size_t>(tex_.size() / 65536, 16));
  for (int p = 0; p < pages; ++p) TextureIdTable[p] = texUploadPage(tex_.data() + size_t(p) * 65536);

  // Re-centre road pieces as the loader does, and place every object but the zones.
  handles_.assign(size_t(count), ObjectHandle{});
  for (int32_t i = 0; i < count; ++i) {
    // A placement is five words after the leading count: mesh offset in words, kind in the low 12
    // bits, then x, y, z. Placement 2 starts at byte 44.
    const size_t o = 4 + 20 * size_t(i);
    const uint32_t off = uint32_t(rd(plc_, o)), kind = uint32_t(rd(plc_, o + 4)) & 4095;
    int32_t px = rd(plc_, o + 8), py = rd(plc_, o + 12), pz = rd(plc_, o + 16);
    if (meshFileCheck(msh_.data(), msh_.size(), off) != 1) return fail("placement " + std::to_string(i) + " has a bad mesh");
    uint32_t* mesh = msh_.data() + off;
    if (kind <= 50) {
      const uint32_t nv = mesh[0], np = mesh[1];
      int32_t* v = reinterpret_cast<int32_t*>(mesh + 2);
      // Moves the vertices to their world position first. Mesh y points down, so the height is
      // subtracted where x and z are added.
      for (uint32_t k = 0; k < nv; ++k) v[3 * k] += px, v[3 * k + 1] -= py, v[3 * k + 2] += pz;
      int64_t s[3] = {0, 0, 0}, n = 0;
      const uint32_t* rec = mesh + 2 + 3 * nv;
      for (int pass = 0; pass < 3 && n == 0; ++pass)
        for (uint32_t p = 0; p < np; ++p) {
          // The centre is averaged over the polygons of the first pass that takes any. Code 16
          // counts at once (last digit 6), code 25 only if no polygon passed the first test, and
          // code 45 only if none is below 40. A vertex counts once for each triangle corner using
          // it.
          const int code = int16_t(rec[11 * p] >> 16);
          const bool take = pass == 0 ? (code < 40 && code >= 0 && (code % 10 <= 4 || code % 10 == 6))
                            : pass == 1 ? code < 40
                                        : true;
          if (!take) continue;
          for (int k = 0; k < 3; ++k) {
            const uint32_t vi = rec[11 * p + 1 + k];
            s[0] += v[3 * vi], s[1] += v[3 * vi + 1], s[2] += v[3 * vi + 2], ++n;
          }
        }
      const int32_t q[3] = {int32_t(s[0] / n), int32_t(s[1] / n), int32_t(s[2] / n)};
      // Here y is added, not subtracted, because an object's drawn height is its y minus the
      // vertex's. For a mean mesh y of -120, a vertex at -120 becomes -240 and the object's y is
      // -120, so it is still drawn at -120 + 240 = 120.
      for (uint32_t k = 0; k < nv; ++k) v[3 * k] -= q[0], v[3 * k + 1] += q[1], v[3 * k + 2] -= q[2];
      px = q[0], py = q[1], pz = q[2];
    }
    // The handle stays blank, so handles_ keeps one entry per placement and gatherSurfaces can
    // skip this one.
    if (kind >= 300 && kind < 350) continue;  // zones are never drawn
    prepareMesh(mesh, track);
    ObjectHandle& h = handles_[size_t(i)];
    // The files measure from the middle of the track, the grid from its corner: half of 51200 is
    // added to x and z.
    h.x = px + 25600, h.y = py, h.z = pz + 25600;
    if (QU_CREATEOBJECT(&h, mesh, 0, int32_t(kind), 0, -1, 0) != 0 || QU_PLACEOBJECT(&h) != 0)
      return fail("placement " + std::to_string(i) + " could not be placed");
  }
  // A re-centred piece keeps its mesh's centre at height -y.
  markers_.clear();
  for (int m : walk.markers) {
    const ObjectHandle& h = handles_[size_t(m)];
    markers_.push_back({double(h.x), double(-h.y), double(h.z)});
  }
  // Holds one more entry than there are markers, the last closing the lap back to the first.
  // Ground legs of 300, 400 and 500 give 0, 300, 700, 1200. Height differences do not count.
  cumulative_.assign(1, 0.0);
  for (size_t i = 0; i < markers_.size(); ++i) {
    const auto& a = markers_[i];
    const auto& b = markers_[(i + 1) % markers_.size()];
    cumulative_.push_back(cumulative_.back() + std::hypot(b[0] - a[0], b[2] - a[2]));
  }
  lapLength_ = cumulative_.back();

  cars_.clear();
  carMeshes_.clear();
  carMeshAt_.clear();
  // Without cars carMeshAt_ stays empty, and addCar then answers -1 for every model. Car pages go
  // in the table after the track's.
  if (cars) {
    const datakit::CarSet set = datakit::buildCarSet();
    std::vector<uint32_t> offsets;
    const std::vector<uint8_t> file = datakit::mshFile(mergedCarMeshes(set), &offsets);
    carMeshes_.assign(file.size() / 4, 0);
    std::memcpy(carMeshes_.data(), file.data(), carMeshes_.size() * 4);
    carMeshAt_ = offsets;
    carTex_ = set.files.at("TEX");
    for (size_t p = 0; p < carTex_.size() / 65536; ++p)
      TextureIdTable[TEXTURE_PAGES_PER_KIND + p] = texUploadPage(carTex_.data() + p * 65536);
  }
  gatherSurfaces();
  // The cached colour matches belong to the previous palette; 0 marks a colour not yet looked up.
  nearest_.assign(65536, 0);
  worldMainView = ViewRecord{};
  worldMainView.clipX1 = 639;
  worldMainView.clipY1 = 479;
  worldSetProjection(640, 480);
  camera_->xScale = camera_->yScale = kScale640;
  camera_->nearDistance = 10;
  return true;
}

// Any distance is accepted and wrapped: on a lap of 1200, -100 means 1100. A positive side lies
// towards +z when the road runs along +x. The heading is that of the current leg, so it jumps at
// each marker.
std::array<double, 3> LevelScene::along(double distance, double side, double* heading) const {
  if (markers_.size() < 2 || lapLength_ <= 0) return {0, 0, 0};
  distance = std::fmod(distance, lapLength_);
  if (distance < 0) distance += lapLength_;
  // Finds the last entry not above the distance. With 0, 300, 700, 1200 a distance of 750 gives
  // leg 2, and t = 50 / 500 = 0.1.
  const size_t i = size_t(std::upper_bound(cumulative_.begin(), cumulative_.end(), distance) - cumulative_.begin()) - 1;
  const auto& a = markers_[i % markers_.size()];
  const auto& b = markers_[(i + 1) % markers_.size()];
  const double seg = cumulative_[i + 1] - cumulative_[i];
  const double t = seg > 0 ? (distance - cumulative_[i]) / seg : 0;
  const double h = std::atan2(b[2] - a[2], b[0] - a[0]);
  if (heading) *heading = h;
  return {a[0] + (b[0] - a[0]) * t - side * std::sin(h), a[1] + (b[1] - a[1]) * t,
          a[2] + (b[2] - a[2]) * t + side * std::cos(h)};
}

// Needs a track loaded with cars. The result is the index place() takes, and loading again voids
// it.
int LevelScene::addCar(int model) {
  if (carMeshAt_.empty() || model < 0 || model >= int(carMeshAt_.size())) return -1;
  cars_.push_back(ObjectHandle{});
  ObjectHandle& h = cars_.back();
  // The middle of the grid, until place() moves the car.
  h.x = h.z = 25600;
  // As the race makes its cars: texture kind 1 (the car pages), a depth pull over the road.
  if (QU_CREATEOBJECT(&h, carMeshes_.data() + carMeshAt_[size_t(model)], 1, 100 + int32_t(cars_.size()) - 1, 0, -1,
                      0) != 0 ||
      QU_PLACEOBJECT(&h) != 0) {
    // Taking the failed car off again keeps the indices and the kinds numbered from 100 without
    // gaps.
    cars_.pop_back();
    return -1;
  }
  return int(cars_.size()) - 1;
}

// Takes positions as along() gives them, already in grid coordinates, so no 25600 is added here.
void LevelScene::place(int car, const std::array<double, 3>& at, double heading) {
  if (car < 0 || car >= int(cars_.size())) return;
  ObjectHandle& h = cars_[size_t(car)];
  // Object heights are world heights (a mesh's y points down and is subtracted).
  h.x = int32_t(std::lround(at[0])), h.y = int32_t(std::lround(at[1])), h.z = int32_t(std::lround(at[2]));
  // As the race turns its cars: the heading in tenths of a degree.
  int32_t yaw = int32_t(std::lround(heading * 1800 / kPi)) % 3600;
  // The remainder keeps the sign of the heading: -90 degrees is -900 and becomes 2700.
  h.angle2 = yaw < 0 ? yaw + 3600 : yaw;
  QU_MOVEOBJECT(&h);
}

void LevelScene::render(int width, int height, const std::function<void()>& afterEmit) {
  worldMainView = ViewRecord{};
  worldMainView.clipX1 = width - 1;
  worldMainView.clipY1 = height - 1;
  worldSetProjection(width, height);
  // Scaling with the width keeps the same view at any size: 1280 wide gives 850. The division
  // drops fractions, so 320 wide gives 212.
  camera_->xScale = camera_->yScale = kScale640 * width / 640;
  camera_->nearDistance = 10;
  DrawWord clear[2] = {DRAW_CLEAR, 0};
  DrawWord* clearList[2] = {clear, nullptr};
  // Works on a copy, so the lists hung on it do not end up in the engine's main view.
  ViewRecord v = worldMainView;
  v.drawList = clearList;
  drawListExecute(&v);
  if (afterEmit) {
    // Holds back the flattening of the depth buckets so that afterEmit runs between filling them
    // and turning them into the draw list. The flag is set again afterwards for calls without a
    // callback.
    camera_->flattenFlag = 0;
    worldRenderScene();
    afterEmit();
    worldFlattenBuckets();
    camera_->flattenFlag = 1;
    v.drawList = worldDrawList;
  } else {
    v.drawList = worldRenderScene();
  }
  drawListExecute(&v);
  // The frame must be finished before the swap, because draw and drawSmoothed read the front
  // buffer next.
  grSstIdle();
  grBufferSwap(1);
}

namespace {

// An RGB565 pixel's 8-bit channels, the low bits filled from the high ones.
void rgb888(uint16_t c, int& r, int& g, int& b) {
  // Repeating the high bits makes full intensity 255 rather than 248. For 0x8000 red is 16, giving
  // 128 | 4 = 132.
  r = (c >> 11) << 3 | (c >> 13);
  g = ((c >> 5) & 63) << 2 | ((c >> 9) & 3);
  b = (c & 31) << 3 | ((c >> 2) & 7);
}

}  // namespace

datakit::Palette LevelScene::trackPalette() const {
  datakit::Palette pal;
  for (int i = 0; i < 256; ++i) pal[size_t(i)] = {palette_[3 * i], palette_[3 * i + 1], palette_[3 * i + 2]};
  return pal;
}

// Returns one palette index per pixel, row by row. If there is no front buffer to read, every
// pixel is 0.
std::vector<uint8_t> LevelScene::draw(int width, int height) {
  render(width, height);
  const uint16_t* fb = glideFrontBuffer();
  const int pitch = glideBufferPitch();
  std::vector<uint8_t> out(size_t(width) * height, 0);
  const datakit::Palette pal = trackPalette();
  datakit::NearestColour near(pal);
  for (int y = 0; y < height && fb; ++y)
    for (int x = 0; x < width; ++x) {
      const uint16_t c = fb[size_t(y) * pitch + x];
      // Holds the palette index plus one, so index 0 is stored as 1 and differs from an empty
      // entry. Index 255 becomes 256, too large for a byte.
      int16_t& n = nearest_[c];
      if (!n) {
        int r, g, b;
        rgb888(c, r, g, b);
        // Pure black is index 0 without a search, even if another entry is black too.
        n = int16_t((r | g | b) == 0 ? 1 : near(r, g, b) + 1);
      }
      out[size_t(y) * width + x] = uint8_t(n - 1);
    }
  return out;
}

// Renders at twice the size and averages each 2 x 2 block. The averages are no longer 16-bit
// colours, so the nearest_ cache does not serve here and each pixel that is not black is searched
// for.
std::vector<uint8_t> LevelScene::drawSmoothed(int width, int height) {
  render(2 * width, 2 * height);
  const uint16_t* fb = glideFrontBuffer();
  const int pitch = glideBufferPitch();
  std::vector<uint8_t> out(size_t(width) * height, 0);
  const datakit::Palette pal = trackPalette();
  datakit::NearestColour near(pal);
  for (int y = 0; y < height && fb; ++y)
    for (int x = 0; x < width; ++x) {
      int r = 0, g = 0, b = 0;
      for (int k = 0; k < 4; ++k) {
        int kr, kg, kb;
        rgb888(fb[size_t(2 * y + k / 2) * pitch + 2 * x + k % 2], kr, kg, kb);
        r += kr, g += kg, b += kb;
      }
      // Adding 2 rounds to nearest: a sum of 42 gives 11.
      r = (r + 2) / 4, g = (g + 2) / 4, b = (b + 2) / 4;
      out[size_t(y) * width + x] = (r | g | b) == 0 ? 0 : near(r, g, b);
    }
  return out;
}

namespace {

using P3 = std::array<double, 3>;
P3 sub(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double distance(const P3& a, const P3& b) { return std::sqrt(dot(sub(a, b), sub(a, b))); }

// The point of triangle abc nearest to p, by the region of the triangle's plane p projects into.
P3 nearestOnTriangle(const P3& p, const P3& a, const P3& b, const P3& c) {
  const P3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
  auto along = [](const P3& o, const P3& d, double t) { return P3{o[0] + d[0] * t, o[1] + d[1] * t, o[2] + d[2] * t}; };
  // Each pair of products places p along ab and ac as seen from one corner. Corners are tested
  // before the edges they bound, and the inside comes last.
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const P3 bp = sub(p, b);
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  // d1 - d3 is the squared length of ab. With ab 10 long and p 4 along it, d1 = 40 and d3 = -60,
  // so the point lies 0.4 of the way.
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return along(a, ab, d1 / (d1 - d3));
  const P3 cp = sub(p, c);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return along(a, ac, d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return along(b, sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const double den = va + vb + vc;
  if (den == 0) return a;  // a degenerate triangle: its corners are as near as it gets
  const double v = vb / den, w = vc / den;
  return {a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w, a[2] + ab[2] * v + ac[2] * w};
}

}  // namespace

// Solid surfaces only: the glows (additive) and the shadows hide nothing a camera could stand in.
void LevelScene::gatherSurfaces() {
  // Relies on load having placed the handles and prepareMesh having retyped the additive cells.
  surfaces_.clear();
  const int32_t count = rd(plc_, 0);
  for (int32_t i = 0; i < count; ++i) {
    const ObjectHandle& h = handles_[size_t(i)];
    if (!h.object) continue;
    const uint32_t* mesh = msh_.data() + uint32_t(rd(plc_, 4 + 20 * size_t(i)));
    const uint32_t nv = mesh[0], np = mesh[1];
    const int32_t* v = reinterpret_cast<const int32_t*>(mesh + 2);
    auto point = [&](uint32_t k) {
      return P3{double(h.x) + v[3 * k], double(h.y) - v[3 * k + 1], double(h.z) + v[3 * k + 2]};
    };
    // The box starts inside out, so the first point grown into it sets both corners.
    Surface s{i, rd(plc_, 4 + 20 * size_t(i) + 4) & 4095, {1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}, {}, {}};
    auto grow = [&](const P3& q, double r) {
      for (size_t a = 0; a < 3; ++a) s.lo[a] = std::min(s.lo[a], q[a] - r), s.hi[a] = std::max(s.hi[a], q[a] + r);
    };
    const uint32_t* rec = mesh + 2 + 3 * nv;
    for (uint32_t p = 0; p < np; ++p) {
      const int type = int(rec[0] & 0xFF);
      const int size = meshRecordBytes(type) / 4;
      if (size <= 0) break;
      // Types 24 and 25, given to the additive cells, match neither test and so leave no surface.
      const bool flat = type == 15 || type == 20, textured = (type >= 17 && type <= 19) || (type >= 21 && type <= 23);
      if ((flat || textured) && rec[1] < nv && rec[2] < nv && rec[3] < nv) {
        s.triangles.push_back({point(rec[1]), point(rec[2]), point(rec[3])});
        for (const P3& q : s.triangles.back()) grow(q, 0);
      } else if (type == 7 && rec[1] < nv) {
        // Drawn half its texel rectangle either side of its point, xSize / 65536 pixels per texel
        // at depth 1.
        const double halfTexels = (double(int32_t(rec[4])) - int32_t(rec[2])) / 512;
        // Texel coordinates are in 1/256, so dividing by 512 halves the width too. A sprite 64
        // texels wide at 100 pixels a texel has radius 32 * 100 / 425, about 7.5 units.
        const double radius = halfTexels * (int32_t(rec[7]) / 65536.0) / kScale640;
        const P3 c = point(rec[1]);
        s.balls.push_back({c[0], c[1], c[2], radius});
        grow(c, radius);
      }
      rec += size;
    }
    if (!s.triangles.empty() || !s.balls.empty()) surfaces_.push_back(std::move(s));
  }
}

// Searches the track's placements only; cars are not among them. Equal distances keep the surface
// found first.
LevelScene::Nearest LevelScene::nearestSurface(const std::array<double, 3>& p) const {
  Nearest best;
  for (const Surface& s : surfaces_) {
    P3 box;
    for (size_t a = 0; a < 3; ++a) box[a] = std::clamp(p[a], s.lo[a], s.hi[a]);
    // Nothing in a surface is nearer than its box, so with a best of 50 a box 80 away is skipped
    // whole. Inside the box the distance is 0 and its contents are searched.
    if (distance(p, box) >= best.distance) continue;
    auto take = [&](double d) {
      if (d < best.distance) best = {d, s.placement, s.kind};
    };
    for (const auto& t : s.triangles) take(distance(p, nearestOnTriangle(p, t[0], t[1], t[2])));
    for (const auto& b : s.balls) take(std::max(0.0, distance(p, {b[0], b[1], b[2]}) - b[3]));
  }
  return best;
}

// The box is in the car's own axes, before heading and position, with y turned to point up. An
// unknown model, or a track loaded without cars, gives a default Box.
LevelScene::Box LevelScene::carBox(int model) const {
  Box box;
  if (model < 0 || model >= int(carMeshAt_.size())) return box;
  const uint32_t* mesh = carMeshes_.data() + carMeshAt_[size_t(model)];
  const int32_t* v = reinterpret_cast<const int32_t*>(mesh + 2);
  box.lo = {1e30, 1e30, 1e30}, box.hi = {-1e30, -1e30, -1e30};
  for (uint32_t k = 0; k < mesh[0]; ++k) {
    const P3 q{double(v[3 * k]), -double(v[3 * k + 1]), double(v[3 * k + 2])};
    for (size_t a = 0; a < 3; ++a) box.lo[a] = std::min(box.lo[a], q[a]), box.hi[a] = std::max(box.hi[a], q[a]);
  }
  return box;
}

}  // namespace mkdata
