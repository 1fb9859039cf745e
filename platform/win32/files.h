// File-system stand-in. The program names files as it did on its original system: relative to the
// working directory (the data root), with backslashes and in any letter case. Every path goes
// through fsMapPath, which turns it into a host path below the root.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

void fsSetRoot(const std::string& dir);  // default "."
const std::string& fsRoot();

// '\' becomes '/', repeated separators collapse, and every component that exists is matched
// without regard to ASCII case (an exact match wins). Components that do not exist are kept as
// written, so new files get the name the program gave. A path starting with '/' is a host path and
// is only normalised.
std::string fsMapPath(const char* path);

// Drive letters: "X:\rest" maps below the host folder given for X (any case); ".." stops at the
// drive's root. A drive with no folder maps to a path that never exists.
void fsSetDrive(char letter, const std::string& hostDir);
void fsClearDrives();
std::string fsDrive(char letter);  // "" when none
// The drive form of a host path below a drive's folder ("D:\SETUP\CS"), "" when on none.
std::string fsWindowsPath(const std::string& hostPath);

// fopen on the mapped path. Opening for reading refuses anything that is not a regular file.
FILE* fsOpen(const char* path, const char* mode);
bool fsIsFile(const char* path);
bool fsIsDirectory(const char* path);
bool fsRemove(const char* path);        // regular files only
bool fsMakeDir(const char* path);       // one level; true when it exists afterwards

struct FsDirEntry {
  std::string name;
  bool directory = false;
  bool hidden = false;   // names starting with '.'
  bool system = false;   // never set on this host
};
// Entries of a directory, without "." and "..", sorted by name (byte order) so that every run
// sees the same order. False when the path is not a directory.
bool fsListDir(const char* path, std::vector<FsDirEntry>* out);
