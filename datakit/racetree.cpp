#include "datakit/racetree.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/engineinf.h"
#include "datakit/msh.h"
#include "datakit/pic.h"
#include "datakit/plc.h"
#include "datakit/pos.h"
#include "datakit/qft.h"
#include "datakit/srf.h"
#include "datakit/tri.h"

namespace datakit {
namespace {

std::vector<uint8_t> filled(size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); }

bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The host path of rel below root, reusing folders and files that exist under another letter
// case, so that a tree other generators share keeps one folder per name.
std::string hostPathIn(const std::string& root, const std::string& rel) {
  namespace fs = std::filesystem;
  fs::path p = root;
  size_t i = 0;
  while (i < rel.size()) {
    size_t j = rel.find('/', i);
    if (j == std::string::npos) j = rel.size();
    std::string comp = rel.substr(i, j - i);
    i = j + 1;
    std::error_code ec;
    std::string use = comp;
    if (fs::is_directory(p, ec) && !fs::exists(p / comp, ec))
      for (const auto& e : fs::directory_iterator(p, ec))
        if (sameName(e.path().filename().string(), comp)) {
          use = e.path().filename().string();
          break;
        }
    p /= use;
  }
  return p.string();
}

// Width x rows each panel picture is cut from, at least.
struct PanelPicture {
  const char* name;
  int width, height;
};
constexpr PanelPicture kPanels[] = {{"s_pangfx.pic", 123, 118}, {"n_pangfx.pic", 227, 271},
                                    {"h_pan1.pic", 256, 231},   {"h_pan2.pic", 256, 300},
                                    {"s_signs.pic", 56, 56},    {"n_signs.pic", 112, 112},
                                    {"h_signs.pic", 256, 224},  {"pokal.pic", 207, 426}};
constexpr const char* kTracks[7] = {"CANADA", "USA", "CARIB", "BRAZIL", "AUSTRIA", "ICELAND", "JAPAN"};

}  // namespace

bool writeRaceTree(const std::string& root, bool withFonts) {
  bool ok = true;
  auto put = [&](const std::string& rel, const std::vector<uint8_t>& bytes) {
    ok = ok && writeFile(hostPathIn(root, rel), bytes);
  };
  for (int t = 0; t < 7; ++t) {
    const std::string base = std::string("LEVELS/") + kTracks[t] + "/" + kTracks[t];
    std::vector<uint8_t> col(776, 0);
    for (int i = 0; i < 256; ++i) col[8 + 3 * i] = col[9 + 3 * i] = col[10 + 3 * i] = uint8_t(i);
    put(base + ".COL", col);
    std::vector<uint8_t> table(65536);
    for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t(i >> 8);  // the source colour wins
    put(base + ".PAN", table);
    put(base + ".TAB", table);
    put(base + ".SHD", filled(65536, 0));
    Picture pic(320, 200, uint8_t(16 + t));
    pic.frame(0, 0, 320, 200, 255);
    put(base + ".PIC", writePic(pic));
    // A ring of five road pieces, each with its own mesh (re-centring moves every piece).
    std::vector<MshMesh> meshes;
    for (int i = 0; i < 5; ++i) {
      MshMesh m;
      const uint32_t a = m.vertex(-200, 0, -200), b = m.vertex(200, 0, -200), c = m.vertex(0, 0, 300);
      m.coded(17, 0, a, b, c, 0, 0, 0, 0, 0, 0, 0);
      meshes.push_back(m);
    }
    std::vector<uint32_t> offsets;
    put(base + ".MSH", mshFile(meshes, &offsets));
    const int kinds[5] = {0, 1, 2, 2, 2};
    const int xs[5] = {0, 2000, 2000, 0, -1000}, zs[5] = {0, 0, 2000, 2000, 1000};
    std::vector<Placement> plc;
    for (int i = 0; i < 5; ++i) plc.push_back({offsets[size_t(i)], plcType(uint32_t(kinds[i])), xs[i], 0, zs[i]});
    put(base + ".PLC", plcFile(plc));
    // Routes: each piece's gate from its first to its second vertex.
    put(base + ".TRI", triFile(std::vector<RouteRecord>(plc.size(), RouteRecord{true, 0, 0, 1, 0})));
    put(base + ".TEX", filled(65536, uint8_t(32 + t)));
    put(base + ".POS", posFile(plc.size(), {}));
    // One empty ground cell: the race finds no ground, but the grid loads.
    SrfFile srf;
    srf.columns = srf.rows = 1;
    srf.cells = {{0, 0, 0, 0}};
    put(base + ".SRF", srfWrite(srf));
  }
  // The body (kind 10 m) and four wheels (10 m + 1 + w) of each of the 11 models, all on one
  // one-vertex mesh.
  MshMesh car;
  car.vertex(0, 0, 0);
  std::vector<Placement> cars(55);
  for (size_t i = 0; i < cars.size(); ++i) cars[i].type = plcType(uint32_t(10 * (i / 5) + i % 5));
  put("CARS/CARS.PLC", plcFile(cars));
  put("CARS/CARS.MSH", mshFile({car}));
  put("CARS/CARS.TEX", filled(393216, 40));
  // Each model's engine tables (the race loads them with the car's engine sounds).
  for (const char* model : {"COMPACT", "ROADSTER", "OFFROAD", "COP", "MUSCLE", "SCHOOL", "VAN", "BUBBLE", "TRUCK",
                            "PICKUP", "STOCKCAR"}) {
    EngineTables inf;
    inf.voice1Pitch = inf.voice2Pitch = engineRamp(0, 60);
    inf.voice1Volume = inf.voice2Volume = engineRamp(60, 100);
    put(std::string("CARS/") + model + "/SOUND/ENGINE.INF", engineInfFile(inf));
  }
  for (const char* e : {"LIGHT", "SMOKE", "BOOM", "EXSMOKE", "DIVSPR"})
    put(std::string("GENERAL/") + e + ".TFX", filled(65536, 0));
  put("FONTS/VANTREL.FNT", filled(256, 0));
  if (withFonts) {
    QftFont f;
    f.cellWidth = 8;
    f.height = 8;
    for (uint8_t ch = '0'; ch <= 'Z'; ++ch) f.glyphs.push_back({ch, 6, std::vector<uint8_t>(48, 20)});
    for (const char* n : {"yellow", "pos", "speed"})
      for (const char* s : {"_s", "", "_h"}) put(std::string("FONTS/") + n + s + ".qft", writeQft(f));
  }
  for (const PanelPicture& p : kPanels) {
    Picture pic(p.width, p.height, 0);
    pic.frame(0, 0, p.width, p.height, 255);
    put(p.name, writePic(pic));
  }
  return ok;
}

}  // namespace datakit
