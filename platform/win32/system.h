// The window-system stand-in's process, memory and device-context services: priority class,
// global memory, private heaps, the screen's device context with escapes to the display driver,
// and DisableThreadLibraryCalls. Every call is recorded and each kind can be made to fail.
// Memory comes from a provider another stand-in registers (the chip's arena); without one, from
// the C heap.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

using HANDLE = void*;
using HGLOBAL = void*;
using HDC = void*;
using HMODULE = void*;
using SIZE_T = size_t;

constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;
constexpr DWORD IDLE_PRIORITY_CLASS = 0x40;
constexpr DWORD HIGH_PRIORITY_CLASS = 0x80;
constexpr DWORD REALTIME_PRIORITY_CLASS = 0x100;

constexpr UINT GMEM_FIXED = 0x0;
constexpr UINT GMEM_MOVEABLE = 0x2;
constexpr UINT GMEM_ZEROINIT = 0x40;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;

constexpr DWORD HEAP_NO_SERIALIZE = 0x1;
constexpr DWORD HEAP_GENERATE_EXCEPTIONS = 0x4;
constexpr DWORD HEAP_ZERO_MEMORY = 0x8;
constexpr DWORD HEAP_SHARED = 0x4000000;

HANDLE GetCurrentProcess();
DWORD GetPriorityClass(HANDLE process);          // 0 on failure
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);   // null on failure
void* GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);                  // 0 once the lock count reaches 0
HGLOBAL GlobalFree(HGLOBAL mem);                 // null on success, the handle on failure

// A heap with a maximum size is one block of that size (its allocations lie inside it); without
// one it grows block by block.
HANDLE HeapCreate(DWORD options, SIZE_T initialBytes, SIZE_T maximumBytes);
void* HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, void* mem);
BOOL HeapDestroy(HANDLE heap);

HDC GetDC(HWND hwnd);          // null window: the screen
int ReleaseDC(HWND hwnd, HDC dc);
// Hands the escape to the display driver's handler; 0 without one (not supported).
int ExtEscape(HDC dc, int escape, int inputBytes, const char* input, int outputBytes, char* output);
BOOL DisableThreadLibraryCalls(HMODULE module);

// ---- Stand-in control ----
struct Win32MemoryProvider {
  void* (*alloc)(void* ctx, size_t bytes, size_t align) = nullptr;  // null when exhausted
  void (*release)(void* ctx, void* p) = nullptr;
  void* ctx = nullptr;
};
// Null restores the C heap. Blocks keep the provider they came from.
void win32SetMemoryProvider(const Win32MemoryProvider* provider);
// The display driver's side of ExtEscape (the screen's device context only).
using Win32EscapeHandler = std::function<int(int escape, int inputBytes, const char* input,
                                              int outputBytes, char* output)>;
void win32SetEscapeHandler(Win32EscapeHandler handler);

enum class Win32Call {
  GetCurrentProcess,
  GetPriorityClass,
  SetPriorityClass,
  GlobalAlloc,
  GlobalLock,
  GlobalUnlock,
  GlobalFree,
  HeapCreate,
  HeapAlloc,
  HeapFree,
  HeapDestroy,
  GetDC,
  ReleaseDC,
  ExtEscape,
  DisableThreadLibraryCalls,
};
struct Win32CallRecord {
  Win32Call call;
  uint64_t a = 0, b = 0, c = 0;  // the arguments that matter (flags, sizes, handles)
  uint64_t result = 0;
};
const std::vector<Win32CallRecord>& win32SystemCalls();
void win32ClearSystemCalls();
// The next `count` calls of that kind fail (after `skip` successful ones).
void win32FailCall(Win32Call call, int count = 1, int skip = 0);
const char* win32CallName(Win32Call call);
// State for tests.
int win32GlobalBlocks();        // global-memory blocks not freed
int win32HeapsAlive();          // private heaps not destroyed
int win32DcsHeld();             // device contexts not released
DWORD win32CurrentPriorityClass();
// Resets this part of the stand-in (win32Configure does it too; the provider and the escape
// handler stay).
void win32ResetSystem();
