// tvpanel's objects linked into the test program and registered as the module "tvpanel.DLL", so
// the loader resolves its tvlink32 imports (the real tvlink32.so) and runs its entry, while the
// test reaches the model, the page and the server directly.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/comctl32/comctl32.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel32/kernel32.h"
#include "platform/mfc/afx.h"
#include "platform/tvcard/tvcard.h"
#include "platform/win32/display.h"
#include "platform/host/options.h"
#include "platform/win32/registry.h"
#include "platform/win32/user.h"
#include "platform/win32/win32.h"
#include "tvout/panel/module.h"
#include "tvout/panel/settings.h"

namespace paneltest {

constexpr const char* kKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\KVXSystems\\VURI128";

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(TvCardConfig{}, DisplayMode{}); }
  // The steps' subscriber holds this fixture.
  void TearDown() override {
    win32SubscribeScript("step", nullptr);
    unload();
  }

  void unload() {
    if (module) FreeLibrary(module);
    module = nullptr;
  }
  // A fresh process: the card, the start mode and registry values set before the card reads them.
  void reset(const TvCardConfig& card, const DisplayMode& mode,
             const std::vector<std::pair<const char*, uint32_t>>& values = {}, bool load = true) {
    unload();
    // The module's objects are linked into this program, so unloading it keeps their globals: the
    // page's window of an earlier case would stay the owner of the next case's question.
    tvPageWindow = nullptr;
    win32Configure(Win32Config{});
    optionsClear();
    regReset();
    for (const auto& [name, v] : values) regSetDword(kKey, name, v);
    displayConfigure(mode);
    gdiReset();
    afxReset();
    kernel32Reset();
    const char* bin = std::getenv("QX_BIN_DIR");
    kernel32AddModuleDir(bin ? bin : QX_BIN_DIR_BUILT);
    kernel32RegisterModule(&qxModuleDescriptor);
    tvcardConfigure(card);
    shotSteps.clear();
    if (!load) return;
    module = LoadLibraryA("tvpanel.DLL");
    ASSERT_NE(module, nullptr) << kernel32LastLoadError();
  }
  // Puts the picture on the TV as a person would have left it: switch on, 640x480.
  void pictureOnTv(int width = 640, int height = 480) {
    tvlink16Call(TV16_SetLowResIsTVMode, 1);
    changeMode(width, height);
    ASSERT_TRUE(tvcardState().onTv);
  }
  static void changeMode(int width, int height) {
    DEVMODEA m{};
    m.dmSize = sizeof m;
    m.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    m.dmPelsWidth = static_cast<DWORD>(width);
    m.dmPelsHeight = static_cast<DWORD>(height);
    ASSERT_EQ(ChangeDisplaySettingsA(&m, 0), DISP_CHANGE_SUCCESSFUL);
  }
  static uint32_t reg(const char* name) {
    uint32_t v = 0xDEADBEEF;
    regGetDword(kKey, name, &v);
    return v;
  }
  static bool regHas(const char* name) {
    uint32_t v;
    return regGetDword(kKey, name, &v);
  }
  // Steps run by "<ms> step" lines of a script, in order, inside whatever loop runs then (a modal
  // dialog or the sheet). text holds the whole script, ui events and steps mixed. The checks inside
  // a step prove nothing unless it ran: a caller checks stepsRun() once the loop has ended.
  void script(const std::string& text, const std::vector<std::function<void()>>& steps) {
    shotSteps = steps;
    stepIndex = 0;
    win32SubscribeScript("step", [this](const ScriptEvent&) {
      if (stepIndex < shotSteps.size()) shotSteps[stepIndex++]();
    });
    std::string error;
    ASSERT_TRUE(win32LoadScript(text, &error)) << error;
  }
  size_t stepsRun() const { return stepIndex; }
  static void loadScript(const std::string& text) {
    std::string error;
    ASSERT_TRUE(win32LoadScript(text, &error)) << error;
  }

  HMODULE module = nullptr;
  std::vector<std::function<void()>> shotSteps;
  size_t stepIndex = 0;
};

}  // namespace paneltest
