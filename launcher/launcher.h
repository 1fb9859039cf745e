// setuplaunch: starts the setup program of the system's language, found through LOCALE.INI beside
// the launcher. The program has no window; the only things a user can see are two message boxes.
#pragma once
#include <cstddef>
#include <cstdint>

using LauncherInstance = void*;

constexpr int IDS_SETUP_CAPTION = 100;
constexpr int IDS_NO_LANGUAGE_DIR = 101;
constexpr int IDS_NO_SETUP_PROGRAM = 102;

// Every path buffer of the launcher holds this many characters, the terminating zero included.
constexpr size_t LAUNCHER_PATH_CHARS = 260;
// A language directory entry, the terminating zero included.
constexpr size_t LAUNCHER_DIR_CHARS = 16;
constexpr size_t LAUNCHER_TEXT_CHARS = 1024;

// Exit code: 1 when the setup program was started, 0 after a message box.
int WinMain(LauncherInstance instance, LauncherInstance previous, char* commandLine, int show);

// The string resource id, held in one of two buffers used in turn (a message and its caption).
const char* LoadText(int id);
// Cuts the last path component off in place: C:\DIR\SETUP.EXE -> C:\DIR, C:\SETUP.EXE -> C:\,
// SETUP.EXE -> "". False (path untouched) for "", C: and C:\ and a lone root "\".
bool StripFileName(char* path);
bool FileExists(const char* path);
// The same primary language with the default sublanguage; its abbreviated name (up to 50
// characters with the zero) goes to name. 0 when the system does not know that locale.
uint32_t DefaultSublangLocale(uint32_t lcid, char* name);

// A LOCALE.INI value the launcher accepts as a language directory: "\NAME\" (or deeper), every
// component a plain name, at most 15 characters in all.
bool launcherDirValid(const char* dir);
