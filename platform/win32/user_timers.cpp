// Timers: WM_TIMER posted when due on the shared clock, or the procedure called at dispatch.
#include <algorithm>
#include <cstdint>

#include "platform/win32/user_internal.h"

using namespace win32user;
using win32core::findAlive;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  if (hwnd && !findAlive(hwnd)) return 0;
  // Without a window the caller's id is ignored and a fresh one handed out, which the caller must
  // keep for KillTimer.
  if (!hwnd) id = ++us().nextTimerId;
  // At least 10 ms: a request for 0 or 3 is due 10000 microseconds from now.
  elapseMs = std::clamp<UINT>(elapseMs, 10, 0x7FFFFFFF);
  auto& ts = us().timers;
  for (Timer& t : ts)
    if (t.hwnd == hwnd && t.id == id) {
      // A message already queued belongs to the old setting and must not fire for the new one.
      if (t.posted) win32core::removeQueued(hwnd, WM_TIMER, id);
      t = Timer{hwnd, id, elapseMs, proc, win32core::nowQuiet() + elapseMs * 1000ull, false};
      // Id 0 is allowed with a window, but a return of 0 means failure, so 1 is returned instead.
      // The timer itself keeps id 0.
      return id ? id : 1;
    }
  ts.push_back(Timer{hwnd, id, elapseMs, proc, win32core::nowQuiet() + elapseMs * 1000ull, false});
  return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& ts = us().timers;
  for (auto it = ts.begin(); it != ts.end(); ++it)
    if (it->hwnd == hwnd && it->id == id) {
      ts.erase(it);
      win32core::removeQueued(hwnd, WM_TIMER, id);
      return TRUE;
    }
  return FALSE;
}

int win32TimersActive() { return static_cast<int>(us().timers.size()); }

namespace win32core {

void userPump(uint64_t nowUs) {
  for (Timer& t : us().timers) {
    // A timer has at most one message queued, so a late pump posts one and no backlog.
    if (t.posted || t.dueUs > nowUs) continue;
    t.posted = true;
    PostMessageA(t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc));
  }
}

uint64_t userNextTimerUs() {
  // UINT64_MAX tells GetMessageA that no timer is waiting to come due.
  uint64_t next = UINT64_MAX;
  for (const Timer& t : us().timers)
    if (!t.posted) next = std::min(next, t.dueUs);
  return next;
}

bool userDispatchTimer(const MSG& m) {
  for (Timer& t : us().timers) {
    if (t.hwnd != m.hwnd || t.id != m.wParam || !t.posted) continue;
    t.posted = false;
    // The next period counts from the dispatch: a 100 ms timer handled at 130 ms is due again at
    // 230.
    t.dueUs = nowQuiet() + static_cast<uint64_t>(t.elapseMs) * 1000;
    // All use of t ends before the call, because the procedure may set or kill timers and so move
    // the list's elements.
    TIMERPROC proc = t.proc;
    if (!proc) return false;
    proc(m.hwnd, WM_TIMER, m.wParam, m.time);
    return true;
  }
  return true;  // killed meanwhile: nothing to do
}

}  // namespace win32core
