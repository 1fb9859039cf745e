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
#include "tools/mkdata/car_pictures.h"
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

bool generateMenuCars(const std::string& root) {
  // The turntable shows the cars from a few car lengths away: drawn half as large again as in
  // the race.
  const std::vector<datakit::MshMesh> meshes = mkdata::mergedCarMeshes(datakit::buildCarSet(1.5));
  if (meshes.size() != 11) {
    std::fprintf(stderr, "mkdata: the car set's meshes cannot be merged\n");
    return false;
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
