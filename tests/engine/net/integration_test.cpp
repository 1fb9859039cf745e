// A host and two clients as separate processes (the demo tool, scripted) on 127.0.0.1.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

uint64_t nowMs() {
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
  bool start(const std::vector<std::string>& args) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&fa, toChild[1]);
    posix_spawn_file_actions_addclose(&fa, fromChild[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }
  void say(const std::string& line) {
    std::string l = line + "\n";
    ASSERT_EQ(::write(in_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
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
  // The exit status, or -1 when it is still running after the time limit.
  int finish(int ms = 5000) {
    uint64_t end = nowMs() + static_cast<uint64_t>(ms);
    while (nowMs() < end) {
      int status = 0;
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      }
      ::poll(nullptr, 0, 10);
    }
    return -1;
  }

 private:
  std::string name_;
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string pending_, transcript_;
};

TEST(NetIntegration, HostAndTwoClients) {
  // The tools are built next to the tests.
  const char* bin = std::getenv("QX_BIN_DIR");
  std::string dir = (bin && *bin) ? bin : QX_BIN_DIR_BUILT;
  std::string demo = dir + "/demo-net";
  ASSERT_EQ(::access(demo.c_str(), X_OK), 0) << demo;

  Child host("host");
  ASSERT_TRUE(host.start({demo, "--net-dialog", "host:Integration", "--net-port", "0"}));
  std::string line = host.expect("hosting on port ");
  ASSERT_FALSE(line.empty());
  std::string port = line.substr(line.rfind(' ') + 1);
  ASSERT_NE(std::atoi(port.c_str()), 0);
  std::vector<std::string> joinArgs = {demo, "--net-dialog", "join:1", "--net-hosts", "127.0.0.1:" + port};

  Child a("client a");
  ASSERT_TRUE(a.start(joinArgs));
  a.expect("joined");
  a.expect("player 0 joined");  // the host
  host.expect("player 0 joined");

  Child b("client b");
  ASSERT_TRUE(b.start(joinArgs));
  b.expect("joined");
  b.expect("player 1 joined");  // the host and client a
  host.expect("player 1 joined");
  a.expect("player 1 joined");

  // Host to everyone, and a client to everyone through the host.
  host.say("hello from host");
  a.expect("player 0: hello from host");
  b.expect("player 0: hello from host");
  a.say("hi from a");
  host.expect("player 0: hi from a");
  b.expect(": hi from a");
  a.say("\x1b[2Jcleared?");
  EXPECT_EQ(host.expect("[2Jcleared"), "player 0: ?[2Jcleared?") << "no control codes from a peer";

  // A client leaves: its entry is no longer present anywhere.
  b.say("/quit");
  b.expect("left");
  EXPECT_EQ(b.finish(), 0);
  host.expect("player 1 left");
  a.expect("left");
  host.say("/players");
  EXPECT_EQ(host.expect("players:"), "players: 0");

  // The host leaves: the session is lost on the remaining client, which stops by itself.
  host.say("/quit");
  EXPECT_EQ(host.finish(), 0);
  a.expect("session lost");
  EXPECT_EQ(a.finish(), 0);
}

}  // namespace
