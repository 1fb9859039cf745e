// The engine's printf-style log: lines go to "Default.fil" in the data root (created at the first
// line, replaced at each run) and optionally to standard output. Text that comes from data or from
// the user is always logged through "%s", never as the format.
#pragma once
#include <cstdint>

extern uint8_t logEnabled;
extern uint8_t logToConsole;
extern uint8_t logToFile;

constexpr int LOG_LINE_BYTES = 200;  // one formatted line, terminator included
constexpr const char* LOG_FILE_NAME = "Default.fil";

int logOpen();
int logPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int logClose();
// The last line logged (formatted, with its newline), "" before the first.
const char* logLastLine();
