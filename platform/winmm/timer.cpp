// The periodic multimedia timer: each timer runs its callback on a thread of its own.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/winmm/winmm.h"

namespace {

struct Timer {
  std::thread thread;
  std::mutex m;
  std::condition_variable cv;
  // Guarded by `m`; `cv` wakes the thread when it is set.
  bool stop = false;
};

std::mutex tableLock;
std::map<UINT, std::unique_ptr<Timer>> timers;
UINT nextId = 1;

}  // namespace

UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                  UINT flags) {
  (void)resolution;
  if (!callback || delay == 0 || delay > 1000000) return 0;
  std::lock_guard<std::mutex> g(tableLock);
  const UINT id = nextId++;
  auto t = std::make_unique<Timer>();
  // The thread may hold this pointer because `timeKillEvent` joins it before the Timer is
  // destroyed.
  Timer* raw = t.get();
  const bool periodic = flags & TIME_PERIODIC;
  raw->thread = std::thread([raw, id, delay, callback, user, periodic] {
    auto due = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lk(raw->m);
    do {
      // Due times add up from the start, so the callback's own duration causes no drift: with a
      // delay of 10 they are 10, 20, 30.
      due += std::chrono::milliseconds(delay);
      if (raw->cv.wait_until(lk, due, [raw] { return raw->stop; })) return;
      // Unlocked during the callback so that `timeKillEvent` can set `stop` meanwhile.
      lk.unlock();
      callback(id, 0, user, 0, 0);
      lk.lock();
    } while (periodic && !raw->stop);
  });
  timers[id] = std::move(t);
  return id;
}

MMRESULT timeKillEvent(UINT id) {
  std::unique_ptr<Timer> t;
  {
    std::lock_guard<std::mutex> g(tableLock);
    auto it = timers.find(id);
    if (it == timers.end()) return MMSYSERR_INVALPARAM;
    // Taken out of the table first, so `tableLock` is free during the join and a running callback
    // can still start timers.
    t = std::move(it->second);
    timers.erase(it);
  }
  {
    std::lock_guard<std::mutex> lk(t->m);
    t->stop = true;
  }
  t->cv.notify_all();
  if (t->thread.joinable()) t->thread.join();
  return MMSYSERR_NOERROR;
}
