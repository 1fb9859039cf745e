/*
 * Formats each line into a fixed buffer, remembers it, and writes it to the console and the log
 * file as the switches ask. Lines are dropped while the enabled flag is clear; opening sets it and
 * closing clears it.
 */
#include "engine/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/host/files.h"

uint8_t logEnabled = 0;
uint8_t logToConsole = 0;
uint8_t logToFile = 0;

namespace {
FILE* g_file = nullptr;
char g_lastLine[LOG_LINE_BYTES] = "";

bool createFile() {
  g_file = fsOpen(LOG_FILE_NAME, "wb");
  return g_file != nullptr;
}
}  // namespace

int logOpen() {
  logEnabled = 1;
  // A second open starts a new file; the old stream is closed rather than leaked.
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
  if (logToFile && !createFile()) return 0;
  return 1;
}

int logPrintf(const char* format, ...) {
  if (!logEnabled) return 0;
  char line[LOG_LINE_BYTES];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);  // cuts at 199 characters
  va_end(ap);
  size_t n = std::strlen(line);
  std::memcpy(g_lastLine, line, n + 1);
  if (logToConsole) {
    std::fwrite(line, 1, n, stdout);
    std::fflush(stdout);
  }
  if (logToFile) {
    // Creates the file late when file logging was switched on after logOpen.
    if (!g_file && !createFile()) return 0;
    std::fwrite(line, 1, n, g_file);
    // Flushed line by line, so lines already logged survive a crash of the program.
    std::fflush(g_file);
  }
  return 1;
}

const char* logLastLine() { return g_lastLine; }

int logClose() {
  logEnabled = 0;
  int ok = 1;
  if (g_file) {
    ok = std::fclose(g_file) == 0;
    g_file = nullptr;
  }
  return ok;
}
