#include "platform/host/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>

namespace {
std::string g_root = ".";
std::string g_drives[26];  // host folder per drive letter, "" when none

bool sameNoCase(const std::string& a, const char* b) {
  size_t n = a.size();
  for (size_t i = 0; i < n; ++i) {
    if (b[i] == 0) return false;
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return b[n] == 0;
}

bool exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// Finds the entry of dir whose name equals comp without regard to case; comp itself when none does.
std::string matchComponent(const std::string& dir, const std::string& comp) {
  if (comp == "." || comp == "..") return comp;
  std::string base = dir.empty() ? "." : dir;
  if (exists(base + "/" + comp)) return comp;
  DIR* d = ::opendir(base.c_str());
  if (!d) return comp;
  std::string found = comp;
  std::string best;
  while (dirent* e = ::readdir(d)) {
    if (sameNoCase(comp, e->d_name)) {
      // Several names may differ only in case on this host: take the smallest for determinism.
      if (best.empty() || std::string(e->d_name) < best) best = e->d_name;
    }
  }
  ::closedir(d);
  return best.empty() ? found : best;
}
}  // namespace

void fsSetRoot(const std::string& dir) { g_root = dir.empty() ? "." : dir; }
const std::string& fsRoot() { return g_root; }

namespace {
std::vector<std::string> splitPath(const std::string& p) {
  std::vector<std::string> comps;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    if (j > i) comps.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  return comps;
}

// Appends the components to base, each matched without regard to case where it exists.
std::string matchAll(std::string base, bool absolute, const std::vector<std::string>& comps) {
  for (const std::string& c : comps) {
    std::string m = matchComponent(absolute && base.empty() ? "/" : base, c);
    base += "/" + m;
  }
  return base;
}

std::string rootWithoutSlash() {
  std::string r = g_root;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}
}  // namespace

void fsSetDrive(char letter, const std::string& hostDir) {
  if (!std::isalpha(static_cast<unsigned char>(letter))) return;
  std::string d = hostDir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  g_drives[std::toupper(static_cast<unsigned char>(letter)) - 'A'] = d;
}

void fsClearDrives() {
  for (std::string& d : g_drives) d.clear();
}

std::string fsDrive(char letter) {
  if (!std::isalpha(static_cast<unsigned char>(letter))) return {};
  return g_drives[std::toupper(static_cast<unsigned char>(letter)) - 'A'];
}

std::string fsWindowsPath(const std::string& hostPath) {
  for (int i = 0; i < 26; ++i) {
    const std::string& d = g_drives[i];
    if (d.empty()) continue;
    if (hostPath == d || (hostPath.size() > d.size() && hostPath.compare(0, d.size(), d) == 0 &&
                          (hostPath[d.size()] == '/' || d == "/"))) {
      std::string rest = hostPath.substr(d == "/" ? 1 : d.size());
      std::replace(rest.begin(), rest.end(), '/', '\\');
      if (rest.empty() || rest[0] != '\\') rest = "\\" + rest;
      return std::string(1, static_cast<char>('A' + i)) + ":" + rest;
    }
  }
  return {};
}

std::string fsMapPath(const char* path) {
  if (!path) return {};
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    // A drive path stays below its drive's folder, as a data path stays below the root: one
    // that would climb above it is refused.
    std::string base = fsDrive(p[0]);
    if (base.empty()) base = std::string("/nonexistent-drive-") + static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    std::vector<std::string> comps;
    for (std::string& c : splitPath(p.substr(2))) {
      if (c == ".") continue;
      if (c == "..") {
        if (comps.empty()) return {};
        comps.pop_back();
        continue;
      }
      comps.push_back(std::move(c));
    }
    if (base == "/") {
      std::string out = matchAll("", true, comps);
      return out.empty() ? "/" : out;
    }
    return matchAll(base, false, comps);
  }
  // A data path comes from the program's files as well as from its code: '.' and '..' are
  // resolved here, and one that would climb above the root is refused, so that no file names a
  // place outside the data tree. A leading separator (the drive's root on the original system)
  // is the data root.
  std::vector<std::string> comps;
  for (std::string& c : splitPath(p)) {
    if (c == ".") continue;
    if (c == "..") {
      if (comps.empty()) return {};
      comps.pop_back();
      continue;
    }
    comps.push_back(std::move(c));
  }
  return matchAll(rootWithoutSlash(), false, comps);
}

std::string fsMapHostPath(const char* path) {
  if (!path) return {};
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  bool absolute = !p.empty() && p[0] == '/';
  std::string out = matchAll(absolute ? "" : rootWithoutSlash(), absolute, splitPath(p));
  if (out.empty()) out = absolute ? "/" : g_root;
  return out;
}

FILE* fsOpen(const char* path, const char* mode) {
  std::string host = fsMapPath(path);
  if (host.empty()) return nullptr;
  bool reading = mode && mode[0] == 'r';
  if (reading) {
    struct stat st;
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  }
  return std::fopen(host.c_str(), mode);
}

bool fsIsFile(const char* path) {
  struct stat st;
  std::string host = fsMapPath(path);
  return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool fsIsDirectory(const char* path) {
  struct stat st;
  std::string host = fsMapPath(path);
  return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fsRemove(const char* path) {
  if (!fsIsFile(path)) return false;
  return ::unlink(fsMapPath(path).c_str()) == 0;
}

bool fsMakeDir(const char* path) {
  std::string host = fsMapPath(path);
  if (host.empty()) return false;
  if (::mkdir(host.c_str(), 0777) == 0) return true;
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fsListDir(const char* path, std::vector<FsDirEntry>* out) {
  out->clear();
  std::string host = fsMapPath(path);
  return !host.empty() && fsListHostDir(host, out);
}

bool fsListHostDir(const std::string& host, std::vector<FsDirEntry>* out) {
  out->clear();
  DIR* d = ::opendir(host.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == ".." || n.find('\\') != std::string::npos) continue;
    FsDirEntry fe;
    fe.name = n;
    struct stat st;
    fe.directory = ::stat((host + "/" + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    fe.hidden = n[0] == '.';
    out->push_back(fe);
  }
  ::closedir(d);
  std::sort(out->begin(), out->end(),
            [](const FsDirEntry& a, const FsDirEntry& b) { return a.name < b.name; });
  return true;
}

bool fsReplaceFile(const char* path, const void* bytes, size_t count) {
  std::string host = fsMapPath(path);
  if (host.empty()) {
    errno = EACCES;  // outside the data root
    return false;
  }
  struct stat st;
  // A folder of that name stays a folder.
  if (::stat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  std::string temp = host + ".tmp~";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  bool ok = count == 0 || std::fwrite(bytes, 1, count, f) == count;
  ok = std::fflush(f) == 0 && ok;
  ok = ::fsync(::fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), host.c_str()) == 0;
  if (!ok) {
    const int why = errno;  // the failed step's reason, not the clean-up's
    ::unlink(temp.c_str());
    errno = why;
  }
  return ok;
}
