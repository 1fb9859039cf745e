// Every program that opens a window, in a real X window: each on an X server of its own (Xvfb),
// all at once. Its window must be there after 3 s and still there after 8 s, show a picture that
// is not one colour, and a close from the window manager must end the program with status 0
// (skidora with its settings written). A window another program destroys, or a client cut off
// from the server, ends the program as cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/demo_tree.h"
#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"
#ifdef QX_HAVE_X11
#include "platform/image/png.h"
#include "tests/support/xvfb.h"
#endif

namespace {

#ifdef QX_HAVE_X11

// How the window goes away at the end.
enum class End { Close, Destroy, Disconnect };

struct Program {
  std::string label;  // in failures
  std::string exe;
  std::vector<std::string> args;
  bool game = false;  // writes its settings when it ends
  End end = End::Close;
  std::vector<std::string> env = {};  // besides the test's
  bool picture = true;                // must show one
};

// The system's OpenGL driver, which SDL then loads for the window surface, is unloaded again at
// the end, and the blocks it keeps for good can no longer be told from ours: no leak check there.
const std::vector<std::string> kAcceleratedSurface = {"SDL_FRAMEBUFFER_ACCELERATION=1",
                                                      "LSAN_OPTIONS=detect_leaks=0"};

const std::vector<Program>& everyWindow() {
  static const std::vector<Program> all = {
      {"skidora in the menus", "skidora", {}, true},
      {"skidora in a race", "skidora", {"--mode", "1", "--track", "0"}, true},
      {"demo-display", "demo-display", {"--seconds", "0"}},
      {"demo-worldview", "demo-worldview", {}},
      {"demo-fonts", "demo-fonts", {}},
      // Its window only takes the keys: what it reads goes to the terminal.
      {"demo-input", "demo-input", {}, false, End::Close, {}, false},
      {"demo-startup", "demo-startup", {}},
      {"demo-lap", "demo-lap", {}},
      // After the load, which takes a second or two, the race's display mode leaves it black.
      {"demo-raceload", "demo-raceload", {}, false, End::Close, {}, false},
      {"demo-raceworld", "demo-raceworld", {}},
      {"demo-race", "demo-race", {}},
      {"demo-pack", "demo-pack", {}},
      {"demo-effects", "demo-effects", {}},
      {"demo-ambience", "demo-ambience", {}},
      {"demo-ghost", "demo-ghost", {}},
      {"demo-menuscene", "demo-menuscene", {}},
      {"ddhost", "ddhost", {}},
      {"demo-d3dhost", "demo-d3dhost", {}},
      {"demo-tvpanel", "demo-tvpanel", {"--registry", "registry.txt"}},
      // A medium without its language folders: the launcher's message box.
      {"setuplaunch", "setuplaunch", {"--medium", "EMPTY"}},
  };
  return all;
}

// What a window manager or another program may do instead of asking; and the window surface
// asked of the environment, for which SDL gives the window a new X window after showing it (its
// picture, through the system's OpenGL on a machine without a graphics processor, may stay blank
// when the machine is loaded: not what is checked there).
const std::vector<Program>& otherEnds() {
  static const std::vector<Program> all = {
      {"skidora, its window destroyed", "skidora", {}, true, End::Destroy},
      {"skidora cut off from the server", "skidora", {"--mode", "1", "--track", "2"}, true, End::Disconnect},
      {"demo-tvpanel, its window destroyed", "demo-tvpanel", {"--registry", "registry.txt"}, false, End::Destroy},
      {"demo-tvpanel, accelerated surface", "demo-tvpanel", {"--registry", "registry.txt"}, false, End::Close,
       kAcceleratedSurface, false},
      {"demo-fonts, accelerated surface", "demo-fonts", {}, false, End::Close, kAcceleratedSurface, false},
  };
  return all;
}

constexpr uint64_t kFirstLook = 3000, kSecondLook = 8000;  // ms after the start
// Only what hangs meets these: a loaded machine may start a program, or end it under the
// sanitizers, a minute late.
constexpr uint64_t kStartLimit = 90000;
constexpr uint64_t kEndLimit = 60000;     // from the close to the exit
constexpr uint64_t kBetweenLooks = 5000;  // at least, when the first look came late
// The share of pixels off the commonest colour that makes a picture: the game's loading screen, one
// word on black, has 0.1%.
constexpr double kPicture = 0.0005;

// The environment of a program on display `display`: never the developer's display, the X11
// driver whatever the suite asks of SDL, no sound device, no option set from outside.
std::vector<std::string> environmentFor(const std::string& display, const std::string& folder,
                                        const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  auto named = [](const std::string& v) { return v.substr(0, v.find('=')); };
  for (char** e = environ; *e; ++e) {
    const std::string v = *e, name = named(v);
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "XAUTHORITY" || name == "LSAN_OPTIONS" ||
        name.rfind("SDL_", 0) == 0 || name.rfind("QX_", 0) == 0)
      continue;
    env.push_back(v);
  }
  env.push_back("DISPLAY=" + display);
  env.push_back("SDL_VIDEODRIVER=x11");
  env.push_back("SDL_AUDIODRIVER=dummy");
  env.push_back("LSAN_OPTIONS=suppressions=" + folder + "/.lsan");
  for (const std::string& v : extra) {
    std::erase_if(env, [&](const std::string& e) { return named(e) == named(v); });
    env.push_back(v);
  }
  return env;
}

double seconds(uint64_t ms) { return double(ms) / 1000; }

struct Session {
  const Program* program = nullptr;
  qxtest::TempDir folder;
  qxtest::Xvfb server;
  std::unique_ptr<qxtest::Child> child;
  uint64_t started = 0, appeared = 0, firstLook = 0, asked = 0, finished = 0, lastLook = 0, refused = 0;
  double variety = -1;  // of the most varied picture seen
  qxtest::Xvfb::Picture picture;
  enum class Step { Starting, Shown, Ending, Done } step = Step::Starting;
  std::string failure;

  void fail(const std::string& why) {
    failure = why;
    step = Step::Done;
  }
  std::string report() const {
    auto tail = [](std::string s) { return s.size() > 3000 ? "..." + s.substr(s.size() - 3000) : s; };
    return "--- stdout:\n" + tail(folder.read(".stdout")) + "--- stderr:\n" + tail(folder.read(".stderr"));
  }
  // Pictures until one shows something.
  void look(Window w, uint64_t now) {
    if (!appeared) appeared = now;
    if (variety >= kPicture || now - lastLook < 250) return;
    lastLook = now;
    qxtest::Xvfb::Picture p = server.grab(w);
    const double v = qxtest::Xvfb::variety(p);
    if (v > variety || picture.rgb.empty()) variety = std::max(variety, v), picture = std::move(p);
  }
  void start() {
    ASSERT_FALSE(folder.exists("skd_win.mvl")) << "the demo tree holds no settings";
    ::mkdir(folder.file("EMPTY").c_str(), 0755);
    // SDL's video drivers start the system's message bus library, which keeps a buffer for good.
    folder.write(".lsan", "leak:libdbus-1.so\n");
    child = std::make_unique<qxtest::Child>(program->label);
    child->inFolder(folder.path());
    child->outputTo(folder.file(".stdout"));
    child->errorsTo(folder.file(".stderr"));
    child->environment(environmentFor(server.name(), folder.path(), program->env));
    std::vector<std::string> args = {qxtest::binDir() + "/" + program->exe};
    args.insert(args.end(), program->args.begin(), program->args.end());
    started = qxtest::nowMs();
    ASSERT_TRUE(child->start(args)) << args[0];
  }

  // One look at the program; false once it is done.
  bool tick(uint64_t now) {
    if (step == Step::Done) return false;
    const uint64_t age = now - started;
    const int status = child->ended();
    if (status >= 0 && step != Step::Ending) {
      fail("ended by itself after " + std::to_string(seconds(age)) + " s with status " + std::to_string(status));
      return false;
    }
    switch (step) {
      case Step::Starting: {
        const Window w = server.topWindow();
        if (w) look(w, now);
        if (age < kFirstLook) return true;
        if (w) {
          firstLook = now;
          step = Step::Shown;
        } else if (age > kStartLimit) {
          fail("no window after " + std::to_string(kStartLimit / 1000) + " s");
        }
        return true;
      }
      case Step::Shown: {
        const Window w = server.topWindow();
        if (w) look(w, now);
        if (age < kSecondLook || now - firstLook < kBetweenLooks) return true;
        // Between demo-ghost's two runs, one window goes and the next comes.
        if (!w || (program->end == End::Close && !server.takesClose(w))) {
          if (!refused) refused = now;
          if (now - refused <= kBetweenLooks) return true;
          fail(!w ? "its window went away (" + std::to_string(seconds(age)) + " s after the start)"
                  : "its window does not take the window manager's close");
          return false;
        }
        if (program->picture && variety < kPicture) {
          fail("its window shows one colour (" + std::to_string(variety * 100) + "% of the pixels differ)");
          return false;
        }
        switch (program->end) {
          case End::Close: server.close(w); break;
          case End::Destroy: server.destroy(w); break;
          case End::Disconnect: server.killClient(w); break;
        }
        asked = now;
        step = Step::Ending;
        return true;
      }
      case Step::Ending:
        if (status >= 0) {
          step = Step::Done;
          finished = now;
          if (status != 0) failure = "ended with status " + std::to_string(status);
          else if (program->game && !folder.exists("skd_win.mvl")) failure = "ended without writing its settings";
          return false;
        }
        if (now - asked > kEndLimit) fail("still running " + std::to_string(kEndLimit / 1000) + " s after that");
        return true;
      case Step::Done: return false;
    }
    return false;
  }
};

// Runs every program at once, each on its own server, and checks each as the file's head says.
void runAll(const std::vector<Program>& programs, const char* pictures) {
  std::vector<std::unique_ptr<Session>> sessions;
  std::vector<qxtest::Xvfb*> servers;
  for (const Program& p : programs) {
    sessions.push_back(std::make_unique<Session>());
    sessions.back()->program = &p;
    servers.push_back(&sessions.back()->server);
  }
  // Display numbers well above those people and their window managers use.
  const std::string why = qxtest::Xvfb::startAll(servers, 90, "1024x768x24");
  if (!why.empty()) GTEST_SKIP() << "no X server for the windowed runs: " << why;
  if (::testing::Test::HasFailure()) return;
  for (auto& s : sessions) {
    qxtest::copyDemoTree(s->folder);
    if (::testing::Test::HasFatalFailure()) return;
  }
  for (auto& s : sessions) {
    s->start();
    if (::testing::Test::HasFatalFailure()) return;
  }
  for (bool running = true; running;) {
    running = false;
    for (auto& s : sessions) running = s->tick(qxtest::nowMs()) || running;
    ::poll(nullptr, 0, 100);
  }
  int n = 0;
  for (auto& s : sessions) {
    const std::string what = s->program->label + " (display " + s->server.name() + ")";
    std::printf("%-36s window from %5.1f s, %s at %5.1f s, ended %4.1f s later; %4.1f%% of a picture differ\n",
                s->program->label.c_str(), seconds(s->appeared ? s->appeared - s->started : 0),
                s->program->end == End::Close ? "closed" : "ended", seconds(s->asked ? s->asked - s->started : 0),
                seconds(s->finished ? s->finished - s->asked : 0), s->variety * 100);
    if (s->failure.empty()) {
      ++n;
      continue;
    }
    std::string saved;
    if (!s->picture.rgb.empty()) {
      saved = std::string(pictures) + "_" + std::to_string(&s - sessions.data()) + ".png";
      imageWriteRgb(saved.c_str(), s->picture.rgb.data(), s->picture.width, s->picture.height, s->picture.width);
      saved = "; its last picture: " + saved;
    }
    ADD_FAILURE() << what << ": " << s->failure << saved << "\n" << s->report();
  }
  std::printf("%d of %zu programs passed\n", n, sessions.size());
}

TEST(WindowedRun, EveryWindowStaysUntilClosedAndCloseEndsItsProgram) { runAll(everyWindow(), "windowed"); }

TEST(WindowedRun, ADestroyedWindowOrALostServerEndsItsProgramCleanly) { runAll(otherEnds(), "other_end"); }

// A failure box over the game's window waits for its OK; a SIGTERM (timeout, the system's
// shut-down) or SIGINT (Ctrl-C) meanwhile ends the program at once with the failure's status, and
// the box goes with it. Each case on a server of its own, all at once.
TEST(WindowedRun, ASignalEndsAProgramWhoseFailureBoxWaits) {
  struct Case {
    const char* label;
    const char* file;  // in the demo tree: cut to 10 bytes, or removed
    bool remove;
    int signal;
    int status;
    const char* said;  // the failure's line on standard error
  };
  const Case cases[] = {
      {"a damaged placement file, SIGTERM", "levels/CANADA/CANADA.PLC", false, SIGTERM, 1,
       "skidora: Error while trying to read LEVELS\\CANADA\\CANADA.PLC\n"},
      {"a damaged placement file, SIGINT", "levels/CANADA/CANADA.PLC", false, SIGINT, 1,
       "skidora: Error while trying to read LEVELS\\CANADA\\CANADA.PLC\n"},
      {"a missing font, SIGTERM", "FONTS/yellow.qft", true, SIGTERM, 255,
       "skidora: FONTS\\yellow.qft is missing or damaged\n"},
  };
  // The box is left to wait this long before the signal: it must not end by itself.
  constexpr uint64_t kBoxWaits = 2000;
  // From the signal to the exit: "at once" is milliseconds; this only bounds a loaded machine.
  constexpr uint64_t kSignalLimit = 20000;
  struct Run {
    const Case* c = nullptr;
    qxtest::TempDir folder;
    qxtest::Xvfb server;
    std::unique_ptr<qxtest::Child> child;
    uint64_t started = 0, boxed = 0, signalled = 0, ended = 0;
    int status = -1;
    bool done = false;
    std::string failure;
    void fail(const std::string& why) {
      failure = why;
      done = true;
    }
  };
  std::vector<std::unique_ptr<Run>> runs;
  std::vector<qxtest::Xvfb*> servers;
  for (const Case& c : cases) {
    runs.push_back(std::make_unique<Run>());
    runs.back()->c = &c;
    servers.push_back(&runs.back()->server);
  }
  const std::string why = qxtest::Xvfb::startAll(servers, 90, "1024x768x24");
  if (!why.empty()) GTEST_SKIP() << "no X server for the windowed runs: " << why;
  if (::testing::Test::HasFailure()) return;
  for (auto& r : runs) {
    qxtest::copyDemoTree(r->folder);
    if (::testing::Test::HasFatalFailure()) return;
    if (r->c->remove) ASSERT_EQ(std::remove(r->folder.file(r->c->file).c_str()), 0) << r->c->file;
    else ASSERT_EQ(::truncate(r->folder.file(r->c->file).c_str(), 10), 0) << r->c->file;
    r->folder.write(".lsan", "leak:libdbus-1.so\n");
    r->child = std::make_unique<qxtest::Child>(r->c->label);
    r->child->inFolder(r->folder.path());
    r->child->outputTo(r->folder.file(".stdout"));
    r->child->errorsTo(r->folder.file(".stderr"));
    r->child->environment(environmentFor(r->server.name(), r->folder.path(), {}));
    r->child->defaultSignals();
    r->started = qxtest::nowMs();
    ASSERT_TRUE(r->child->start({qxtest::binDir() + "/skidora", "--mode", "1", "--track", "0"}));
  }
  for (bool running = true; running;) {
    running = false;
    for (auto& r : runs) {
      if (r->done) continue;
      running = true;
      const uint64_t now = qxtest::nowMs();
      const int status = r->ended ? r->status : r->child->ended();
      if (!r->signalled) {
        if (status >= 0) {
          r->fail("ended by itself with status " + std::to_string(status) + (r->boxed ? ", its box up" : ""));
        } else if (!r->boxed) {
          // The failure said on the terminal, and a box over the game's window.
          if (r->folder.read(".stderr").find(r->c->said) != std::string::npos && r->server.viewableWindows() >= 2)
            r->boxed = now;
          else if (now - r->started > kStartLimit)
            r->fail("no failure box after " + std::to_string(kStartLimit / 1000) + " s");
        } else if (now - r->boxed >= kBoxWaits) {
          r->child->signal(r->c->signal);
          r->signalled = now;
        }
      } else if (!r->ended) {
        if (status >= 0) {
          r->ended = now;
          r->status = status;
        } else if (now - r->signalled > kSignalLimit) {
          r->fail("still running " + std::to_string(kSignalLimit / 1000) + " s after the signal");
        }
      } else if (r->server.viewableWindows() == 0) {
        r->done = true;
      } else if (now - r->ended > 5000) {
        r->fail("a window is still up 5 s after the program ended (the box outlived it)");
      }
    }
    ::poll(nullptr, 0, 50);
  }
  for (auto& r : runs) {
    std::printf("%-36s box from %5.1f s, signal at %5.1f s, ended %4llu ms later with status %d\n", r->c->label,
                seconds(r->boxed ? r->boxed - r->started : 0), seconds(r->signalled ? r->signalled - r->started : 0),
                static_cast<unsigned long long>(r->ended ? r->ended - r->signalled : 0), r->status);
    EXPECT_EQ(r->failure, "") << r->c->label << " (display " << r->server.name() << ")\n--- stderr:\n"
                              << r->folder.read(".stderr");
    if (r->failure.empty()) {
      EXPECT_EQ(r->status, r->c->status) << r->c->label << "\n" << r->folder.read(".stderr");
    }
  }
}

#else

TEST(WindowedRun, EveryWindowStaysUntilClosedAndCloseEndsItsProgram) {
  GTEST_SKIP() << "built without the X11 client library: no windowed runs";
}

#endif

}  // namespace
