// A message box that a request to end the program takes down. SDL shows its box from a process it
// forks (or a dialog program it starts) and waits for that process, retrying the wait whenever a
// signal interrupts it: no handler can end that wait. So while the box waits, SIGTERM and SIGINT
// wake a watcher thread that ends the box's process; the wait then returns, and the signal is
// raised again for the handler the program had.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/win32/win32_internal.h"

namespace {

constexpr int kSignals[2] = {SIGTERM, SIGINT};
volatile sig_atomic_t g_caught = 0;  // the first of them while the box waits, else 0
int g_wake = -1;  // the watcher's pipe, written by the handler
pid_t g_owner = 0;  // the program's process
std::atomic<bool> g_watching{false};

void onSignal(int sig) {
  // The box's own process, which SDL forks with the handlers, ends with the program.
  if (::getpid() != g_owner) ::_exit(128 + sig);
  const int saved = errno;
  if (g_caught == 0) g_caught = sig;
  const char byte = 1;
  if (::write(g_wake, &byte, 1) < 0) {
    // A full pipe has woken the watcher already.
  }
  errno = saved;
}

std::string childrenFile(pid_t tid) { return "/proc/self/task/" + std::to_string(tid) + "/children"; }

// Every child of the process (a kernel that does not list a thread's children).
std::set<pid_t> childrenOfProcess() {
  std::set<pid_t> out;
  std::error_code ec;
  const std::string self = std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold blanks and brackets.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && std::to_string(ppid) == self)
      out.insert(pid_t(std::atol(line.c_str())));
  }
  return out;
}

// The box's processes: those the showing thread started, or, without the kernel's list, the
// process's children that were not there before the box.
std::vector<pid_t> boxProcesses(pid_t tid, bool listed, const std::set<pid_t>& before) {
  std::vector<pid_t> out;
  if (listed) {
    std::ifstream in(childrenFile(tid));
    for (long pid; in >> pid;) out.push_back(pid_t(pid));
    return out;
  }
  for (pid_t pid : childrenOfProcess())
    if (!before.count(pid)) out.push_back(pid);
  return out;
}

void watch(int wakeRead, pid_t tid, bool listed, const std::set<pid_t>* before, const std::atomic<bool>* done) {
  for (;;) {
    // Once a signal came, the box is ended until its call returns: it may not have started yet.
    pollfd p{wakeRead, POLLIN, 0};
    ::poll(&p, 1, g_caught ? 20 : -1);
    char buf[64];
    while (::read(wakeRead, buf, sizeof buf) > 0) {
    }
    if (done->load()) return;
    if (g_caught)
      for (pid_t pid : boxProcesses(tid, listed, *before)) ::kill(pid, SIGKILL);
  }
}

}  // namespace

namespace win32signals {

bool untilSignalled(const std::function<bool()>& show) {
  // One box at a time is watched; boxes are modal.
  if (g_watching.exchange(true)) return show();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_watching = false;
    return show();
  }
  g_wake = fds[1];
  g_owner = ::getpid();
  g_caught = 0;
  const pid_t tid = pid_t(::syscall(SYS_gettid));
  const bool listed = ::access(childrenFile(tid).c_str(), R_OK) == 0;
  const std::set<pid_t> before = listed ? std::set<pid_t>{} : childrenOfProcess();

  struct sigaction previous[2] = {};
  bool installed[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    if (::sigaction(kSignals[i], nullptr, &previous[i]) != 0) continue;
    // A signal the program ignores (a job started in the background) stays ignored.
    if (!(previous[i].sa_flags & SA_SIGINFO) && previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction ours = {};
    ours.sa_handler = onSignal;
    sigemptyset(&ours.sa_mask);
    for (int s : kSignals) sigaddset(&ours.sa_mask, s);
    ours.sa_flags = SA_RESTART;
    installed[i] = ::sigaction(kSignals[i], &ours, nullptr) == 0;
  }

  std::atomic<bool> done{false};
  std::thread watcher;
  {
    // The watcher takes no signal: they reach the threads that wait.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
      watcher = std::thread(watch, fds[0], tid, listed, &before, &done);
    } catch (const std::system_error&) {
      // No thread to be had: the box waits for its answer as a plain one does.
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  const bool shown = show();
  done = true;
  const char byte = 1;
  if (::write(fds[1], &byte, 1) < 0) {
    // A full pipe wakes the watcher all the same.
  }
  if (watcher.joinable()) watcher.join();
  for (int i = 0; i < 2; ++i)
    if (installed[i]) ::sigaction(kSignals[i], &previous[i], nullptr);
  g_wake = -1;
  ::close(fds[0]);
  ::close(fds[1]);
  const int caught = g_caught;
  g_caught = 0;
  g_watching = false;
  if (caught) ::raise(caught);
  return shown || caught != 0;
}

}  // namespace win32signals
