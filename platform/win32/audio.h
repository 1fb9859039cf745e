// The SDL audio devices of the stand-ins that play sound (the sound output, CD audio). A machine
// without a sound card is told once: the first device that fails to open prints "no audio device:
// running silent" on standard error, and from then on every start and open fails at once, so the
// sound library's complaints do not return at each sound start. What SDL and the sound libraries
// print while a device starts or opens stays off the terminal.
#pragma once
#include <cstdint>

struct SDL_AudioSpec;

// SDL_InitSubSystem(SDL_INIT_AUDIO); each success is matched by a win32AudioQuit.
bool win32AudioInit();
void win32AudioQuit();
// SDL_OpenAudioDevice on the default device; 0 on failure (SDL_CloseAudioDevice closes the rest).
uint32_t win32AudioOpen(const SDL_AudioSpec* want, SDL_AudioSpec* have);
// True once a start or open failed (win32Configure forgets it).
bool win32AudioFailed();
