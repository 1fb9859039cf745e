// Message boxes: headless "caption: text" on standard output; an SDL message box in a window.
// A failure box: shown in a window only (headless the program's terminal has said it).
#include <cstdio>
#include <string>

#include "platform/win32/user_internal.h"

using namespace win32user;

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
  std::string t = text ? text : "", c = caption ? caption : "Error";
  int answer = us().boxAnswer;
  if (!answer) answer = (type & 0xF) == MB_YESNO ? IDYES : IDOK;
  const Win32Config& cfg = win32Config();
  bool shownBySdl = cfg.backend == Win32Backend::Sdl && win32sdl::messageBox(c.c_str(), t.c_str(), nullptr, false);
  if (shownBySdl) answer = (type & 0xF) == MB_YESNO ? IDYES : IDOK;
  if (!shownBySdl) {
    std::printf("%s: %s\n", c.c_str(), t.c_str());
    std::fflush(stdout);
  }
  if (us().boxes.size() < 4096) us().boxes.push_back({owner, t, c, type, answer});
  return answer;
}

bool win32FailureBox(HWND owner, const char* text, const char* caption) {
  const std::string t = text ? text : "", c = caption ? caption : "Error";
  // A program told to end must not wait for a box no one may answer.
  const bool shown = win32Config().backend == Win32Backend::Sdl && win32signals::untilSignalled([&] {
    return win32sdl::messageBox(c.c_str(), t.c_str(), win32core::findAlive(owner), true);
  });
  if (us().boxes.size() < 4096) us().boxes.push_back({owner, t, c, MB_OK | MB_ICONERROR, IDOK});
  return shown;
}

const std::vector<MessageBoxRecord>& win32MessageBoxLog() { return us().boxes; }
void win32SetMessageBoxAnswer(int answer) { us().boxAnswer = answer; }
