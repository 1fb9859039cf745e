/*
 * Wraps SDL's audio start and open calls around one process-wide failure flag, which both check
 * before reaching SDL and set when SDL fails. Each SDL call runs in a scope that redirects
 * descriptor 2, and the notice is printed after that scope ends, so it stays visible. Without
 * QX_HAVE_SDL2 the calls are stubs that report failure but leave the flag clear.
 */
#include "platform/win32/audio.h"

#include <cstdio>

#include "platform/win32/win32_internal.h"

#ifdef QX_HAVE_SDL2
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
bool g_failed = false;

#ifdef QX_HAVE_SDL2
void failOnce() {
  if (g_failed) return;
  g_failed = true;
  std::fprintf(stderr, "no audio device: running silent\n");
  std::fflush(stderr);
}

// Standard error goes to /dev/null for the scope: the sound libraries SDL loads print their own
// errors there (one card missing is a screenful of them).
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Redirects only when the old descriptor was saved, since the destructor could not restore it
    // otherwise.
    if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    // Text buffered during the scope must go out before the descriptor is switched back, or it
    // would reach the terminal.
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, 2);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};
#endif
}  // namespace

namespace win32core {
void audioConfigure() { g_failed = false; }
}  // namespace win32core

bool win32AudioFailed() { return g_failed; }

#ifdef QX_HAVE_SDL2
bool win32AudioInit() {
  if (g_failed) return false;
  bool ok;
  {
    QuietStderr quiet;
    ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
  if (!ok) failOnce();
  return ok;
}

void win32AudioQuit() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

uint32_t win32AudioOpen(const SDL_AudioSpec* want, SDL_AudioSpec* have) {
  if (g_failed || !want) return 0;
  SDL_AudioDeviceID id;
  {
    QuietStderr quiet;
    id = SDL_OpenAudioDevice(nullptr, 0, want, have, 0);
  }
  if (id == 0) failOnce();
  return id;
}
#else
bool win32AudioInit() { return false; }
void win32AudioQuit() {}
uint32_t win32AudioOpen(const SDL_AudioSpec*, SDL_AudioSpec*) { return 0; }
#endif
