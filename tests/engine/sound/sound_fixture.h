// Shared set-up of the sound tests: the fake device, a started module and samples made in memory.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/sound/sound.h"
#include "engine/sound/sound_local.h"
#include "platform/dsound/dsound.h"

namespace soundtest {

// Stores an 8-bit sample of the given values in a slot; loop given in samples (length 0 = none).
inline SampleRecord* putSample(int bank, int program, int sample, const std::vector<int8_t>& v,
                               int loopStart = 0, int loopLength = 0, uint32_t rate = 22050) {
  SampleRecord* r = sampleAlloc(uint32_t(v.size()));
  std::memcpy(r->data, v.data(), v.size());
  r->length = int32_t(v.size());
  r->bits = 8;
  r->rate = rate;
  r->loopStart = loopStart;
  r->loopLength = loopLength ? loopLength : int32_t(v.size()) - loopStart;
  sampleEnvelope(r);
  EXPECT_EQ(sampleStore(bank, program, sample, r), 1u);
  return r;
}

// Values of a recognisable wave: no two neighbours equal.
inline std::vector<int8_t> ramp(size_t n) {
  std::vector<int8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = int8_t(int((i * 7) % 200) - 100);
  return v;
}

inline SoundRequest request(int bank, int program, int sample, int loops = 0, int rate = 0) {
  SoundRequest r;
  sndRequestDefaults(&r);
  r.bank = bank;
  r.program = program;
  r.sample = sample;
  r.loopCount = loops;
  r.rate = rate;
  return r;
}

inline int16_t le16(const std::vector<uint8_t>& b, size_t at) {
  return int16_t(b[at] | b[at + 1] << 8);
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override { dsFakeReset(); }
  void TearDown() override {
    sndExit();
    EXPECT_EQ(dsFakeLiveObjects(), 0);
  }
  void start(uint32_t latency = 10, uint32_t voices = 2) {
    SoundSetup s{latency, 100, voices};
    ASSERT_EQ(sndInit(&s), 1u);
    ASSERT_FALSE(sndIsSilent());
  }
};

}  // namespace soundtest
