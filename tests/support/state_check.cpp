// The check of tests/support/state_check.h: a listener that takes the state as each test starts
// (before its fixture is made) and compares it once the test and its fixture are gone.
#include "tests/support/state_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

extern char** environ;

namespace qxtest {
namespace {

std::vector<WatchedState>& watched() {
  static std::vector<WatchedState> all;
  return all;
}

std::map<std::string, std::string> environment() {
  std::map<std::string, std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq) env[std::string(*e, size_t(eq - *e))] = eq + 1;
  }
  return env;
}

std::string workingFolder() {
  std::vector<char> buf(4096);
  return ::getcwd(buf.data(), buf.size()) ? std::string(buf.data()) : std::string();
}

// Which file a descriptor is: a capture puts a temporary file in the stream's place.
std::pair<dev_t, ino_t> fileOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {0, 0};
  return {st.st_dev, st.st_ino};
}

struct Snapshot {
  std::map<std::string, std::string> env;
  std::string cwd;
  std::pair<dev_t, ino_t> out, err;
  std::vector<std::string> states;
};

Snapshot take() {
  Snapshot s;
  s.env = environment();
  s.cwd = workingFolder();
  s.out = fileOf(1);
  s.err = fileOf(2);
  for (const WatchedState& w : watched()) s.states.push_back(w.read());
  return s;
}

std::string quoted(const std::string* v) { return v ? "\"" + *v + "\"" : std::string("unset"); }

class StateCheck : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { before_ = take(); }
  // Runs before the result printer's end of the test (the end events go to the listeners in
  // reverse order), so a change shows as this test's failure.
  void OnTestEnd(const testing::TestInfo& test) override {
    const char* file = test.file();
    const int line = test.line();
    // A capture first: GoogleTest's own output must reach the terminal again.
    if (fileOf(1) != before_.out) {
      testing::internal::GetCapturedStdout();
      ADD_FAILURE_AT(file, line) << "the test left standard output captured";
    }
    if (fileOf(2) != before_.err) {
      testing::internal::GetCapturedStderr();
      ADD_FAILURE_AT(file, line) << "the test left standard error captured";
    }
    const auto env = environment();
    std::map<std::string, std::string> names = before_.env;
    names.insert(env.begin(), env.end());
    for (const auto& [name, unused] : names) {
      const auto b = before_.env.find(name);
      const auto a = env.find(name);
      const std::string* was = b == before_.env.end() ? nullptr : &b->second;
      const std::string* is = a == env.end() ? nullptr : &a->second;
      if ((was == nullptr) != (is == nullptr) || (was && *was != *is)) {
        ADD_FAILURE_AT(file, line) << "the test left the environment variable " << name << " changed: " << quoted(was)
                                   << " before, " << quoted(is) << " after";
        if (was) ::setenv(name.c_str(), was->c_str(), 1);
        else ::unsetenv(name.c_str());
      }
    }
    const std::string cwd = workingFolder();
    if (cwd != before_.cwd) {
      ADD_FAILURE_AT(file, line) << "the test left the working folder changed: " << before_.cwd << " before, " << cwd
                                 << " after";
      if (::chdir(before_.cwd.c_str()) != 0) ADD_FAILURE_AT(file, line) << "cannot go back to " << before_.cwd;
    }
    const std::vector<WatchedState>& all = watched();
    for (size_t i = 0; i < all.size() && i < before_.states.size(); ++i) {
      const std::string now = all[i].read();
      if (now == before_.states[i]) continue;
      if (all[i].show)
        ADD_FAILURE_AT(file, line) << "the test left " << all[i].name << " changed: " << all[i].show(before_.states[i])
                                   << " before, " << all[i].show(now) << " after";
      else ADD_FAILURE_AT(file, line) << "the test left " << all[i].name << " changed";
      all[i].put(before_.states[i]);
    }
  }

 private:
  Snapshot before_;
};

// Made before main: GoogleTest's own main runs the tests with every listener appended by then.
const bool installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new StateCheck);
  return true;
}();

}  // namespace

void watchState(WatchedState state) { watched().push_back(std::move(state)); }

void watchBytes(const char* name, void* object, size_t size) {
  watchState({name, [object, size] { return std::string(static_cast<const char*>(object), size); },
              [object, size](const std::string& bytes) { std::memcpy(object, bytes.data(), size); }});
}

}  // namespace qxtest
