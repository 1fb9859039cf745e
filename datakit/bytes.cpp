/*
 * Puts byte buffers on the host disk, replacing a file that already exists.
 */
#include "datakit/bytes.h"

#include <cstdio>
#include <filesystem>

namespace datakit {

bool makeDirs(const std::string& hostPath) {
  std::error_code ec;
  std::filesystem::create_directories(hostPath, ec);
  // create_directories returns false for a folder that already exists, so the result is judged by
  // what stands at the path afterwards.
  return std::filesystem::is_directory(hostPath, ec);
}

bool writeFile(const std::string& hostPath, const std::vector<uint8_t>& bytes) {
  std::filesystem::path p(hostPath);
  if (p.has_parent_path() && !makeDirs(p.parent_path().string())) return false;
  FILE* f = std::fopen(hostPath.c_str(), "wb");
  if (!f) return false;
  // An empty buffer counts as written and leaves a zero-length file.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace datakit
