// The window-system stand-in's core: window classes and windows, the message queue, the clocks and
// the headless input script. The SDL backend (win32_sdl.cpp) feeds the same queue.
#include "platform/win32/win32.h"
#include "platform/win32/system.h"
#include "platform/win32/x11.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/win32/user.h"
#include "platform/win32/win32_internal.h"

namespace {

struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
  }
};

struct ClassEntry {
  WNDCLASSA wc;
  std::string name;
  ATOM atom;
};

struct State {
  Win32Config cfg;
  std::map<std::string, ClassEntry, CaseLess> classes;
  ATOM nextAtom = 0xC000;
  // Destroyed windows stay allocated until the next win32Configure, so a stale handle never
  // aliases a new window and IsWindow can answer for it.
  std::vector<std::unique_ptr<Win32Window>> windows;
  HWND mainWindow = nullptr;
  HWND focus = nullptr;
  int windowsCreated = 0;
  std::deque<MSG> queue;
  bool quitPending = false;
  int quitCode = 0;
  uint64_t virtualUs = 0;
  uint64_t lastIdleUs = 0;  // when the last empty PeekMessage returned (real clock)
  std::chrono::steady_clock::time_point realStart = std::chrono::steady_clock::now();
  std::vector<ScriptEvent> script;
  size_t scriptNext = 0;
  uint64_t scriptHeldUs = 0;  // how long "wait" events held the script: later times move on by it
  bool exhaustedClosePosted = false;
  std::vector<HWND> closePosted;  // windows the exhausted script already asked to close
  int timerOnlyWaits = 0;
  uint64_t z = 0;
  std::vector<RecordedMessage> log;
  std::vector<UINT> periods;
  HCURSOR cursor = nullptr;
  int showCount = 0;
  bool active = false;
};

State& st() {
  static State s;
  return s;
}

std::map<std::string, std::function<void(const ScriptEvent&)>>& subscribers() {
  static std::map<std::string, std::function<void(const ScriptEvent&)>> m;
  return m;
}

// Script kinds the stand-ins handle, with the check of their arguments (declared at start).
std::map<std::string, ScriptCheck>& declaredKinds() {
  static std::map<std::string, ScriptCheck> m;
  return m;
}
// The checks of subscribed kinds.
std::map<std::string, ScriptCheck>& subscribedChecks() {
  static std::map<std::string, ScriptCheck> m;
  return m;
}

std::vector<std::pair<int, std::function<void(const void*)>>>& sdlHooks() {
  static std::vector<std::pair<int, std::function<void(const void*)>>> h;
  return h;
}
int g_nextHookId = 1;

// Tokens for the stock objects: only their identity matters.
char g_arrowCursor, g_appIcon, g_blackBrush, g_instance;

bool useSdl() { return st().cfg.backend == Win32Backend::Sdl; }
bool nativeWindows() { return useSdl() && !st().cfg.simulatedScreen; }

// The clock without the read step: for the stand-in's own bookkeeping.
uint64_t nowQuiet() {
  State& s = st();
  if (s.cfg.backend == Win32Backend::Headless && s.cfg.virtualClock) return s.virtualUs;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now() - s.realStart)
                                   .count());
}

bool isVirtual() { return st().cfg.backend == Win32Backend::Headless && st().cfg.virtualClock; }

Win32Window* findAlive(HWND hwnd) {
  if (!hwnd) return nullptr;
  for (auto& w : st().windows)
    if (w.get() == hwnd) return w->alive ? w.get() : nullptr;
  return nullptr;
}

// The recorder serves tests of the headless backend; a window session (a message at every mouse
// move) would grow it without end, so it records nothing there, and stops at a bound.
constexpr size_t kRecorderLimit = 1 << 20;

void record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool sent) {
  State& s = st();
  if (s.cfg.backend != Win32Backend::Headless || s.log.size() >= kRecorderLimit) return;
  s.log.push_back({message, wParam, lParam, hwnd, sent});
}

void postRaw(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = static_cast<DWORD>(nowQuiet() / 1000);
  if (message == WM_ACTIVATEAPP) st().active = wParam != 0;
  st().queue.push_back(m);
}

constexpr UINT WM_TIMER_ID = 0x0113;

// Alt held (context bit), key was down, key going up; the Enter key's scan code.
constexpr LPARAM kAltEnterUpLParam = static_cast<LPARAM>(0xE01C0001u);

void deliverScriptEvent(const ScriptEvent& ev) {
  HWND w = st().mainWindow;
  if (ev.kind == "activate") {
    postRaw(w, WM_ACTIVATEAPP, ev.args[0] == "1" ? 1 : 0, 0);
  } else if (ev.kind == "close") {
    // On the SDL backend the window system is asked, so that the close takes the user's path.
    Win32Window* win = findAlive(w);
    if (!(useSdl() && win && win32sdl::pushClose(win))) postRaw(w, WM_CLOSE, 0, 0);
  } else if (ev.kind == "altenter") {
    postRaw(w, WM_SYSKEYUP, VK_RETURN, kAltEnterUpLParam);
  } else if (ev.kind == "quit") {
    PostQuitMessage(0);
  } else {
    auto it = subscribers().find(ev.kind);
    if (it != subscribers().end() && it->second) it->second(ev);
  }
}

// When a script event is due: its time plus what the waits before it held the script.
uint64_t scriptDueUs(const ScriptEvent& ev) { return static_cast<uint64_t>(ev.timeMs) * 1000 + st().scriptHeldUs; }
// "wait NAME" holds the script until the file NAME is in the working directory (a test across
// processes says so when the others are ready).
bool waitOver(const ScriptEvent& ev) {
  std::error_code ec;
  return std::filesystem::exists(ev.args[0], ec);
}
// How often a held script looks for its file.
constexpr uint64_t kWaitPollUs = 10000;

// Stand-ins that keep something running while the program waits (a hosted network session
// answers joins and keep-alives whatever page the program shows).
std::vector<std::pair<int, std::function<void()>>>& pumpHooks() {
  static std::vector<std::pair<int, std::function<void()>>> h;
  return h;
}

void pump() {
  if (useSdl()) win32sdl::pump();
  if (!pumpHooks().empty()) {
    const auto hooks = pumpHooks();  // a hook may add or remove hooks
    for (const auto& h : hooks) h.second();
  }
  State& s = st();
  uint64_t now = nowQuiet();
  while (s.scriptNext < s.script.size() && scriptDueUs(s.script[s.scriptNext]) <= now) {
    const ScriptEvent& next = s.script[s.scriptNext];
    if (next.kind == "wait") {
      if (!waitOver(next)) break;
      s.scriptHeldUs += now - scriptDueUs(next);
      ++s.scriptNext;
      continue;
    }
    // Copied: a subscriber may load a new script.
    ScriptEvent ev = s.script[s.scriptNext++];
    deliverScriptEvent(ev);
  }
  win32core::userPump(nowQuiet());
}

bool matches(const MSG& m, HWND hwnd, UINT lo, UINT hi) {
  if (hwnd && m.hwnd != hwnd) return false;
  if (lo == 0 && hi == 0) return true;
  return m.message >= lo && m.message <= hi;
}

bool take(MSG* out, HWND hwnd, UINT lo, UINT hi, bool remove) {
  State& s = st();
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (!matches(*it, hwnd, lo, hi)) continue;
    if (out) *out = *it;
    if (remove) s.queue.erase(it);
    return true;
  }
  constexpr UINT kPaint = 0x000F;
  bool paintWanted = (lo == 0 && hi == 0) || (kPaint >= lo && kPaint <= hi);
  if (paintWanted && win32core::userSynthesize(out, hwnd, remove)) return true;
  if (s.quitPending) {
    if (out) {
      *out = MSG{};
      out->message = WM_QUIT;
      out->wParam = static_cast<WPARAM>(static_cast<intptr_t>(s.quitCode));
      out->time = static_cast<DWORD>(nowQuiet() / 1000);
    }
    if (remove) s.quitPending = false;
    return true;
  }
  return false;
}

LRESULT callProc(Win32Window* w, UINT message, WPARAM wParam, LPARAM lParam, bool sent) {
  record(w, message, wParam, lParam, sent);
  return w->proc ? w->proc(w, message, wParam, lParam) : 0;
}

bool validKind(const std::string& k) {
  if (k.empty() || !std::islower(static_cast<unsigned char>(k[0]))) return false;
  for (char c : k)
    if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
          c == '_' || c == '-'))
      return false;
  return true;
}

constexpr size_t kScriptMaxBytes = 1 << 20;

// A word of the script as an error message shows it: bytes that do not print as \xNN, and a long
// word cut (a script may be any file).
std::string shown(const std::string& word) {
  constexpr size_t kMax = 40;
  std::string out;
  for (size_t i = 0; i < word.size() && i < kMax; ++i) {
    const auto c = static_cast<unsigned char>(word[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (word.size() > kMax) out += "...";
  return out;
}

}  // namespace

// ---- What the SDL backend calls ----

namespace win32core {
Win32Window* findAlive(HWND hwnd) { return ::findAlive(hwnd); }
std::vector<Win32Window*> allWindows() {
  std::vector<Win32Window*> v;
  for (auto& w : st().windows) v.push_back(w.get());
  return v;
}
uint64_t nowQuiet() { return ::nowQuiet(); }
bool isVirtual() { return ::isVirtual(); }
uint64_t nextZ() { return ++st().z; }
void removeQueued(HWND hwnd, UINT message, WPARAM wParam) {
  auto& q = st().queue;
  q.erase(std::remove_if(q.begin(), q.end(),
                         [&](const MSG& m) { return m.hwnd == hwnd && m.message == message && m.wParam == wParam; }),
          q.end());
}
void postSystem(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  postRaw(hwnd, message, wParam, lParam);
}
HWND windowOfNative(const void* native) {
  if (!native) return nullptr;
  for (auto& w : st().windows)
    if (w->alive && w->native == native) return w.get();
  return nullptr;
}
void offerSdlEvent(const void* event) {
  // Copied: a hook may add or remove hooks.
  auto hooks = sdlHooks();
  for (auto& h : hooks) h.second(event);
}
}  // namespace win32core

// ---- Stand-in control ----

void win32Configure(const Win32Config& cfg) {
  State& s = st();
  for (auto& w : s.windows)
    if (w->alive) win32sdl::destroyWindow(w.get());
  s = State{};
  s.cfg = cfg;
  if (s.cfg.windowScale < 0) s.cfg.windowScale = 0;
  s.realStart = std::chrono::steady_clock::now();
  win32sdl::showCursor(true);
  win32ResetSystem();
  win32core::userConfigure();
  win32core::audioConfigure();
}

const Win32Config& win32Config() { return st().cfg; }

bool win32SdlAvailable() { return win32sdl::displayAvailable(); }

void win32AcceptInvisibleDrivers(bool accept) { win32sdl::acceptInvisible = accept; }

namespace {
bool g_startedHeadless = false;
}

bool win32StartedHeadless() { return g_startedHeadless; }

Win32Backend win32StartDisplay(const char* program, Win32Config cfg, bool headlessAsked, const char* askedWhy) {
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  const bool named = (x && *x) || (wl && *wl) || win32sdl::acceptInvisible;
  std::string why;
  // Without a display a run is headless whatever was asked; that is the reason a user wants to
  // read (play.sh adds --headless itself then).
  if (!named) {
    why = "no display";
  } else if (headlessAsked) {
    why = askedWhy;
  } else {
    cfg.backend = Win32Backend::Sdl;
    win32Configure(cfg);
    if (win32SdlAvailable()) {
      std::printf("%s: in a window (video driver %s)\n", program, win32sdl::driverName());
      std::fflush(stdout);
      g_startedHeadless = false;
      return Win32Backend::Sdl;
    }
    why = "no video driver that shows windows";
  }
  cfg.backend = Win32Backend::Headless;
  win32Configure(cfg);
  std::printf("%s: headless (%s)\n", program, why.c_str());
  std::fflush(stdout);
  g_startedHeadless = true;
  return Win32Backend::Headless;
}

uint64_t win32Now() {
  State& s = st();
  if (isVirtual()) {
    s.virtualUs += s.cfg.virtualReadStepUs;
    return s.virtualUs;
  }
  return nowQuiet();
}

uint64_t win32NowQuiet() { return nowQuiet(); }

void win32AdvanceClock(uint64_t us) {
  if (isVirtual()) st().virtualUs += us;
}

bool win32ClockIsVirtual() { return isVirtual(); }

void win32FollowRealClock() {
  State& s = st();
  if (!isVirtual()) return;
  s.realStart = std::chrono::steady_clock::now() - std::chrono::microseconds(s.virtualUs);
  s.cfg.virtualClock = false;
}

HWND win32MainWindow() { return st().mainWindow; }

bool win32NativeWindowLost(const void* native) { return native && win32x11::lost(native); }
void win32WatchNativeWindow(void* native) { win32x11::watch(native); }
void win32OfferNativeEvent(const void* sdlEvent) { win32x11::offerEvent(sdlEvent); }

void* win32NativeWindow(HWND hwnd) {
  Win32Window* w = findAlive(hwnd);
  return w ? w->native : nullptr;
}

int win32ClassRegistered(const char* className) {
  return className && st().classes.count(className) ? 1 : 0;
}

int win32WindowsCreated() { return st().windowsCreated; }
HCURSOR win32CurrentCursor() { return st().cursor; }
int win32CursorShowCount() { return st().showCount; }
bool win32Active() { return st().active; }

bool win32LoadScript(const std::string& text, std::string* error) {
  std::vector<ScriptEvent> events;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  uint32_t last = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "script line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    auto hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> tok;
    for (std::string w; words >> w;) tok.push_back(w);
    if (tok.empty()) continue;
    const std::string& t = tok[0];
    if (!std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return fail("bad time '" + shown(t) + "' (milliseconds expected)");
    if (t.size() > 10 || std::stoull(t) > 0xFFFFFFFFull) return fail("time " + shown(t) + " out of range");
    uint64_t ms = std::stoull(t);
    if (tok.size() < 2) return fail("event kind missing");
    ScriptEvent ev;
    ev.timeMs = static_cast<uint32_t>(ms);
    ev.kind = tok[1];
    ev.args.assign(tok.begin() + 2, tok.end());
    if (!validKind(ev.kind)) return fail("bad event kind '" + shown(ev.kind) + "'");
    const bool builtIn = ev.kind == "activate" || ev.kind == "close" || ev.kind == "altenter" ||
                         ev.kind == "quit" || ev.kind == "ui" || ev.kind == "wait";
    if (!builtIn) {
      // A kind nobody handles would be skipped without a word: refused like a bad time.
      const auto declared = declaredKinds().find(ev.kind);
      const auto subscribed = subscribers().find(ev.kind);
      if (declared == declaredKinds().end() && subscribed == subscribers().end())
        return fail("unknown event kind '" + ev.kind + "'");
      for (auto* checks : {&declaredKinds(), &subscribedChecks()}) {
        const auto c = checks->find(ev.kind);
        if (c == checks->end() || !c->second) continue;
        const std::string why = c->second(ev.args);
        if (!why.empty()) return fail(why);
      }
    }
    if (ev.kind == "activate") {
      if (ev.args.size() != 1 || (ev.args[0] != "0" && ev.args[0] != "1"))
        return fail("activate takes 0 or 1");
    } else if (ev.kind == "close" || ev.kind == "altenter" || ev.kind == "quit") {
      if (!ev.args.empty()) return fail(ev.kind + " takes no arguments");
    } else if (ev.kind == "wait") {
      // A plain file name in the working directory: the script is outside input.
      const bool plain = ev.args.size() == 1 && ev.args[0].size() <= 128 && ev.args[0][0] != '.' &&
                         std::all_of(ev.args[0].begin(), ev.args[0].end(), [](char c) {
                           return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
                         });
      if (!plain) return fail("wait takes one plain file name");
    } else if (ev.kind == "ui") {
      // ui press ID|ok|cancel|apply|yes|no, ui select ID N, ui down|move|up X Y
      auto number = [](const std::string& a) {
        return !a.empty() && a.size() <= 9 && std::all_of(a.begin(), a.end(), [](char c) { return c >= '0' && c <= '9'; });
      };
      const std::vector<std::string>& a = ev.args;
      bool ok = false;
      if (!a.empty() && a[0] == "press" && a.size() == 2)
        ok = number(a[1]) || a[1] == "ok" || a[1] == "cancel" || a[1] == "apply" || a[1] == "yes" || a[1] == "no";
      else if (!a.empty() && (a[0] == "select" || a[0] == "down" || a[0] == "move" || a[0] == "up") && a.size() == 3)
        ok = number(a[1]) && number(a[2]);
      if (!ok) return fail("ui takes press ID, select ID INDEX, or down|move|up X Y");
    }
    if (ev.timeMs < last) return fail("time " + t + " is earlier than the event before");
    last = ev.timeMs;
    events.push_back(std::move(ev));
  }
  st().script = std::move(events);
  st().scriptNext = 0;
  st().scriptHeldUs = 0;
  st().exhaustedClosePosted = false;
  st().closePosted.clear();
  return true;
}

bool win32LoadScriptFile(const char* path, std::string* error) {
  std::error_code ec;
  std::ifstream in;
  if (path && std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
  if (!in.is_open()) {
    if (error) *error = std::string("cannot read script ") + (path ? path : "(null)");
    return false;
  }
  std::string text;
  char buf[4096];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<size_t>(in.gcount()));
    if (text.size() > kScriptMaxBytes) {
      if (error) *error = std::string("script ") + path + " is larger than 1 MiB";
      return false;
    }
  }
  if (in.bad()) {
    if (error) *error = std::string("cannot read script ") + path;
    return false;
  }
  return win32LoadScript(text, error);
}

void win32SubscribeScript(const std::string& kind, std::function<void(const ScriptEvent&)> fn, ScriptCheck check) {
  if (fn) {
    subscribers()[kind] = std::move(fn);
    subscribedChecks()[kind] = std::move(check);
  } else {
    subscribers().erase(kind);
    subscribedChecks().erase(kind);
  }
}

void win32DeclareScriptKind(const std::string& kind, ScriptCheck check) { declaredKinds()[kind] = std::move(check); }

size_t win32ScriptRemaining() { return st().script.size() - st().scriptNext; }

void win32InjectMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  postRaw(st().mainWindow, message, wParam, lParam);
}

int win32AddPumpHook(std::function<void()> fn) {
  int id = g_nextHookId++;
  pumpHooks().emplace_back(id, std::move(fn));
  return id;
}

void win32RemovePumpHook(int id) {
  auto& h = pumpHooks();
  h.erase(std::remove_if(h.begin(), h.end(), [id](const auto& e) { return e.first == id; }), h.end());
}

int win32AddSdlEventHook(std::function<void(const void* sdlEvent)> fn) {
  int id = g_nextHookId++;
  sdlHooks().emplace_back(id, std::move(fn));
  return id;
}

void win32RemoveSdlEventHook(int id) {
  auto& h = sdlHooks();
  h.erase(std::remove_if(h.begin(), h.end(), [id](const auto& e) { return e.first == id; }),
          h.end());
}

const std::vector<RecordedMessage>& win32DispatchLog() { return st().log; }
void win32ClearDispatchLog() { st().log.clear(); }

int win32TimerPeriodsRaised() { return static_cast<int>(st().periods.size()); }

// ---- Window classes and windows ----

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) return 0;
  State& s = st();
  if (s.classes.count(wc->lpszClassName)) return 0;
  ClassEntry e{*wc, wc->lpszClassName, s.nextAtom++};
  e.wc.lpszClassName = nullptr;  // the caller's text need not outlive the call
  s.classes.emplace(e.name, e);
  return e.atom;
}

BOOL UnregisterClassA(const char* className, HINSTANCE) {
  State& s = st();
  if (!className) return 0;
  auto it = s.classes.find(className);
  if (it == s.classes.end()) return 0;
  for (auto& w : s.windows)
    if (w->alive && !CaseLess()(w->className, it->first) && !CaseLess()(it->first, w->className))
      return 0;
  s.classes.erase(it);
  return 1;
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x,
                     int y, int width, int height, HWND parent, void* menu, HINSTANCE instance,
                     void* param) {
  State& s = st();
  if (!className) return nullptr;
  auto it = s.classes.find(className);
  if (it == s.classes.end()) return nullptr;
  constexpr DWORD kChild = 0x40000000u;
  bool child = (style & kChild) != 0;
  Win32Window* parentWindow = parent ? findAlive(parent) : nullptr;
  if (child && !parentWindow) return nullptr;
  auto w = std::make_unique<Win32Window>();
  w->className = it->second.name;
  w->proc = it->second.wc.lpfnWndProc;
  w->visible = (style & WS_VISIBLE) != 0;
  w->style = style;
  w->exStyle = exStyle;
  w->text = title ? title : "";
  w->x = x == CW_USEDEFAULT ? 0 : x;
  w->y = y == CW_USEDEFAULT ? 0 : y;
  w->width = width == CW_USEDEFAULT ? 640 : std::max(0, width);
  w->height = height == CW_USEDEFAULT ? 480 : std::max(0, height);
  w->instance = instance;
  w->enabled = (style & 0x08000000u) == 0;  // WS_DISABLED
  if (child) {
    w->parent = parent;
    w->id = static_cast<int>(reinterpret_cast<intptr_t>(menu));
  } else {
    w->owner = parentWindow ? parent : nullptr;
    w->zorder = win32core::nextZ();
  }
  // Dialogs live on the simulated screen, which one SDL window shows: they get no window of
  // their own.
  bool dialog = w->className == "#32770";
  if (!child && !dialog && nativeWindows() &&
      !win32sdl::createWindow(w.get(), title ? title : "", w->visible, s.cfg.windowScale))
    return nullptr;
  HWND hwnd = w.get();
  s.windows.push_back(std::move(w));
  if (child) parentWindow->children.push_back(hwnd);
  ++s.windowsCreated;
  if (!child) s.mainWindow = hwnd;
  if (callProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(param), true) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  // A new foreground window activates its application. The SDL backend waits for the window
  // system to say so when it can, and decides in pump otherwise.
  if (!child && (!nativeWindows() || dialog || win32sdl::hasFocus(hwnd))) postRaw(hwnd, WM_ACTIVATEAPP, 1, 0);
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  Win32Window* w = findAlive(hwnd);
  if (!w || w->destroying) return 0;
  State& s = st();
  w->destroying = true;
  // Children die first, as the window system does it.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) DestroyWindow(c);
  callProc(w, WM_DESTROY, 0, 0, true);
  w->alive = false;
  if (Win32Window* p = findAlive(w->parent)) {
    auto& pk = p->children;
    pk.erase(std::remove(pk.begin(), pk.end(), hwnd), pk.end());
  }
  win32core::userWindowDestroyed(hwnd);
  win32sdl::destroyWindow(w);
  // Messages still queued for the window die with it.
  s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(),
                               [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
                s.queue.end());
  if (s.focus == hwnd) s.focus = nullptr;
  if (s.mainWindow == hwnd) {
    s.mainWindow = nullptr;
    for (auto r = s.windows.rbegin(); r != s.windows.rend(); ++r)
      if ((*r)->alive && !(*r)->parent) {
        s.mainWindow = r->get();
        break;
      }
  }
  return 1;
}

BOOL IsWindow(HWND hwnd) { return findAlive(hwnd) ? 1 : 0; }

BOOL ShowWindow(HWND hwnd, int cmd) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return 0;
  BOOL was = w->visible ? 1 : 0;
  w->visible = cmd != 0;
  win32sdl::showWindow(w, w->visible);
  return was;
}

BOOL UpdateWindow(HWND hwnd) { return IsWindow(hwnd); }

HWND SetFocus(HWND hwnd) {
  State& s = st();
  HWND previous = s.focus;
  if (hwnd && !findAlive(hwnd)) return nullptr;
  s.focus = hwnd;
  if (hwnd) win32sdl::focusWindow(hwnd);
  return previous;
}

HCURSOR LoadCursorA(HINSTANCE, int id) { return id == IDC_ARROW ? &g_arrowCursor : nullptr; }
HICON LoadIconA(HINSTANCE instance, int id) {
  if (HICON icon = win32core::userModuleIcon(instance, id)) return icon;
  return id == IDI_APPLICATION ? &g_appIcon : nullptr;
}
HBRUSH GetStockObject(int id) { return id == BLACK_BRUSH ? &g_blackBrush : nullptr; }

HCURSOR SetCursor(HCURSOR cursor) {
  State& s = st();
  HCURSOR previous = s.cursor;
  s.cursor = cursor;
  win32sdl::showCursor(s.cursor != nullptr && s.showCount >= 0);
  return previous;
}

int ShowCursor(BOOL show) {
  State& s = st();
  s.showCount += show ? 1 : -1;
  win32sdl::showCursor(s.cursor != nullptr && s.showCount >= 0);
  return s.showCount;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return 640;
    case SM_CYSCREEN: return 480;
    default: return 0;
  }
}

HINSTANCE GetModuleHandleA(const char* name) { return name ? nullptr : &g_instance; }

// ---- Message queue ----

namespace {
// An empty poll on the real clock waits out the rest of the idle step since the previous one:
// for input (handed over at once), the next script event, or the step's end.
bool paceIdle(MSG* msg, HWND hwnd, UINT lo, UINT hi, bool remove) {
  State& s = st();
  const uint64_t due = s.lastIdleUs + s.cfg.realIdleStepUs;
  for (uint64_t now = nowQuiet(); now < due; now = nowQuiet()) {
    uint64_t until = due;
    if (s.scriptNext < s.script.size()) {
      const uint64_t next = scriptDueUs(s.script[s.scriptNext]);
      if (next > now && next < until) until = next;
    }
    const uint64_t left = until - now;
    if (useSdl() && left >= 1000)
      win32sdl::wait(static_cast<int>(left / 1000));
    else
      std::this_thread::sleep_for(std::chrono::microseconds(left));
    pump();
    if (take(msg, hwnd, lo, hi, remove)) return true;
  }
  s.lastIdleUs = nowQuiet();
  return false;
}
}  // namespace

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  pump();
  const bool remove = (removeFlags & PM_REMOVE) != 0;
  if (take(msg, hwnd, filterMin, filterMax, remove)) return 1;
  State& s = st();
  if (isVirtual()) {
    s.virtualUs += s.cfg.virtualIdleStepUs;
    return 0;
  }
  if (s.cfg.realIdleStepUs > 0 && paceIdle(msg, hwnd, filterMin, filterMax, remove)) return 1;
  return 0;
}

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  State& s = st();
  MSG local{};
  if (!msg) msg = &local;
  for (;;) {
    pump();
    if (take(msg, hwnd, filterMin, filterMax, true)) return msg->message == WM_QUIT ? 0 : 1;
    bool more = s.scriptNext < s.script.size();
    uint64_t now = nowQuiet();
    uint64_t next = more ? scriptDueUs(s.script[s.scriptNext]) : UINT64_MAX;
    // A held wait looks again a little later, on the real clock whichever clock runs.
    const bool held = more && next <= now && s.script[s.scriptNext].kind == "wait";
    if (held) {
      std::this_thread::sleep_for(std::chrono::microseconds(kWaitPollUs));
      next = now + kWaitPollUs;
    }
    // A running timer is something still to come too, but timers alone never keep a program
    // going for ever.
    uint64_t timer = win32core::userNextTimerUs();
    bool timerWait = timer != UINT64_MAX && (more || s.timerOnlyWaits < 100000);
    if (timerWait && timer < next) next = timer;
    if (more) s.timerOnlyWaits = 0;
    if (useSdl() && (s.mainWindow || win32core::userTopWindow())) {
      // The user can still act: wait for SDL, at most until the next script event or timer.
      if (s.cfg.simulatedScreen || win32core::userScreenShown()) win32PresentScreen();
      int64_t waitMs = next != UINT64_MAX ? static_cast<int64_t>((next > now ? next - now : 0) / 1000) : 100;
      win32sdl::wait(static_cast<int>(std::clamp<int64_t>(waitMs, 1, 100)));
      continue;
    }
    if (more || timerWait) {
      if (!more) ++s.timerOnlyWaits;
      if (next > now) {
        if (isVirtual())
          s.virtualUs = next;
        else
          std::this_thread::sleep_for(std::chrono::microseconds(next - now));
      }
      continue;
    }
    // Nothing can arrive any more: the user gives up on the topmost window, then on the next.
    HWND top = win32core::userTopWindow();
    if (!top) top = s.mainWindow;
    if (top && std::find(s.closePosted.begin(), s.closePosted.end(), top) == s.closePosted.end()) {
      s.closePosted.push_back(top);
      s.exhaustedClosePosted = true;
      postRaw(top, WM_CLOSE, 0, 0);
      continue;
    }
    s.quitPending = true;
    s.quitCode = 0;
  }
}

BOOL TranslateMessage(const MSG* msg) {
  // No character messages: the program reads typed text through its keyboard module.
  (void)msg;
  return 0;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER_ID && msg->lParam && win32core::userDispatchTimer(*msg)) return 0;
  Win32Window* w = findAlive(msg->hwnd);
  if (!w) return 0;
  return callProc(w, msg->message, msg->wParam, msg->lParam, false);
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd && !findAlive(hwnd)) return 0;
  postRaw(hwnd, message, wParam, lParam);
  return 1;
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Win32Window* w = findAlive(hwnd);
  if (!w) return 0;
  return callProc(w, message, wParam, lParam, true);
}

void PostQuitMessage(int exitCode) {
  st().quitPending = true;
  st().quitCode = exitCode;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM, LPARAM) {
  Win32Window* w = findAlive(hwnd);
  if (message == WM_CLOSE && w && !w->parent) DestroyWindow(hwnd);
  return 0;
}

// ---- Clocks ----

namespace {
constexpr int64_t kCounterHz = 10000000;  // 100 ns ticks
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return 0;
  if (st().cfg.noPerformanceCounter) {
    frequency->QuadPart = 0;
    return 0;
  }
  frequency->QuadPart = kCounterHz;
  return 1;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return 0;
  if (st().cfg.noPerformanceCounter) {
    count->QuadPart = 0;
    return 0;
  }
  count->QuadPart = static_cast<int64_t>(win32Now()) * (kCounterHz / 1000000);
  return 1;
}

DWORD timeGetTime() { return static_cast<DWORD>(win32Now() / 1000); }

UINT timeBeginPeriod(UINT ms) {
  if (ms < 1 || ms > 1000000) return TIMERR_NOCANDO;
  st().periods.push_back(ms);
  return TIMERR_NOERROR;
}

UINT timeEndPeriod(UINT ms) {
  auto& p = st().periods;
  auto it = std::find(p.begin(), p.end(), ms);
  if (it == p.end()) return TIMERR_NOCANDO;
  p.erase(it);
  return TIMERR_NOERROR;
}

void Sleep(DWORD ms) {
  if (isVirtual()) {
    st().virtualUs += static_cast<uint64_t>(ms) * 1000;
    return;
  }
  if (ms == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
