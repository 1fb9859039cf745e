// The menu scene's files under marvolin\data\: the menu texture file, the backdrop animation and
// its play list, the menu cars (each model's body and wheels merged into one mesh). Checks what
// the scene takes from the race data (car and effect pages, the level's tiles and shade table)
// and adds the seventh car page the backdrop's sprite pages count on.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "datakit/bytes.h"
#include "datakit/carset.h"
#include "datakit/col.h"
#include "datakit/msh.h"
#include "datakit/plc.h"
#include "datakit/psq.h"
#include "tools/mkdata/generators.h"
#include "tools/mkdata/menu_flight.h"

namespace {

constexpr size_t kPage = 65536;

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

bool write(const std::string& root, const std::string& dataPath, const std::vector<uint8_t>& bytes) {
  if (datakit::writeFile(mkdata::caseKeptPath(root, dataPath), bytes)) return true;
  std::fprintf(stderr, "mkdata: cannot write %s\n", dataPath.c_str());
  return false;
}

// The menus' palette when the front end's is there, else the level's.
datakit::Palette menuPalette(const std::string& root) {
  for (const char* path : {"marvolin\\data\\menu.col", "LEVELS\\CANADA\\CANADA.COL"}) {
    std::vector<uint8_t> col;
    if (readFile(mkdata::caseKeptPath(root, path), col) && col.size() >= datakit::kColFileBytes) {
      datakit::Palette p;
      for (int i = 0; i < 256; ++i) p[size_t(i)] = {col[8 + 3 * i], col[9 + 3 * i], col[10 + 3 * i]};
      return p;
    }
  }
  return datakit::demoPalette();
}

uint32_t word(const std::vector<uint8_t>& b, size_t w) {
  size_t o = 4 * w;
  return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
}

// Appends the mesh at `offset` words of a car .MSH image, moved by (dx, dy, dz).
bool appendMesh(datakit::MshMesh& out, const std::vector<uint8_t>& msh, uint32_t offset, int32_t dx, int32_t dy,
                int32_t dz) {
  size_t words = msh.size() / 4;
  if (offset + 2 > words) return false;
  uint32_t v = word(msh, offset), p = word(msh, offset + 1);
  size_t at = offset + 2;
  if (at + 3 * size_t(v) + 11 * size_t(p) > words) return false;
  uint32_t base = uint32_t(out.vertexCount());
  for (uint32_t i = 0; i < v; ++i, at += 3)
    out.vertex(int32_t(word(msh, at)) + dx, int32_t(word(msh, at + 1)) + dy, int32_t(word(msh, at + 2)) + dz);
  for (uint32_t i = 0; i < p; ++i, at += 11) {
    if ((word(msh, at) & 0xFFFF) != 17) return false;  // the car set holds textured triangles only
    out.textured(17, base + word(msh, at + 1), base + word(msh, at + 2), base + word(msh, at + 3),
                 int32_t(word(msh, at + 4)), int32_t(word(msh, at + 5)), int32_t(word(msh, at + 6)),
                 int32_t(word(msh, at + 7)), int32_t(word(msh, at + 8)), int32_t(word(msh, at + 9)),
                 int32_t(word(msh, at + 10) >> 16));
  }
  return true;
}

bool generateMenuCars(const std::string& root) {
  datakit::CarSet set = datakit::buildCarSet();
  const std::vector<uint8_t>& plc = set.files.at("PLC");
  const std::vector<uint8_t>& msh = set.files.at("MSH");
  uint32_t count = word(plc, 0);
  std::vector<datakit::MshMesh> meshes(11);
  std::vector<int32_t> bodyX(11, 0);
  for (uint32_t i = 0; i < count; ++i) {
    size_t o = 4 + 20 * size_t(i);
    uint32_t kind = word(plc, o / 4 + 1) & 0xFFF;
    if (kind % 10 == 0 && kind / 10 < 11) bodyX[kind / 10] = int32_t(word(plc, o / 4 + 2));
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = plc.data() + 4 + 20 * size_t(i);
    auto at = [&](int k) { return uint32_t(r[4 * k]) | uint32_t(r[4 * k + 1]) << 8 | uint32_t(r[4 * k + 2]) << 16 | uint32_t(r[4 * k + 3]) << 24; };
    uint32_t kind = at(1) & 0xFFF, model = kind / 10;
    if (model >= 11) continue;
    int32_t dx = int32_t(at(2)) - bodyX[model], dy = int32_t(at(3)), dz = int32_t(at(4));
    if (!appendMesh(meshes[model], msh, at(0), dx, dy, dz)) {
      std::fprintf(stderr, "mkdata: car set mesh of kind %u cannot be merged\n", kind);
      return false;
    }
  }
  // Records stand out of model order: the menu finds a model by its type word.
  static const uint32_t order[11] = {3, 7, 0, 10, 5, 1, 8, 2, 9, 4, 6};
  std::vector<datakit::MshMesh> ordered;
  for (uint32_t m : order) ordered.push_back(meshes[m]);
  std::vector<uint32_t> offsets;
  std::vector<uint8_t> file = datakit::mshFile(ordered, &offsets);
  std::vector<datakit::Placement> pl;
  for (size_t i = 0; i < 11; ++i) pl.push_back({offsets[i], order[i], 0, 0, 0});
  return write(root, "marvolin\\data\\menucar.msh", file) && write(root, "marvolin\\data\\menucar.plc", datakit::plcFile(pl));
}

// The seventh car page: the backdrop's effect sheets start at page 23 = 16 menu pages + 7.
bool checkRaceArt(const std::string& root) {
  std::string carsPath = mkdata::caseKeptPath(root, "CARS\\CARS.TEX");
  std::vector<uint8_t> cars;
  if (!readFile(carsPath, cars) || cars.size() % kPage || cars.empty()) {
    std::fprintf(stderr, "mkdata: CARS\\CARS.TEX is missing or not whole pages\n");
    return false;
  }
  if (cars.size() == 6 * kPage) {
    // A worn copy of the first page: liveries darkened toward the shared greys.
    std::vector<uint8_t> seventh(cars.begin(), cars.begin() + kPage);
    for (size_t i = 0; i < kPage; ++i)
      if (((i * 2654435761u) >> 13) % 5 == 0 && seventh[i] >= 17 && seventh[i] <= 31) seventh[i] = 44;
    cars.insert(cars.end(), seventh.begin(), seventh.end());
    if (!datakit::writeFile(carsPath, cars)) return false;
  }
  // SMOKE.TFX is loaded twice (texture kinds 4 and 5).
  struct Need { const char* path; size_t bytes; int loads; };
  const Need needs[] = {{"GENERAL\\DIVSPR.TFX", kPage, 1}, {"GENERAL\\LIGHT.TFX", kPage, 1},
                        {"GENERAL\\SMOKE.TFX", kPage, 2},  {"GENERAL\\BOOM.TFX", kPage, 1},
                        {"GENERAL\\EXSMOKE.TFX", kPage, 1}, {"LEVELS\\CANADA\\CANADA.TFX", 16384, 0},
                        {"LEVELS\\CANADA\\CANADA.SHD", 65536, 0}};
  size_t effectPages = 0;
  for (const Need& n : needs) {
    std::vector<uint8_t> b;
    if (!readFile(mkdata::caseKeptPath(root, n.path), b) || b.size() != n.bytes) {
      std::fprintf(stderr, "mkdata: %s must hold %zu bytes\n", n.path, n.bytes);
      return false;
    }
    effectPages += size_t(n.loads);
  }
  size_t sum = 16 + cars.size() / kPage;
  if (sum != 23 || sum + effectPages != 29) {
    std::fprintf(stderr, "mkdata: the menu's pages come to %zu + %zu, not 23 + 6\n", sum, effectPages);
    return false;
  }
  return true;
}

bool generateMenu(const std::string& root) {
  if (!checkRaceArt(root)) return false;
  datakit::Palette palette = menuPalette(root);
  if (!write(root, "marvolin\\data\\textures\\CANADA.TEX", mkdata::menuTexturePages(palette))) return false;
  mkdata::MenuFlight flight = mkdata::buildMenuFlight(palette);
  if (!write(root, "marvolin\\data\\test.pfm", flight.file)) return false;
  if (!write(root, "marvolin\\data\\default.psq", datakit::psqFile(flight.playList))) return false;
  if (!generateMenuCars(root)) return false;
  std::printf("mkdata: menu scene, %d backdrop frames (%zu bytes, largest frame %zu), 11 menu cars\n", flight.frames,
              flight.file.size(), flight.largestFramePayload);
  return true;
}

}  // namespace

QX_MKDATA_GENERATOR("menu scene", 70, generateMenu);
