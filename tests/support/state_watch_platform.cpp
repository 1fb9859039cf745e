// The platform's settings a test may change, watched around each test (tests/support/state_check.h).
#include "platform/host/files.h"
#include "tests/support/state_check.h"

namespace {

// "A=folder" lines, one a drive that has a folder.
std::string drives() {
  std::string all;
  for (char d = 'A'; d <= 'Z'; ++d)
    if (!fsDrive(d).empty()) all += std::string(1, d) + "=" + fsDrive(d) + "\n";
  return all;
}

void putDrives(const std::string& lines) {
  fsClearDrives();
  for (size_t at = 0; at < lines.size();) {
    const size_t end = lines.find('\n', at);
    fsSetDrive(lines[at], lines.substr(at + 2, end - at - 2));
    at = end + 1;
  }
}

const bool watching = [] {
  qxtest::watchState({"the data root (fsSetRoot)", [] { return fsRoot(); },
                      [](const std::string& root) { fsSetRoot(root); },
                      [](const std::string& root) { return "\"" + root + "\""; }});
  qxtest::watchState({"the drives (fsSetDrive)", drives, putDrives,
                      [](const std::string& d) { return d.empty() ? std::string("none") : d; }});
  return true;
}();

}  // namespace
