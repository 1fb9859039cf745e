// The sound system: 256 voices mixed in software into a DirectSound buffer, and the sample banks
// they play. Start with sndInit, load banks, call sndUpdate once per frame to keep the output fed,
// and sndExit at the end (it frees every bank). All calls come from the game's one thread.
#pragma once
#include <cstdint>

// ---- Interface and voices ----

struct SoundSetup {
  uint32_t latencyParts;  // output latency in 10 ms parts
  uint32_t kept;          // kept, not used
  uint32_t voicesMixed;   // voices mixed at once, 2..256 (low 16 bits)
};

struct SoundRequest {
  int32_t bank;          // 0..7
  int32_t program;       // 0..127
  int32_t sample;        // 0..15
  int32_t loopCount;     // passes back through the loop; 0 once, -1 endless
  int32_t volume;        // 16.16, 0x10000 full
  int32_t rate;          // Hz, 0 = the sample's own; cut to 160000
  int32_t priorityBias;  // added to 128 as the weight when voices compete
  int32_t keep;          // 1 = the voice is not returned to the pool when it ends
};

struct SampleRecord;

// Callers may read a voice and write its volume and rate (rate 0 stops the sound).
struct Voice {
  SampleRecord* sample;
  uint32_t position;
  uint32_t fraction;
  int32_t volume;
  uint32_t rate;
  int32_t loopsLeft;
  int32_t priorityBias;
  uint32_t keep;
  Voice* next;
};

// (voice index << 16) | generation; 0 = no sound. Valid until a later start reuses the voice.
using VoiceHandle = uint32_t;

constexpr int SND_VOICES = 256;
constexpr uint32_t SND_MAX_RATE = 160000;

uint32_t sndInit(const SoundSetup* setup);  // 1 started (maybe silent), 0 failed or already started
uint32_t sndUpdate();                       // fills every free part of the output
uint32_t sndExit();                         // closes the output and frees every bank
uint32_t sndSilence();                      // stops the output and fills it with silence; 0
uint32_t sndPause();                        // closes the output; voices and banks stay
uint32_t sndResume();                       // opens it again
uint32_t sndRequestDefaults(SoundRequest* request);
VoiceHandle sndPlay(const SoundRequest* request);  // 0 when nothing was started
Voice* sndVoice(VoiceHandle handle);               // null when 0, stale or sound is off
uint32_t sndMasterVolume(int32_t volume);          // 0..0x10000; 0 when out of range or silent

// Inspection for tools and tests.
int32_t sndState();   // -1 not started, 1 running, 0 paused
bool sndIsSilent();
int sndFreeVoices();  // voices on the free stack
int sndActiveVoices();

// ---- Sample banks ----

struct SampleRecord {
  void* data;            // right after this header, in the same block
  int32_t length;        // in samples
  int32_t loopStart;     // in samples
  int32_t loopLength;    // in samples
  uint8_t envelope[64];  // amplitude envelope
  uint32_t bits;         // 8 or 16
  uint32_t rate;         // natural playback rate in Hz
  uint32_t envelopeStep;   // (position * step) >> 32 is the envelope point of a position
  int32_t envelopeShift;   // 8 minus the shift applied to the envelope points
};

constexpr int SND_BANKS = 8;
constexpr int SND_PROGRAMS = 128;
constexpr int SND_SAMPLES = 16;

using SampleProgram = SampleRecord**;  // 16 entries
using SampleBankPrograms = SampleProgram*;  // 128 entries
struct SampleBank {
  SampleBankPrograms banks[SND_BANKS];
};

SampleBank* sampleBankReset();
uint32_t sampleFreeAllBanks();
uint32_t sampleFreeBank(int32_t bank);
uint32_t sampleFreeProgram(int32_t bank, int32_t program);
uint32_t sampleFree(int32_t bank, int32_t program, int32_t sample);
// Directory paths are the program's own (backslashes, any case). A bank directory holds program
// directories named by their leading digits; a program directory holds sample files named by a
// leading sample number with the extension .WAV, .PAT, .RW8 or .XI.
uint32_t sampleLoadBank(const char* dir, int32_t bank);
uint32_t sampleLoadProgram(const char* dir, int32_t bank, int32_t program);
uint32_t sampleLoadPatch(const char* path, int32_t bank, int32_t program, int32_t sample);
uint32_t sampleLoadXi(const char* path, int32_t bank, int32_t program, int32_t sample);
uint32_t sampleLoadRaw8(const char* path, int32_t bank, int32_t program, int32_t sample);
uint32_t sampleLoadWav(const char* path, int32_t bank, int32_t program, int32_t sample);
SampleRecord* sampleFind(int32_t bank, int32_t program, int32_t sample);
SampleRecord* sampleAlloc(uint32_t dataBytes);
void sampleRelease(SampleRecord* record);  // frees a record that sampleAlloc made and nobody stored
uint32_t sampleStore(int32_t bank, int32_t program, int32_t sample, SampleRecord* record);
uint32_t sampleFlipSign(SampleRecord* record);
uint32_t sampleEnvelope(SampleRecord* record);
uint32_t sampleEnvelopeStep(uint32_t segmentLength);
