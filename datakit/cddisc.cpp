#include "datakit/cddisc.h"

#include <cmath>
#include <cstdio>

#include "datakit/bytes.h"
#include "datakit/maths.h"

namespace datakit {

std::vector<uint8_t> cdTrackWav(const std::vector<int16_t>& interleavedStereo) {
  const uint32_t dataBytes = static_cast<uint32_t>(interleavedStereo.size() * 2);
  Bytes b;
  b.chars("RIFF").u32(36 + dataBytes).chars("WAVE");
  b.chars("fmt ").u32(16);
  b.u16(1);                      // PCM
  b.u16(2);                      // channels
  b.u32(CD_RATE);
  b.u32(CD_RATE * 4);            // bytes per second
  b.u16(4);                      // block align
  b.u16(16);                     // bits per sample
  b.chars("data").u32(dataBytes);
  for (int16_t s : interleavedStereo) b.i16(s);
  return b.data;
}

std::string cdTrackFileName(int track) {
  char name[16];
  std::snprintf(name, sizeof name, "TRACK%02d.WAV", track);
  return name;
}

std::vector<int16_t> cdDemoTune(int style, double seconds) {
  // Scale degrees in semitones above the root; each style walks its own pattern.
  static const int kPatterns[6][8] = {
      {0, 4, 7, 12, 7, 4, 0, -5},  {0, 2, 4, 7, 9, 7, 4, 2},   {0, 3, 7, 10, 7, 3, 5, 2},
      {0, 7, 5, 4, 2, 4, 5, 7},    {12, 11, 7, 4, 7, 11, 12, 16}, {0, 5, 9, 12, 9, 5, 7, 4},
  };
  static const double kRoots[6] = {220.0, 246.94, 196.0, 261.63, 174.61, 233.08};
  static const double kBeats[6] = {0.25, 0.2, 0.3, 0.18, 0.22, 0.28};
  const int s = ((style % 6) + 6) % 6;
  const size_t frames = static_cast<size_t>(seconds * CD_RATE);
  std::vector<int16_t> out(frames * 2);
  const double beat = kBeats[s];
  const double pi2 = 2 * kPi;
  double melodyPhase = 0, bassPhase = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / CD_RATE;
    const int step = static_cast<int>(t / beat);
    const double inBeat = t - step * beat;
    const double note = kRoots[s] * std::pow(2.0, kPatterns[s][step % 8] / 12.0);
    const double bass = kRoots[s] / 2 * std::pow(2.0, kPatterns[s][(step / 4 * 4) % 8] / 12.0);
    melodyPhase += pi2 * note / CD_RATE;
    bassPhase += pi2 * bass / CD_RATE;
    const double env = std::exp(-inBeat * 9.0);
    // Odd harmonics give the melody a reedy colour; the bass is a plain sine.
    const double melody = std::sin(melodyPhase) + 0.3 * std::sin(3 * melodyPhase) +
                          0.12 * std::sin(5 * melodyPhase);
    const double fade = std::min(1.0, std::min(t / 0.02, (seconds - t) / 0.05));
    const double left = (0.28 * env * melody + 0.22 * std::sin(bassPhase)) * fade;
    const double right = (0.20 * env * melody + 0.26 * std::sin(bassPhase)) * fade;
    out[2 * i] = static_cast<int16_t>(std::lround(left * 32767.0));
    out[2 * i + 1] = static_cast<int16_t>(std::lround(right * 32767.0));
  }
  return out;
}

bool writeDemoDisc(const std::string& hostDir) {
  if (!makeDirs(hostDir)) return false;
  // Music tracks 2..8, one per race track (track 6's default is disc track 8); lengths differ so
  // that the table of contents is not uniform.
  static const double kSeconds[7] = {3.0, 2.5, 2.0, 3.0, 2.5, 2.0, 2.5};
  for (int track = 2; track <= 8; ++track) {
    auto wav = cdTrackWav(cdDemoTune(track - 2, kSeconds[track - 2]));
    if (!writeFile(hostDir + "/" + cdTrackFileName(track), wav)) return false;
  }
  return true;
}

}  // namespace datakit
