// Every test program checks, around each of its tests, that the test gave back what it changed
// (tests/support/guards.h): the environment, the working folder, the standard streams (a capture
// left running), and the globals that the libraries it links register here
// (tests/support/state_watch_*.cpp). A change is a failure of that test, naming what it left
// changed; the state is then put back, so that the tests after it start as they should and one
// fault stays one failure.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace qxtest {

struct WatchedState {
  std::string name;
  std::function<std::string()> read;  // the state, compared as a whole
  std::function<void(const std::string&)> put;  // puts back what read gave
  std::function<std::string(const std::string&)> show = nullptr;  // what read gave, for the message
};
void watchState(WatchedState state);
// An object whose bytes are its whole state (a table of hooks, a flag, a pointer).
void watchBytes(const char* name, void* object, size_t size);

}  // namespace qxtest
