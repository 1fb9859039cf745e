// A private X server for tests that look at real windows: Xvfb on a display number nobody else
// holds (never the developer's display), and what a window manager does to a program's windows:
// find them, read their pixels, ask them to close, destroy them, cut their client off.
#pragma once
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/support/child_process.h"

namespace qxtest {

class Xvfb {
 public:
  Xvfb() = default;
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb() {
    if (display_) XCloseDisplay(display_);
    stop();
  }

  // Starts every server at once, each on a free display number from `from` upward (a number
  // another server holds makes that one fail, and it tries the next free one). "" when all run
  // (or a server that started never got ready: a test failure), else why none can run.
  // screen: "WxHxDEPTH".
  static std::string startAll(const std::vector<Xvfb*>& servers, int from, const std::string& screen) {
    static const bool hooked = (XSetErrorHandler(onError), true);  // a vanished window is no crash
    (void)hooked;
    int next = from;
    for (Xvfb* s : servers)
      if (!s->launch(next++, screen)) return "Xvfb cannot be started (is it installed?)";
    const uint64_t end = nowMs() + 120000;
    for (;;) {
      bool waiting = false;
      for (Xvfb* s : servers) {
        if (s->display_) continue;
        waiting = true;
        switch (s->answer()) {
          case Answer::Ready:
            s->display_ = XOpenDisplay(s->name().c_str());
            if (s->display_) break;
            // Not ours after all (a stale socket of that number): the next number.
            s->failure_ = "cannot connect to the Xvfb on " + s->name();
            s->stop();
            [[fallthrough]];
          case Answer::Failed:
            if (next > from + 200) return "no free display number from :" + std::to_string(from) + " up: " + s->failure_;
            if (!s->launch(next++, screen)) return "Xvfb cannot be started again";
            break;
          case Answer::Pending: break;
        }
      }
      if (!waiting) return "";
      if (nowMs() > end) {
        ADD_FAILURE() << "Xvfb did not get ready within 120 s";
        return "";
      }
      ::poll(nullptr, 0, 10);
    }
  }

  std::string name() const { return ":" + std::to_string(number_); }
  Display* display() const { return display_; }

  // How many windows are viewable on the root (a program's window and the boxes over it).
  int viewableWindows() const {
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned count = 0;
    int viewable = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable && a.c_class == InputOutput)
        ++viewable;
    }
    if (children) XFree(children);
    return viewable;
  }

  // The largest viewable window on the root (the program's top-level window), or 0.
  Window topWindow() const {
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr, best = 0;
    unsigned count = 0;
    long bestArea = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable || a.c_class != InputOutput)
        continue;
      const long area = long(a.width) * a.height;
      if (area > bestArea) bestArea = area, best = children[i];
    }
    if (children) XFree(children);
    return best;
  }

  // The window's pixels as 0xRRGGBB (empty when it cannot be read: gone, or not on screen).
  struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
  };
  Picture grab(Window w) const {
    Picture p;
    XWindowAttributes a;
    if (!w || !XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable) return p;
    // Only the part on the screen can be read.
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display_, w, a.root, 0, 0, &rootX, &rootY, &child);
    const int x0 = std::max(0, -rootX), y0 = std::max(0, -rootY);
    a.width = std::min(a.width, DisplayWidth(display_, DefaultScreen(display_)) - rootX) - x0;
    a.height = std::min(a.height, DisplayHeight(display_, DefaultScreen(display_)) - rootY) - y0;
    if (a.width <= 0 || a.height <= 0) return p;
    XImage* image = XGetImage(display_, w, x0, y0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    XSync(display_, False);
    if (!image) return p;
    const Visual* v = a.visual;
    auto channel = [](unsigned long pixel, unsigned long mask) {
      if (!mask) return 0u;
      int shift = 0;
      while (!(mask & 1)) mask >>= 1, ++shift;
      return unsigned(((pixel >> shift) & mask) * 255 / mask);
    };
    p.width = a.width;
    p.height = a.height;
    p.rgb.resize(size_t(a.width) * a.height);
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        const unsigned long px = XGetPixel(image, x, y);
        p.rgb[size_t(y) * a.width + x] = channel(px, v->red_mask) << 16 | channel(px, v->green_mask) << 8 |
                                         channel(px, v->blue_mask);
      }
    XDestroyImage(image);
    return p;
  }
  // What share of the picture's pixels differ from its commonest colour (0: one colour; -1: none).
  static double variety(const Picture& p) {
    std::unordered_map<uint32_t, long> counts;
    long most = 0;
    for (uint32_t c : p.rgb) most = std::max(most, ++counts[c]);
    return p.rgb.empty() ? -1 : double(long(p.rgb.size()) - most) / double(p.rgb.size());
  }

  // Whether the window takes the window manager's request to close.
  bool takesClose(Window w) const {
    Atom* protocols = nullptr;
    int n = 0;
    bool found = false;
    if (XGetWMProtocols(display_, w, &protocols, &n)) {
      for (int i = 0; i < n; ++i) found = found || protocols[i] == atom("WM_DELETE_WINDOW");
      XFree(protocols);
    }
    return found;
  }
  // Asks the window to close, as a window manager's close button does.
  void close(Window w) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom("WM_PROTOCOLS");
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(atom("WM_DELETE_WINDOW"));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &e);
    XSync(display_, False);
  }
  // Destroys the window under the program (xdotool windowclose).
  void destroy(Window w) const {
    XDestroyWindow(display_, w);
    XSync(display_, False);
  }
  // Ends the connection of the window's program to the server (xkill).
  void killClient(Window w) const {
    XKillClient(display_, w);
    XSync(display_, False);
  }

 private:
  enum class Answer { Pending, Ready, Failed };

  static int onError(Display*, XErrorEvent*) { return 0; }

  Atom atom(const char* n) const { return XInternAtom(display_, n, False); }
  std::string logPath() const { return "/tmp/qxtest-xvfb-" + std::to_string(::getpid()) + "-" + std::to_string(number_); }
  std::string log() const {
    std::string text;
    if (FILE* f = std::fopen(logPath().c_str(), "r")) {
      char buf[512];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
    return text;
  }

  // Xvfb writes its display number on fd 3 once it takes connections, or ends when the number is taken.
  bool launch(int number, const std::string& screen) {
    stop();
    number_ = number;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    if (fds[1] == 3) {  // the copy onto fd 3 must be a new descriptor, which is kept across exec
      const int moved = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
      ::close(fds[1]);
      fds[1] = moved;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, logPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    const std::string display = name();
    std::vector<std::string> args = {"Xvfb", display, "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
                                     "-displayfd", "3"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid_, "Xvfb", &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      pid_ = -1;
      return false;
    }
    ready_ = fds[0];
    return true;
  }
  Answer answer() {
    pollfd p{ready_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return Answer::Pending;
    char buf[32];
    const ssize_t n = ::read(ready_, buf, sizeof buf);
    ::close(ready_);
    ready_ = -1;
    if (n > 0) return Answer::Ready;
    failure_ = log();
    stop();
    return Answer::Failed;
  }
  void stop() {
    if (ready_ >= 0) ::close(ready_);
    ready_ = -1;
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      std::remove(logPath().c_str());
    }
    pid_ = -1;
  }

  int number_ = 0;
  std::string failure_;  // what the last server that could not start said
  pid_t pid_ = -1;
  int ready_ = -1;
  Display* display_ = nullptr;
};

}  // namespace qxtest
