// The Direct3D player: its scene reaches the screen, the direct FIFO and the PushBuffer give the
// same picture bit for bit, the small settings take the reduced, heap and window paths; the
// program writes its pictures and refuses unknown options.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/registry.h"
#include "driver/d3d/d3d_internal.h"
#include "driver/ddraw/ddraw.h"
#include "platform/chip/chip.h"
#include "platform/win32/registry.h"
#include "platform/win32/win32.h"
#include "tests/support/tempdir.h"
#include "tools/d3dhost/host.h"

namespace {

constexpr const char* kKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D";

std::string settings(const std::vector<std::pair<const char*, uint32_t>>& values) {
  datakit::RegistryFile f;
  for (const auto& v : values) f.dword(kKey, v.first, v.second);
  return datakit::registryText(f);
}

struct Played {
  std::vector<std::vector<uint32_t>> frames;
  std::vector<uint32_t> texFlags;
  bool ok = false;
};

Played play(const std::string& registryText, int frames) {
  Played p;
  regReset();
  std::vector<std::string> warn;
  EXPECT_TRUE(regLoadText(registryText, &warn));
  win32Configure({});
  D3dHost host;
  D3dDriverEntries e;
  e.dllMain = HalDllMain;
  e.driverInit = DriverInit;
  std::string error;
  if (!host.open(D3dHostConfig{}, e, &error)) {
    ADD_FAILURE() << error;
    return p;
  }
  for (int i = 0; i < 5; ++i) {
    auto* t = static_cast<TextureRecord*>(HandleLookup(textureTableId, host.texture(i)));
    p.texFlags.push_back(t ? t->texFlags : 0xFFFFFFFF);
  }
  for (int f = 1; f <= frames; ++f) {
    if (!host.frame(f, &error)) {
      ADD_FAILURE() << "frame " << f << ": " << error;
      return p;
    }
    std::vector<uint32_t> rgb;
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(chipScanOut(&rgb, &w, &h));
    p.frames.push_back(rgb);
  }
  EXPECT_TRUE(host.close());
  EXPECT_TRUE(chipFaults().empty()) << chipFaultText();
  p.ok = true;
  return p;
}

// Ground pixels below the cube that are redder than green: the ground's texture (greens and a
// khaki line colour) under a white light and grey fog has none.
size_t reddishGround(const std::vector<uint32_t>& f) {
  size_t n = 0;
  for (size_t y = 310; y < 480; ++y)
    for (size_t x = 0; x < 640; ++x) {
      uint32_t c = f[y * 640 + x];
      n += ((c >> 16) & 0xFF) > ((c >> 8) & 0xFF) + 12;
    }
  return n;
}

TEST(D3dhost, TheSceneReachesTheScreen) {
  Played p = play("", 2);
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.frames.size(), 2u);
  // Drawn over the clear colour: most of the picture is something else, and frames differ.
  const std::vector<uint32_t>& f = p.frames[0];
  ASSERT_EQ(f.size(), 640u * 480u);
  size_t cleared = 0;
  for (uint32_t c : f) cleared += (c & 0xF8F8F8) == (0x8098B0 & 0xF8F8F8);
  EXPECT_LT(cleared, f.size() * 6 / 10);
  EXPECT_EQ(f[0] & 0xF8F8F8, 0x8098B0u & 0xF8F8F8) << "the sky is the clear colour";
  uint32_t ground = f[470 * 640 + 320];
  EXPECT_GT((ground >> 8) & 0xFF, (ground >> 16) & 0xFF) << "green ground in front";
  EXPECT_NE(p.frames[0], p.frames[1]) << "the cube turns";
  for (const auto& frame : p.frames) EXPECT_EQ(reddishGround(frame), 0u);
  // Texture placement with the default settings: video memory, the sign stretched.
  EXPECT_EQ(p.texFlags[0] & 0x1, 0x1u);
  EXPECT_NE(p.texFlags[1] & 0x8, 0u);
}

TEST(D3dhost, DirectFifoAndPushBufferDrawTheSamePicture) {
  Played push = play("", 2);
  Played direct = play(settings({{"DMAPUSHENABLE", 0}}), 2);
  ASSERT_TRUE(push.ok && direct.ok);
  EXPECT_TRUE(push.frames == direct.frames);
}

TEST(D3dhost, SmallSettingsReduceAndSpill) {
  Played p = play(settings({{"MIPMAPSIZEMAX", 256}, {"TEXHEAP", 0x100000}, {"VIDEOTEXTURE", 0},
                            {"TEXTURECACHEENABLE", 1}}),
                  1);
  ASSERT_TRUE(p.ok);
  EXPECT_NE(p.texFlags[4] & 0x20, 0u) << "the 512 poster is reduced";
  for (uint32_t f : p.texFlags) EXPECT_EQ(f & 0x1, 0u) << "nothing in video memory";
  bool window = false;
  for (uint32_t f : p.texFlags) window |= (f & 0x10) != 0;
  EXPECT_TRUE(window) << "what the heap cannot hold goes to the window";
  EXPECT_EQ(reddishGround(p.frames[0]), 0u);
}

struct Result {
  int code = -1000;
  std::string out;
};

Result run(const qxtest::TempDir& cwd, const std::string& args) {
  const char* bin = std::getenv("QX_BIN_DIR");
  std::string program = std::string(bin ? bin : QX_BIN_DIR_BUILT) + "/demo-d3dhost";
  std::string cmd = "cd '" + cwd.path() + "' && SDL_VIDEODRIVER=dummy '" + program + "' " + args + " 2>&1";
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(D3dhost, TheProgramWritesTheSamePicturesWithEitherPath) {
  qxtest::TempDir dir;
  const std::string direct = settings({{"DMAPUSHENABLE", 0}});
  ASSERT_TRUE(datakit::writeFile(dir.path() + "/direct.txt", std::vector<uint8_t>(direct.begin(), direct.end())));
  Result a = run(dir, "--headless --frames 2");
  ASSERT_EQ(a.code, 0) << a.out;
  EXPECT_NE(a.out.find("d3dhost_02.png"), std::string::npos) << a.out;
  std::string first = slurp(dir.path() + "/d3dhost_02.png");
  ASSERT_FALSE(first.empty());
  Result b = run(dir, "--headless --frames 2 --registry direct.txt");
  ASSERT_EQ(b.code, 0) << b.out;
  EXPECT_EQ(slurp(dir.path() + "/d3dhost_02.png"), first);
  Result bad = run(dir, "--headless --frobnicate");
  EXPECT_EQ(bad.code, 2) << bad.out;
  Result help = run(dir, "--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--registry"), std::string::npos);
}

// A driver refused after its start (no DrawPrimitive) is released before any surface call: the
// program says why, and its end leaves no chip fault behind, which the program would report.
TEST(D3dhost, ARefusedDriverEndsWithoutChipFaults) {
  qxtest::TempDir dir;
  const std::string refused = settings({{"DRAWPRIM", 0}});
  ASSERT_TRUE(datakit::writeFile(dir.path() + "/refused.txt", std::vector<uint8_t>(refused.begin(), refused.end())));
  Result r = run(dir, "--headless --frames 1 --registry refused.txt");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("no Direct3D callbacks"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("chip recorded faults"), std::string::npos) << r.out;
}

}  // namespace
