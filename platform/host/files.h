// File-system stand-in. The program names files as it did on its original system: relative to the
// working directory (the data root), with backslashes and in any letter case. Every path goes
// through fsMapPath, which turns it into a host path below the root.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

void fsSetRoot(const std::string& dir);  // default "."
const std::string& fsRoot();

// A data path to its host path: '\' becomes '/', repeated separators collapse, and every component
// that exists is matched without regard to ASCII case (an exact match wins). Components that do not
// exist are kept as written, so new files get the name the program gave. '.' and '..' are resolved
// inside the path, and a leading separator stands for the root: a data path never leaves the root.
// One that would climb above it gives "" (which every call below refuses).
std::string fsMapPath(const char* path);
// A path the user gave (a command-line option): absolute, or relative to the root, with '..'
// allowed; matched like a data path.
std::string fsMapHostPath(const char* path);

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
// sees the same order. False when the path is not a directory. A name holding a backslash is left
// out: joined into a data path it would read as several components.
bool fsListDir(const char* path, std::vector<FsDirEntry>* out);

// Writes count bytes as the file at path without ever leaving a half-written one: the bytes go
// into a temporary file beside it, are flushed to the disk, and the temporary file is renamed over
// the old one (which an existing name in another letter case is, so no second file appears).
// False, with the old file untouched and errno telling why, when any step fails.
bool fsReplaceFile(const char* path, const void* bytes, size_t count);
// The same for a host folder (one the user named, as fsMapHostPath gives it).
bool fsListHostDir(const std::string& hostDir, std::vector<FsDirEntry>* out);
