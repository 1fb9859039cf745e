// Simulated audio CD: a folder of track files TRACKnn.WAV (nn = track number, 01..99), each a RIFF
// WAVE file of 44100 Hz, 16-bit, stereo PCM, the sample format of a CD's audio tracks. A disc whose
// track 1 is a data track simply has no TRACK01.WAV.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

constexpr uint32_t CD_RATE = 44100;
constexpr uint32_t CD_BYTES_PER_FRAME = 2352;  // 1/75 s of 16-bit stereo at 44100 Hz

// A whole WAVE file of interleaved stereo samples (left, right, left, ...).
std::vector<uint8_t> cdTrackWav(const std::vector<int16_t>& interleavedStereo);

// File name of a track: "TRACK07.WAV".
std::string cdTrackFileName(int track);

// Synthesises a short tune of our own: seconds long, its melody, tempo and timbre chosen by style.
std::vector<int16_t> cdDemoTune(int style, double seconds);

// Writes the demo disc into hostDir: a data track 1 (no file) and music tracks 2..8.
bool writeDemoDisc(const std::string& hostDir);

}  // namespace datakit
