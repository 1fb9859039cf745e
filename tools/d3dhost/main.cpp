// demo-d3dhost plays a small Direct3D scene through the zephdd module on the chip stand-in: a
// z-buffered context, five textures made in code, per frame a clear, the scene between scene
// capture start and end (half execute buffers, half DrawPrimitive entries) and a flip. Headless
// it runs on the virtual clock and writes each frame's scan-out as d3dhost_NN.png; with a
// display it shows the frames in a window. The registry file (--registry) carries the driver's
// settings, e.g. zephdd/d3d-direct.txt (no PushBuffer) or zephdd/d3d-small.txt (small heap).
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/chip/chip.h"
#include "platform/ddhal/ddraw.h"
#include "platform/host/options.h"
#include "platform/win32/registry.h"
#include "platform/win32/win32.h"
#include "tools/common/demo_host.h"
#include "tools/common/module_path.h"
#include "tools/common/out_folder.h"
#include "tools/common/scanout.h"
#include "tools/d3dhost/host.h"

namespace {

const ProgramOptions& programOptions() {
  static const ProgramOptions table{
      "demo-d3dhost",
      "A Direct3D scene through the zephdd module on the chip stand-in.",
      "",
      {{"headless", "", "no window: virtual clock, each frame written as d3dhost_NN.png"},
       {"frames", "N", "frames to play (default 4 headless, 600 in a window)", true, 1, 100000},
       {"registry", "FILE", "the registry file with the driver's settings (default: none)"},
       {"driver", "FILE", "the driver module (default: zephdd.so beside the program's lib)"},
       {"out-dir", "DIR", "where the pictures go, made when missing (default: .)"},
       {"vidmem-mb", "N", "video memory in MB (default 8)", true, 4, 64}}};
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  const ProgramOptions& opts = programOptions();
  if (const int status = optionsParse(argc, argv, opts); status >= 0) return status;
  const bool window = !demoStartWindowSystem(demoHostConfig(opts)).headless;
  const std::string outDir = optionValue("out-dir") ? optionValue("out-dir") : ".";
  if (!makeOutFolder("demo-d3dhost", outDir)) return 1;
  const std::string driver = optionValue("driver") ? optionValue("driver") : moduleBesideProgram("zephdd.so");
  const int frames = optionInt("frames", window ? 600 : 4);
  D3dHostConfig cfg;
  cfg.vidMemMb = static_cast<uint32_t>(optionInt("vidmem-mb", 8));
  cfg.out = [](const std::string& s) { std::printf("demo-d3dhost: %s\n", s.c_str()); };
  if (!regConfigureFromOptions()) {
    std::fprintf(stderr, "demo-d3dhost: the registry file cannot be read\n");
    return 1;
  }

  void* module = dlopen(driver.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "demo-d3dhost: cannot load %s: %s\n", driver.c_str(), dlerror());
    return 1;
  }
  D3dDriverEntries entries;
  entries.dllMain = reinterpret_cast<int (*)(void*, uint32_t, void*)>(dlsym(module, "HalDllMain"));
  entries.driverInit = reinterpret_cast<uint32_t (*)(uint32_t)>(dlsym(module, "DriverInit"));
  entries.instance = module;
  if (!entries.dllMain || !entries.driverInit) {
    std::fprintf(stderr, "demo-d3dhost: %s exports no DriverInit/HalDllMain\n", driver.c_str());
    dlclose(module);
    return 1;
  }

  int status = 0;
  {
    D3dHost host;
    std::string error;
    if (!host.open(cfg, entries, &error)) {
      std::fprintf(stderr, "demo-d3dhost: %s\n", error.c_str());
      host.close();
      // A refused open still ran the driver's start and end: what they did to the chip counts.
      if (!chipFaults().empty())
        std::fprintf(stderr, "demo-d3dhost: the chip recorded faults:\n%s", chipFaultText().c_str());
      dlclose(module);
      return 1;
    }
    PictureWindow win;
    if (window && !win.open("d3dhost", 640, 480)) {
      std::fprintf(stderr, "demo-d3dhost: cannot open a window: %s\n", PictureWindow::error());
      status = 1;
    }
    for (int f = 1; f <= frames && status == 0; ++f) {
      uint64_t before = chipPixelsWritten(), trianglesBefore = chipTrianglesLaunched(),
               wordsBefore = chipCommandWords();
      if (!host.frame(f, &error)) {
        std::fprintf(stderr, "demo-d3dhost: frame %d: %s\n", f, error.c_str());
        status = 1;
        break;
      }
      if (!window) {
        char name[64];
        std::snprintf(name, sizeof name, "d3dhost_%02d.png", f);
        const std::string path = outDir + "/" + name;
        if (!chipWriteScanOutPng(path.c_str())) {
          std::fprintf(stderr, "demo-d3dhost: cannot write %s\n", path.c_str());
          status = 1;
          break;
        }
        std::printf("demo-d3dhost: frame %d: %llu triangles, %llu command words, %llu pixels written, %s\n", f,
                    static_cast<unsigned long long>(chipTrianglesLaunched() - trianglesBefore),
                    static_cast<unsigned long long>(chipCommandWords() - wordsBefore),
                    static_cast<unsigned long long>(chipPixelsWritten() - before), path.c_str());
      }
      if (window) {
        showScanOut(win);
        if (win.closed()) break;
      }
    }
    if (!host.close()) status = 1;
    if (!chipFaults().empty()) {
      std::fprintf(stderr, "demo-d3dhost: the chip recorded faults:\n%s", chipFaultText().c_str());
      status = 1;
    }
    for (const std::string& f : ddhalFaults()) {
      std::fprintf(stderr, "demo-d3dhost: DirectDraw fault: %s\n", f.c_str());
      status = 1;
    }
  }
  dlclose(module);
  return status;
}
