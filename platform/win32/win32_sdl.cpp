// SDL2 backend of the window stand-in: one SDL window per window, SDL events turned into the
// messages the program expects (focus -> WM_ACTIVATEAPP, close -> WM_CLOSE, keys -> WM_KEYDOWN...).
#include "platform/win32/user.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/x11.h"

#ifdef QX_HAVE_SDL2
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kPictureW = 640;
constexpr int kPictureH = 480;

// The largest whole factor at which the picture fits the desktop's usable area. Below the
// picture there must be room for a title bar; the side borders are thin or none, and on a
// 1280-wide desktop a player expects the doubled picture.
int fitScale() {
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(0, &r) != 0) return 1;
  constexpr int kTitleBar = 48;
  int s = std::min(r.w / kPictureW, (r.h - kTitleBar) / kPictureH);
  return std::max(s, 1);
}

WPARAM virtualKey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<WPARAM>('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<WPARAM>('0' + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<WPARAM>(0x70 + (k - SDLK_F1));
  switch (k) {
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL: case SDLK_RCTRL: return 0x11;
    case SDLK_LALT: case SDLK_RALT: return 0x12;
    case SDLK_PAUSE: return 0x13;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return 0x20;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    default: return 0;
  }
}

LPARAM keyLParam(const SDL_KeyboardEvent& k, bool up) {
  uint32_t v = 1u | ((static_cast<uint32_t>(k.keysym.scancode) & 0xFFu) << 16);
  if (k.keysym.mod & KMOD_ALT) v |= 1u << 29;
  if (up || k.repeat) v |= 1u << 30;
  if (up) v |= 1u << 31;
  return static_cast<LPARAM>(v);
}

// The one window that shows the simulated screen (dialog programs).
struct Screen {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int width = 0, height = 0;
  int hook = 0;
  bool lossPosted = false;
};
Screen g_screen;

// Mouse input on the screen window is the user acting on the simulated screen; closing the
// window ends the program.
void screenEvent(const void* ev) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(ev);
  if (!g_screen.window) return;
  Uint32 id = SDL_GetWindowID(g_screen.window);
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT) uiMouseDown(e.button.x, e.button.y);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT) uiMouseUp(e.button.x, e.button.y);
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.windowID == id) uiMouseMove(e.motion.x, e.motion.y);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.windowID == id && e.window.event == SDL_WINDOWEVENT_CLOSE) PostQuitMessage(0);
      break;
    case SDL_QUIT: PostQuitMessage(0); break;
    default: break;
  }
}

void translate(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: {
      HWND w = win32core::windowOfNative(SDL_GetWindowFromID(e.window.windowID));
      if (!w) return;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: win32core::postSystem(w, WM_ACTIVATEAPP, 1, 0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: win32core::postSystem(w, WM_ACTIVATEAPP, 0, 0); break;
        case SDL_WINDOWEVENT_CLOSE: win32core::postSystem(w, WM_CLOSE, 0, 0); break;
        case SDL_WINDOWEVENT_ENTER: SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), 1); break;
        default: break;
      }
      break;
    }
    case SDL_MOUSEMOTION: {
      HWND w = win32core::windowOfNative(SDL_GetWindowFromID(e.motion.windowID));
      // HTCLIENT with the mouse-move message in the high word, as the window system sends it.
      if (w) SendMessageA(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), 1 | (0x0200 << 16));
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      HWND w = win32core::windowOfNative(SDL_GetWindowFromID(e.key.windowID));
      if (!w) w = win32MainWindow();
      if (!w) return;
      bool up = e.type == SDL_KEYUP;
      bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      UINT msg = up ? (alt ? WM_SYSKEYUP : WM_KEYUP) : (alt ? WM_SYSKEYDOWN : WM_KEYDOWN);
      WPARAM vk = virtualKey(e.key.keysym.sym);
      if (vk) win32core::postSystem(w, msg, vk, keyLParam(e.key, up));
      break;
    }
    case SDL_QUIT:
      // Ctrl+C in the terminal, or the window system asking the program to end.
      if (HWND w = win32MainWindow()) win32core::postSystem(w, WM_CLOSE, 0, 0);
      break;
    default:
      break;
  }
}
}  // namespace

namespace win32sdl {
bool initVideo() {
  if (win32x11::displayGone()) return false;
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  win32x11::hookVideo();
  // Renderers (the hosts' and demos' own windows) draw into the window's surface: an OpenGL one,
  // on a machine without a graphics processor a software one, crashes in its drawing threads when
  // another program takes the window away. The surface itself stays the window system's own
  // (else SDL keeps it as the texture of an OpenGL renderer, and gives the window a new X window
  // for that). The environment can still ask for either.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  static bool atExit = false;
  if (!atExit) {
    atExit = true;
    // SDL's shut-down waits on a window another program destroyed, or on a dead connection.
    std::atexit([] {
      if (!win32x11::anyLost()) SDL_Quit();
    });
  }
  return true;
}

bool createWindow(Win32Window* w, const char* title, bool visible, int scale) {
  if (!initVideo()) return false;
  int s = scale > 0 ? scale : fitScale();
  Uint32 flags = visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  SDL_Window* win = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     kPictureW * s, kPictureH * s, flags);
  if (!win) return false;
  w->native = win;
  win32x11::watch(win);
  return true;
}

void destroyWindow(Win32Window* w) {
  SDL_Window* win = static_cast<SDL_Window*>(w->native);
  if (win && win32x11::lost(win)) {
    // Gone already: SDL would wait for the window system to confirm. It stays watched, as SDL
    // keeps it and its later calls on it fail.
    w->native = nullptr;
    return;
  }
  win32x11::forget(win);
  // A renderer drawing into the window goes first: once the window is gone it can no longer be
  // destroyed safely, and whoever holds it learns from the window's id that it went.
  if (win)
    if (SDL_Renderer* r = SDL_GetRenderer(win)) SDL_DestroyRenderer(r);
  if (win) SDL_DestroyWindow(win);
  w->native = nullptr;
}

bool acceptInvisible = false;

const char* driverName() {
  const char* d = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
  return d ? d : "";
}

bool pushClose(Win32Window* w) {
  if (!w->native) return false;
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(w->native));
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  return SDL_PushEvent(&e) == 1;
}

bool displayAvailable() {
  // No display named is none (SDL would try each driver, and the Wayland one prints its failure).
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  if (!acceptInvisible && !(x && *x) && !(wl && *wl)) return false;
  if (!initVideo()) return false;
  // SDL falls back to drivers that show nothing; they serve tests, not players.
  const char* d = SDL_GetCurrentVideoDriver();
  if (!acceptInvisible && d && (std::strcmp(d, "offscreen") == 0 || std::strcmp(d, "dummy") == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  return true;
}

void showWindow(Win32Window* w, bool show) {
  if (!w->native || win32x11::lost(w->native)) return;
  if (show)
    SDL_ShowWindow(static_cast<SDL_Window*>(w->native));
  else
    SDL_HideWindow(static_cast<SDL_Window*>(w->native));
}

void focusWindow(Win32Window* w) {
  if (!w->native || win32x11::lost(w->native)) return;
  SDL_RaiseWindow(static_cast<SDL_Window*>(w->native));
}

bool hasFocus(const Win32Window* w) {
  return w->native &&
         (SDL_GetWindowFlags(static_cast<SDL_Window*>(w->native)) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void showCursor(bool show) {
  if (SDL_WasInit(SDL_INIT_VIDEO) && !win32x11::displayGone()) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void pump() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event e;
  while (!win32x11::displayGone() && SDL_PollEvent(&e)) {
    win32x11::offerEvent(&e);
    win32core::offerSdlEvent(&e);
    translate(e);
  }
  win32x11::refresh();
  // A window the window system took away was closed, as far as the program can tell.
  for (Win32Window* w : win32core::allWindows())
    if (w->alive && w->native && !w->lossPosted && win32x11::lost(w->native)) {
      w->lossPosted = true;
      win32core::postSystem(w, WM_CLOSE, 0, 0);
    }
  if (g_screen.window && !g_screen.lossPosted && win32x11::lost(g_screen.window)) {
    g_screen.lossPosted = true;
    PostQuitMessage(0);
  }
}

void wait(int timeoutMs) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (win32x11::displayGone()) SDL_Delay(static_cast<Uint32>(timeoutMs));
  else SDL_WaitEventTimeout(nullptr, timeoutMs);
}

bool messageBox(const char* caption, const char* text, Win32Window* over, bool error) {
  if (win32x11::displayGone() || !displayAvailable()) return false;
  SDL_Window* parent = over && over->native ? static_cast<SDL_Window*>(over->native) : g_screen.window;
  if (parent && win32x11::lost(parent)) parent = nullptr;
  return SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION, caption, text,
                                  parent) == 0;
}

void presentScreen(int width, int height, const uint32_t* pixels, const char* title) {
  if (!initVideo() || width <= 0 || height <= 0) return;
  Screen& sc = g_screen;
  if (sc.window && win32x11::lost(sc.window)) return;
  if (!sc.window) {
    sc.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                 SDL_WINDOW_RESIZABLE);
    if (!sc.window) return;
    sc.renderer = SDL_CreateRenderer(sc.window, -1, 0);
    // After the renderer, which may give the window a new X window.
    win32x11::watch(sc.window);
    if (!sc.renderer) return;
    if (sc.hook == 0) sc.hook = win32AddSdlEventHook(screenEvent);
  }
  if (sc.width != width || sc.height != height || !sc.texture) {
    if (sc.texture) SDL_DestroyTexture(sc.texture);
    sc.texture = SDL_CreateTexture(sc.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    sc.width = width;
    sc.height = height;
    SDL_RenderSetLogicalSize(sc.renderer, width, height);
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) == 0) {
      // The whole simulated screen at one pixel per pixel when it fits, else scaled down.
      int w = std::min(width, r.w - 16), h = std::min(height, r.h - 48);
      if (w * height > h * width) w = h * width / height; else h = w * height / width;
      SDL_SetWindowSize(sc.window, w, h);
    }
  }
  if (!sc.texture) return;
  SDL_SetWindowTitle(sc.window, title);
  SDL_UpdateTexture(sc.texture, nullptr, pixels, width * 4);
  SDL_RenderClear(sc.renderer);
  SDL_RenderCopy(sc.renderer, sc.texture, nullptr, nullptr);
  SDL_RenderPresent(sc.renderer);
}

void closeScreen() {
  Screen& sc = g_screen;
  if (sc.hook) win32RemoveSdlEventHook(sc.hook);
  if (!sc.window || !win32x11::lost(sc.window)) {
    if (sc.texture) SDL_DestroyTexture(sc.texture);
    if (sc.renderer) SDL_DestroyRenderer(sc.renderer);
    if (sc.window) SDL_DestroyWindow(sc.window);
    win32x11::forget(sc.window);
  }
  sc = Screen{};
}
}  // namespace win32sdl

#else

namespace win32sdl {
bool acceptInvisible = false;
bool initVideo() { return false; }
bool displayAvailable() { return false; }
const char* driverName() { return ""; }
bool pushClose(Win32Window*) { return false; }
bool createWindow(Win32Window*, const char*, bool, int) { return false; }
void destroyWindow(Win32Window* w) { w->native = nullptr; }
void showWindow(Win32Window*, bool) {}
void focusWindow(Win32Window*) {}
bool hasFocus(const Win32Window*) { return false; }
void showCursor(bool) {}
void pump() {}
void wait(int) {}
bool messageBox(const char*, const char*, Win32Window*, bool) { return false; }
void presentScreen(int, int, const uint32_t*, const char*) {}
void closeScreen() {}
}  // namespace win32sdl

#endif
