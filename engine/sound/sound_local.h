// Private to the sound module (and its tests): the mixer, the output and their shared records.
#pragma once
#include <cstdint>

#include "engine/sound/sound.h"

struct SoundOutputFormat {
  uint32_t rate;           // Hz
  uint32_t bits;           // 8 or 16
  uint32_t channelsM1;     // 0 mono, 1 stereo
  uint32_t framesPerPart;  // rate / 100
  uint32_t bytesM1;        // bytes per device sample - 1
};

// One part of the output buffer, locked: the range may wrap and come in two pieces.
struct PartDescriptor {
  void* first;
  void* second;
  uint32_t firstFrames;
  uint32_t secondFrames;
};

struct VoiceTable {
  Voice* active;  // newest first
  Voice voices[SND_VOICES];
  Voice* freeStack[SND_VOICES];
  int32_t freeCount;
  int32_t masterVolume;  // 0..0x10000
};

struct MixerConfig {
  uint32_t rate;
  uint32_t bits;
  uint32_t channelsM1;
  uint32_t framesPerPart;
  uint32_t bytesM1;
  uint32_t voicesMixed;
  uint32_t divisor;  // (rate * 256) / framesPerPart, for the silent advance
};

// Module state shared by the interface, the mixer and the output.
extern MixerConfig mixConfig;
extern VoiceTable sndVoiceTable;
extern uint32_t sndLatencyParts;

// ---- Mixer ----
uint32_t mixInit();
uint32_t mixFree();
uint32_t mixVoiceTableInit(VoiceTable* table);
uint32_t mixBuildVolumeTable(uint32_t scale);
uint32_t mixPart(const PartDescriptor* part, VoiceTable* table);
uint32_t mixReapVoices(VoiceTable* table);
uint32_t mixPrioritize(VoiceTable* table);
uint32_t mixClearBuffers();
uint32_t mixVoices(Voice* head);
uint32_t mixConvert(void* dest, uint32_t frames, uint32_t offset);
void mixStep(uint32_t rate, uint32_t* position, uint32_t* fraction, uint32_t divisor);
uint32_t mixMulHigh(uint32_t a, uint32_t b);
int64_t mixVoiceScore(const Voice* v);  // the weight mixPrioritize ranks by
// Mixes frames of one voice into buf, with loops and end.
void qu_snd_mixOneVoice(uint32_t frames, int16_t* buf, Voice* v);
const int16_t* mixCentreBuffer();  // for tests

// ---- Output ----
uint32_t dsoundOpen();
const PartDescriptor* dsoundNextPart();
uint32_t dsoundCommitPart();
uint32_t dsoundFlush();
uint32_t dsoundClose();
const SoundOutputFormat& dsoundFormat();
bool dsoundIsOpen();
uint32_t dsoundLatencyBytes();
uint32_t dsoundBufferBytes();
uint32_t dsoundWriteOffset();
bool dsoundWritePrimary();
