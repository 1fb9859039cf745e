// What every file of the front end asks of the menus' state: the current page's slot, a text of
// the language in use, the key table the menus read, the menus' blocks and files and the clock.
// These call no other file of the front end, so the shell, the pages and the media services all
// sit above them.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// The slot of the current page in MenuPageTable, -1 when it is none of them.
int32_t CurrentMenuSlot();
// MenuTexts row of the language in use; "" when the tables hold none.
const char* MenuText(int32_t row);
// The table the menus pass keys through (the manager's, else the keyboard's).
std::atomic<uint8_t>* MenuPressedKeys();
// Zero-filled blocks of the menus; null when memory is short (tests may replace it).
extern void* (*frontEndAllocate)(size_t bytes);
// Reads count bytes at offset into a block; a missing or short file logs a line (the rest stays 0).
void ReadMenuFile(const char* path, void* block, uint32_t count, int32_t offset);
// The millisecond clock the menus sample (the application's clock; tests may replace it).
extern uint32_t (*frontEndClock)();
