#include "tools/common/out_folder.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

bool makeOutFolder(const char* program, const std::string& dir) {
  if (dir.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // A name that is taken by a file is no folder to write into either.
  if (!ec && !std::filesystem::is_directory(dir, ec) && !ec) ec = std::make_error_code(std::errc::not_a_directory);
  if (!ec) return true;
  std::fprintf(stderr, "%s: cannot make the folder %s: %s\n", program, dir.c_str(), ec.message().c_str());
  return false;
}
