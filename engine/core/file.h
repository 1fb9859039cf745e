// Whole-file access. Paths are the program's own (relative to the data root, backslashes, any
// case); see platform/host/files.h for how they map onto the host.
#pragma once
#include <cstdint>
#include <cstdio>

// The module's error numbers: plain constants so that results mix with 1 in one expression.
using fileError = int;
constexpr fileError
  FILE_ERR_OPEN = 2000,      // the file cannot be opened
  FILE_ERR_READ = 2010,      // fewer bytes read than asked for
  FILE_ERR_WRITE = 2020,     // fewer bytes written than asked for
  FILE_ERR_MISSING = 2030,   // fileLoad: the file does not exist
  FILE_ERR_EXISTS = 2031,    // fileExists: the file cannot be opened for reading
  FILE_ERR_EMPTY = 2040,     // fileLoad: the file is empty
  FILE_ERR_NOMEM = 2050,     // fileLoad: no memory for the file
  FILE_ERR_DELETE = 2060;    // fileDelete: the file cannot be deleted

int fileReadAt(const char* path, void* dest, uint32_t count, int32_t offset);
// The whole file in a new block of memory group 0 (no terminating zero), or null with
// engineLastError set. The caller frees it with memFree(0, block).
void* fileLoad(const char* path);
int fileSave(const char* path, const void* src, uint32_t count);
uint32_t fileSize(const char* path);
uint32_t fileStreamLength(FILE* stream);
int fileDelete(const char* path);
int fileExists(const char* path);
