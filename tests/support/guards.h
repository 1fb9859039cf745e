// What a test changes for its own run, given back however the test ends: a failed ASSERT returns
// from the test body at once, so a restore written at its end is skipped and the tests after it
// start from the wrong state. Each guard here puts back in its destructor what it changed.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace qxtest {

// A variable set for the guard's life: `Restore keep(x)` keeps x to put back, `Restore keep(x, v)`
// also sets it to v.
template <class T>
class Restore {
 public:
  explicit Restore(T& var) : var_(var), saved_(var) {}
  template <class V>
  Restore(T& var, V&& value) : Restore(var) {
    var_ = std::forward<V>(value);
  }
  ~Restore() { var_ = saved_; }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& var_;
  T saved_;
};

// A call for the end of the scope: the reset of a stand-in or module whose state cannot be copied
// (`OnExit reset([] { win32Configure(Win32Config{}); })`).
template <class F>
class OnExit {
 public:
  explicit OnExit(F f) : f_(std::move(f)) {}
  ~OnExit() { f_(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

 private:
  F f_;
};

// The working folder changed for the guard's life.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingFolder() {
    std::error_code ec;
    std::filesystem::current_path(saved_, ec);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::filesystem::path saved_;
};

// An environment variable set, or unset with a null value, for the guard's life.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~EnvVar() {
    if (saved_) ::setenv(name_.c_str(), saved_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Standard output or standard error captured from here until text() (once) or the guard's end.
// GoogleTest allows one capture of each stream at a time and ends the program at a second one, so a
// capture left running by a failed test would take every later capture's test down with it.
class Captured {
 public:
  enum Stream { Stdout, Stderr };
  explicit Captured(Stream stream) : stream_(stream) {
    if (stream_ == Stdout) testing::internal::CaptureStdout();
    else testing::internal::CaptureStderr();
  }
  ~Captured() { text(); }
  Captured(const Captured&) = delete;
  Captured& operator=(const Captured&) = delete;
  // What was written since the capture began; the capture ends here (a later call gives "").
  std::string text() {
    if (done_) return "";
    done_ = true;
    return stream_ == Stdout ? testing::internal::GetCapturedStdout() : testing::internal::GetCapturedStderr();
  }

 private:
  Stream stream_;
  bool done_ = false;
};

}  // namespace qxtest
