// Child processes for tests across processes: standard input and output on pipes, lines
// awaited with a deadline, killed at the end if still running.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace qxtest {

inline uint64_t nowMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// One child process with its standard input and output on pipes; killed if still running at the end.
class Child {
 public:
  explicit Child(std::string name) : name_(std::move(name)) {}
  ~Child() {
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Before start: the child's working folder, and a file for its standard error (else shared).
  void inFolder(std::string dir) { dir_ = std::move(dir); }
  void errorsTo(std::string path) { errPath_ = std::move(path); }
  // Before start: a file for its standard output instead of the pipe `expect` reads, and its whole
  // environment ("NAME=value" each; else the test's).
  void outputTo(std::string path) { outPath_ = std::move(path); }
  void environment(std::vector<std::string> env) {
    env_ = std::move(env);
    ownEnv_ = true;
  }
  // Before start: SIGINT and SIGTERM as a terminal's foreground program has them (a test run in
  // the background would pass SIGINT on ignored).
  void defaultSignals() { defaultSignals_ = true; }
  bool start(const std::vector<std::string>& args) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!dir_.empty()) posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    if (outPath_.empty())
      posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
    else {
      posix_spawn_file_actions_addopen(&fa, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      posix_spawn_file_actions_addclose(&fa, fromChild[1]);
    }
    if (!errPath_.empty()) posix_spawn_file_actions_addopen(&fa, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addclose(&fa, toChild[1]);
    posix_spawn_file_actions_addclose(&fa, fromChild[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env_) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (defaultSignals_) {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGINT);
      sigaddset(&set, SIGTERM);
      posix_spawnattr_setsigdefault(&attr, &set);
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    }
    int rc = posix_spawn(&pid_, argv[0], &fa, &attr, argv.data(), ownEnv_ ? envp.data() : environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }
  void say(const std::string& line) { write(line + "\n"); }
  // Bytes as they are, a newline only where they have one.
  void write(const std::string& bytes) {
    ASSERT_EQ(::write(in_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Ends its standard input, as the end of a piped file does.
  void closeInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  // Reads output until a line contains `needle`; that line, or "" after the time limit.
  std::string expect(const std::string& needle, int ms = 5000) {
    uint64_t end = nowMs() + static_cast<uint64_t>(ms);
    for (;;) {
      size_t nl;
      while ((nl = pending_.find('\n')) != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        transcript_ += line + "\n";
        if (line.find(needle) != std::string::npos) return line;
      }
      uint64_t now = nowMs();
      if (now >= end) break;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(end - now)) <= 0) continue;
      char buf[512];
      ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) break;
      pending_.append(buf, static_cast<size_t>(n));
    }
    ADD_FAILURE() << name_ << " never printed \"" << needle << "\"; it printed:\n" << transcript_ << pending_;
    return "";
  }
  // Ends the child at once (SIGKILL), as a crash or a pulled plug would.
  void killNow() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool running() const { return pid_ > 0; }
  // The lines `expect` has read so far.
  const std::string& transcript() const { return transcript_; }
  void signal(int sig) {
    if (pid_ > 0) ::kill(pid_, sig);
  }
  // The exit status, or -1 when it is still running after the time limit.
  int finish(int ms = 5000) {
    uint64_t end = nowMs() + static_cast<uint64_t>(ms);
    for (;;) {
      if (const int status = ended(); status >= 0) return status;
      if (nowMs() >= end) return -1;
      ::poll(nullptr, 0, 10);
    }
  }
  // The exit status once it has ended (128 for a signal), else -1 at once.
  int ended() {
    if (pid_ <= 0) return exitStatus_;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return -1;
    pid_ = -1;
    return exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }

 private:
  std::string name_, dir_, errPath_, outPath_;
  std::vector<std::string> env_;
  bool ownEnv_ = false;
  bool defaultSignals_ = false;
  int exitStatus_ = -1;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string pending_, transcript_;
};

}  // namespace qxtest
