/*
 * Turns the path names a Windows program uses into paths on a POSIX host and runs the file calls
 * on the result. fsMapPath is the centre: the open, test, remove, make and list calls each map
 * their argument first, and letter case is resolved one component at a time by looking into the
 * folder found so far. The root folder and the drive table are shared globals, so they must be set
 * before a path that depends on them is mapped.
 */
#include "platform/win32/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace {
std::string g_root = ".";
std::string g_drives[26];  // host folder per drive letter, "" when none

// The zero test in the loop stops before reading past the end of a shorter b, and the last test
// rejects a longer one, so "ab" equals neither "a" nor "abc".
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

void fsSetDrive(char letter, const std::string& hostDir) {
  if (!std::isalpha(static_cast<unsigned char>(letter))) return;
  // Trailing slashes go because fsWindowsPath expects the separator right after the folder; a lone
  // "/" stays. An empty hostDir removes the drive.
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
    // The character after the prefix must be a separator: with D set to /data, /data/SETUP gives
    // D:\SETUP, while /database is not on the drive. When several folders match, the lowest letter
    // wins.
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
    // A drive path stays below its drive's folder: ".." stops at the drive's root.
    std::string base = fsDrive(p[0]);
    if (base.empty()) base = std::string("/nonexistent-drive-") + static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    std::vector<std::string> comps;
    // Scanning starts after the colon, so "C:a" and "C:\a" map alike. In "C:\a\..\..\b" the second
    // ".." finds comps empty and is dropped, which leaves b.
    size_t i = 2;
    while (i < p.size()) {
      size_t j = p.find('/', i);
      if (j == std::string::npos) j = p.size();
      std::string c = p.substr(i, j - i);
      if (c == "..") {
        if (!comps.empty()) comps.pop_back();
      } else if (!c.empty() && c != ".") {
        comps.push_back(c);
      }
      i = j + 1;
    }
    // A drive at "/" starts from an empty string so that the loop does not produce a double slash.
    std::string out = base == "/" ? "" : base;
    for (const std::string& c : comps) out += "/" + matchComponent(out.empty() ? "/" : out, c);
    return out.empty() ? "/" : out;
  }
  bool absolute = !p.empty() && p[0] == '/';
  std::vector<std::string> comps;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    if (j > i) comps.push_back(p.substr(i, j - i));
    i = j + 1;
  }
  std::string out = absolute ? "" : g_root;
  if (!absolute && !out.empty() && out.back() == '/') out.pop_back();
  for (const std::string& c : comps) {
    // matchComponent takes an empty directory as ".", so the first component of an absolute path
    // must be looked up in "/".
    std::string m = matchComponent(absolute && out.empty() ? "/" : out, c);
    out += "/" + m;
  }
  if (out.empty()) out = absolute ? "/" : g_root;
  return out;
}

FILE* fsOpen(const char* path, const char* mode) {
  std::string host = fsMapPath(path);
  bool reading = mode && mode[0] == 'r';
  // On POSIX hosts fopen can open a directory for reading, hence the check beforehand. "r+" counts
  // as reading too; other modes go straight to fopen.
  if (reading) {
    struct stat st;
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  }
  return std::fopen(host.c_str(), mode);
}

bool fsIsFile(const char* path) {
  struct stat st;
  return ::stat(fsMapPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool fsIsDirectory(const char* path) {
  struct stat st;
  return ::stat(fsMapPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fsRemove(const char* path) {
  if (!fsIsFile(path)) return false;
  return ::unlink(fsMapPath(path).c_str()) == 0;
}

bool fsMakeDir(const char* path) {
  std::string host = fsMapPath(path);
  if (::mkdir(host.c_str(), 0777) == 0) return true;
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fsListDir(const char* path, std::vector<FsDirEntry>* out) {
  out->clear();
  std::string host = fsMapPath(path);
  DIR* d = ::opendir(host.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    FsDirEntry fe;
    fe.name = n;
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a directory; an entry that
    // cannot be examined is listed as a non-directory.
    fe.directory = ::stat((host + "/" + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    fe.hidden = n[0] == '.';
    out->push_back(fe);
  }
  ::closedir(d);
  std::sort(out->begin(), out->end(),
            [](const FsDirEntry& a, const FsDirEntry& b) { return a.name < b.name; });
  return true;
}
