#include "platform/win32/x11.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef QX_HAVE_SDL2
#include <SDL.h>
#include <SDL_syswm.h>
#endif
#if defined(QX_HAVE_SDL2) && defined(SDL_VIDEO_DRIVER_X11)
#include <dlfcn.h>
#include <unistd.h>
#define QX_WATCH_X11 1
#endif

namespace {
struct Watched {
  const void* sdl = nullptr;
  unsigned long xid = 0;  // 0 off X11
  bool lost = false;
};
// Xlib's handlers may not allocate or call back into SDL: a fixed table, written only by them and
// by the main thread that makes every X call.
constexpr int kWatched = 16;
Watched g_watched[kWatched];
bool g_displayGone = false;
bool g_anyLost = false;

Watched* find(const void* sdl) {
  if (!sdl) return nullptr;
  for (Watched& w : g_watched)
    if (w.sdl == sdl) return &w;
  return nullptr;
}

void markDisplayGone() {
  g_displayGone = true;
  g_anyLost = true;
}

#ifdef QX_WATCH_X11
// The watched window that is X window xid, if any, counts as lost from now on.
bool markLost(unsigned long xid) {
  for (Watched& w : g_watched)
    if (w.sdl && w.xid != 0 && w.xid == xid) {
      w.lost = true;
      g_anyLost = true;
      return true;
    }
  return false;
}

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IOErrorHandler = int (*)(Display*);
using IOErrorExitHandler = void (*)(Display*, void*);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
using SetIOErrorHandler = IOErrorHandler (*)(IOErrorHandler);
using SetIOErrorExitHandler = void (*)(Display*, IOErrorExitHandler, void*);

ErrorHandler g_previous = nullptr;
Display* g_display = nullptr;
bool g_exitHandled = false;  // Xlib lets the program go on after the connection died

int onError(Display* d, XErrorEvent* e) {
  if ((e->error_code == BadWindow || e->error_code == BadDrawable) && markLost(e->resourceid)) return 0;
  // Xlib's default ends the program from inside the failed call: SDL's shut-down must not run
  // then, it fails on the broken state.
  g_anyLost = true;
  return g_previous ? g_previous(d, e) : 0;
}

int onIOError(Display* d) {
  markDisplayGone();
  if (d != g_display || !g_exitHandled) {
    // A connection Xlib ends the program for after this handler: end it here, before the exit
    // handlers, where SDL would wait on the dead connection.
    std::fprintf(stderr, "the connection to the display was lost\n");
    std::fflush(nullptr);
    _exit(1);
  }
  return 0;
}

void onIOErrorExit(Display*, void*) {}  // the connection is marked dead; the program goes on

template <typename F>
F symbol(void* lib, const char* name) {
  return reinterpret_cast<F>(dlsym(lib, name));
}

bool x11Info(const void* sdlWindow, SDL_SysWMinfo* info) {
  SDL_VERSION(&info->version);
  return SDL_GetWindowWMInfo(static_cast<SDL_Window*>(const_cast<void*>(sdlWindow)), info) &&
         info->subsystem == SDL_SYSWM_X11;
}
#endif
}  // namespace

namespace win32x11 {
void hookVideo() {
#ifdef QX_WATCH_X11
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  // The library SDL loaded, not a second copy: NOLOAD finds it or nothing.
  void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!lib) return;
  auto setError = symbol<SetErrorHandler>(lib, "XSetErrorHandler");
  auto setIOError = symbol<SetIOErrorHandler>(lib, "XSetIOErrorHandler");
  // SDL puts its own error handler in at each start of its video and back at each end.
  if (setError) {
    const ErrorHandler before = setError(onError);
    if (before != onError) g_previous = before;
  }
  if (setIOError) setIOError(onIOError);
  g_display = nullptr;
  dlclose(lib);  // drops only the reference taken here
#endif
}

void offerEvent(const void* sdlEvent) {
#ifdef QX_WATCH_X11
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
  if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return;
  const XEvent& x = e.syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify) return;
  // SDL gives a window a new X window for some renderers and destroys the old one: the notice of
  // that old one must not count. Lost is only the X window SDL still shows.
  refresh();
  markLost(x.xdestroywindow.window);
#else
  (void)sdlEvent;
#endif
}

void watch(void* sdlWindow) {
  if (!sdlWindow || find(sdlWindow)) return;
  Watched* slot = nullptr;
  for (Watched& w : g_watched)
    if (!w.sdl) {
      slot = &w;
      break;
    }
  if (!slot) return;
  *slot = Watched{sdlWindow, 0, false};
#ifdef QX_WATCH_X11
  SDL_SysWMinfo info;
  if (x11Info(sdlWindow, &info)) {
    slot->xid = info.info.x11.window;
    // A window destroyed while the program draws nothing (unfocused, it waits for messages)
    // raises no error: the server's DestroyNotify, which SDL passes on only when asked, tells.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    Display* display = info.info.x11.display;
    if (display != g_display) {
      g_display = display;
      g_exitHandled = false;
      if (void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
        if (auto setExit = symbol<SetIOErrorExitHandler>(lib, "XSetIOErrorExitHandler")) {
          setExit(display, onIOErrorExit, nullptr);
          g_exitHandled = true;
        }
        dlclose(lib);
      }
    }
  }
#endif
}

void refresh() {
#ifdef QX_WATCH_X11
  for (Watched& w : g_watched) {
    SDL_SysWMinfo info;
    if (w.sdl && !w.lost && !g_displayGone && x11Info(w.sdl, &info)) w.xid = info.info.x11.window;
  }
#endif
}

void forget(const void* sdlWindow) {
  if (Watched* w = find(sdlWindow)) *w = Watched{};
}

bool lost(const void* sdlWindow) {
  if (g_displayGone) return true;
  const Watched* w = find(sdlWindow);
  return w && w->lost;
}

bool displayGone() { return g_displayGone; }
bool anyLost() { return g_anyLost; }

void simulateWindowDestroyed(const void* sdlWindow) {
  if (Watched* w = find(sdlWindow)) {
    w->lost = true;
    g_anyLost = true;
  }
}

void simulateDisplayGone() { markDisplayGone(); }

void simulateX11Window(const void* sdlWindow, unsigned long xid) {
  if (Watched* w = find(sdlWindow)) w->xid = xid;
#ifdef QX_WATCH_X11
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
}

void reset() {
  for (Watched& w : g_watched) w = Watched{};
  g_displayGone = false;
  g_anyLost = false;
}
}  // namespace win32x11
