// Profile file writer.
#include "datakit/profile.h"

namespace datakit {

// Adds just the header line; entries belong to a section by following it, so call order is file
// order.
ProfileFile& ProfileFile::section(const std::string& name) {
  lines.push_back("[" + name + "]");
  return *this;
}
ProfileFile& ProfileFile::entry(const std::string& key, const std::string& value) {
  lines.push_back(key + "=" + value);
  return *this;
}
ProfileFile& ProfileFile::raw(const std::string& line) {
  lines.push_back(line);
  return *this;
}

std::string profileText(const ProfileFile& file) {
  std::string out;
  // Each line, the last included, gets the line end; nothing is escaped.
  for (const std::string& l : file.lines) out += l + (file.crlf ? "\r\n" : "\n");
  return out;
}

}  // namespace datakit
