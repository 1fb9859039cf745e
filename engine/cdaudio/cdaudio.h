// CD audio: the music tracks of the disc through the "cdaudio" command strings, a status record
// and a table of contents. Positions are CD frames, 75 a second.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int CD_MAX_TRACKS = 99;

struct CdState {
  uint32_t mediaPresent;  // the media query succeeded
  uint32_t discChanged;   // the disc length differs from the one seen by the refresh before
  uint32_t position;      // frames
  int32_t trackPosition;  // frames into the current track
  uint32_t currentTrack;
  uint32_t playing;       // the device reports "playing"
  uint8_t trackMinutes, trackSeconds, trackFrames;
  uint8_t absoluteMinutes, absoluteSeconds, absoluteFrames;
};

struct CdToc {
  uint32_t trackCount;
  // [1..count] starts, [count + 1] the end of the disc, [0] a copy of the first start.
  uint32_t trackStart[CD_MAX_TRACKS + 2];
  // [1..count] lengths, [0] the disc length.
  uint32_t trackLength[CD_MAX_TRACKS + 2];
};

extern CdState cdState;
extern CdToc cdToc;

int cdOpen();
int cdClose();
int cdStop();
int cdSetAudio(int32_t on);  // 0 off, 1..255 on; 0 for anything else
int cdIsPlaying();
int cdStatus();   // 1, or 0 at the first failing query (no disc: the media query fails)
int cdReadToc();  // 1 or 0; a disc claiming more than 99 tracks is refused
int cdPlayTrack(uint32_t track);               // 0 unless 1 <= track <= count
int cdPlayRange(uint32_t start, uint32_t length);  // plays start .. start + length - 1
uint32_t cdParseFrames(const char* reply);
uint32_t cdParsePacked(const char* reply);     // minutes << 16 | seconds << 8 | frames
// Writes "MM:SS:FF" over the eight places at place (room bytes available); 0 when room < 8.
int cdFormatMsf(uint32_t frames, char* place, size_t room);
