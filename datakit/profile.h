// Profile (.INI) files: "[Section]" lines and "key=value" lines, CR LF line ends. Raw lines can be
// added anywhere for fixtures (blanks around '=', quotes, comments, junk).
#pragma once
#include <string>
#include <vector>

namespace datakit {

struct ProfileFile {
  std::vector<std::string> lines;
  bool crlf = true;

  ProfileFile& section(const std::string& name);                       // "[name]"
  ProfileFile& entry(const std::string& key, const std::string& value); // "key=value"
  ProfileFile& raw(const std::string& line);
};

std::string profileText(const ProfileFile& file);

}  // namespace datakit
