// The board's drawing threads. With more than one, drawing calls queue their commands; at the
// next point where someone looks at or changes what they read (a swap, a frame-buffer lock, a
// texture download...) the frame is drawn in horizontal bands, each band by one thread, running
// the whole queue in submission order over its rows. Every pixel is thus written by one thread in
// the order of the calls, and the pictures are the same for any number of threads.
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/glide/glide_local.h"
#include "platform/glide/raster.h"

namespace glide {
namespace {

constexpr int kBandRows = 16;
constexpr int kBands = kHeight / kBandRows;
constexpr int kMaxThreads = kBands;

// Below this many pixels (by the commands' bounding boxes) a queue is drawn on the calling
// thread: waking the others would cost more than they save.
constexpr uint64_t kPixelsWorthThreads = 32768;

struct Queue {
  std::vector<Command> commands;
  std::vector<uint32_t> bands[kBands];  // each band's commands, in order
  uint64_t pixels = 0;                  // the queued commands' bounding boxes
  uint64_t batch = 1;
  int threads = 1;
};

Queue& queue() {
  static Queue* q = new Queue();  // never destroyed: exit handlers may still draw
  return *q;
}

void drawBand(int b) {
  const Queue& q = queue();
  const int y0 = b * kBandRows, y1 = y0 + kBandRows;
  for (uint32_t i : q.bands[b]) runCommand(q.commands[i], y0, y1);
}

// Worker threads, made when first needed and kept; each generation of work is one queue drawn.
struct Pool {
  std::mutex m;
  std::condition_variable wake, idle;
  // Never destroyed: a forked child drops the parent's list without joining threads it does not have.
  std::vector<std::thread>* workers = new std::vector<std::thread>();
  std::vector<std::vector<std::thread>*> dropped;  // the lists of forked-away parents
  uint64_t generation = 0;
  int active = 0;   // workers taking part in the current generation
  int running = 0;  // of those, the ones still drawing
  bool stopping = false;
  std::atomic<int> nextBand{0};

  void drawBands() {
    for (int b; (b = nextBand.fetch_add(1, std::memory_order_relaxed)) < kBands;) drawBand(b);
  }

  void work(int index) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      wake.wait(lock, [&] { return stopping || generation != seen; });
      if (stopping) return;
      seen = generation;
      if (index >= active) continue;
      lock.unlock();
      drawBands();
      lock.lock();
      if (--running == 0) idle.notify_one();
    }
  }

  // Draws every band with `helpers` workers beside the calling thread.
  void run(int helpers) {
    {
      std::lock_guard<std::mutex> lock(m);
      if (stopping) helpers = 0;
      while (static_cast<int>(workers->size()) < helpers) {
        const int index = static_cast<int>(workers->size());
        workers->emplace_back([this, index] { work(index); });
      }
      ++generation;
      active = running = helpers;
      nextBand.store(0, std::memory_order_relaxed);
    }
    if (helpers > 0) wake.notify_all();
    drawBands();
    std::unique_lock<std::mutex> lock(m);
    idle.wait(lock, [&] { return running == 0; });
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(m);
      stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : *workers) t.join();
    workers->clear();
  }

  // The child of a fork has only the thread that forked: it starts with no workers (the parent's
  // go on in the parent) and a lock no worker holds, which the parent's prepare step made sure of.
  void forgetWorkersAfterFork() {
    dropped.push_back(workers);  // kept where the leak check sees it: it is not this process's to free
    workers = new std::vector<std::thread>();
    new (&wake) std::condition_variable();  // the parent's sleeping workers are no waiters here
    new (&idle) std::condition_variable();
    generation = 0;
    active = running = 0;
    stopping = false;
  }
};

Pool& pool() {
  static Pool* p = [] {
    Pool* made = new Pool();  // never destroyed; its threads end at exit, later draws run here
    std::atexit([] { pool().stop(); });
    pthread_atfork([] { pool().m.lock(); }, [] { pool().m.unlock(); },
                   [] {
                     pool().m.unlock();
                     pool().forgetWorkersAfterFork();
                   });
    return made;
  }();
  return *p;
}

int availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// A window shows a picture a frame, which one thread draws in a few milliseconds: more would
// cost more processor time than they save (each band sets up its triangles again, and waking
// the threads is dear), and the frames would come no sooner.
constexpr int kWindowThreads = 1;
bool g_windowShown = false;

int defaultThreads() {
  if (const char* v = std::getenv("QX_GLIDE_THREADS"); v && *v) {
    // Refused as a bad option is (status 2): a count silently ignored would hide that a run
    // did not draw with the threads it was asked for.
    char* end = nullptr;
    long n = std::isdigit(static_cast<unsigned char>(v[0])) && v[0] != '0' ? std::strtol(v, &end, 10) : 0;
    if (end == nullptr || *end != 0 || n < 1 || n > kMaxThreads) {
      std::fprintf(stderr, "QX_GLIDE_THREADS takes a whole number from 1 to %d, not '%s'\n", kMaxThreads, v);
      std::exit(2);
    }
    return static_cast<int>(n);
  }
  if (g_windowShown) return kWindowThreads;
  return std::min(availableCores(), kMaxThreads);
}

// Drawing goes to the queue unless a frame-buffer lock is held: then the program may read or
// write pixels between any two calls, which must find the ones before drawn.
bool queueing() {
  const State& s = st();
  return queue().threads > 1 && s.readLocks == 0 && s.writeLocks == 0;
}

}  // namespace

void submit(const Command& c, int yFirst, int yLast, int width) {
  if (!queueing()) {
    runCommand(c, yFirst, yLast + 1);
    return;
  }
  Queue& q = queue();
  q.pixels += static_cast<uint64_t>(yLast - yFirst + 1) * static_cast<uint64_t>(width);
  const uint32_t index = static_cast<uint32_t>(q.commands.size());
  q.commands.push_back(c);
  for (int b = yFirst / kBandRows, end = yLast / kBandRows; b <= end; ++b) q.bands[b].push_back(index);
}

void finish() {
  Queue& q = queue();
  if (q.commands.empty()) return;
  pool().run(q.pixels < kPixelsWorthThreads ? 0 : q.threads - 1);
  q.commands.clear();  // the buffers keep their capacity: no allocation in the frames after
  for (auto& b : q.bands) b.clear();
  q.pixels = 0;
  ++q.batch;
}

bool queuePending() { return !queue().commands.empty(); }
uint64_t queueBatch() { return queue().batch; }
int threadCount() { return queue().threads; }

void setThreadCount(int n) {
  finish();
  queue().threads = n > 0 ? std::min(n, kMaxThreads) : defaultThreads();
}

void setWindowShown(bool shown, int n) {
  g_windowShown = shown;
  setThreadCount(n);
}

}  // namespace glide
