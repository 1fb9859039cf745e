// The mixer's output, byte for byte in the fake device's buffer.
#include "tests/engine/sound/sound_fixture.h"

using namespace soundtest;

namespace {

// Adds helpers for tests that either let sndUpdate fill the buffer or take one part at a time:
// nextPart, mixPart, then dsoundCommitPart. The part is read through its descriptor.
class Mixer : public SoundTest {
 protected:
  // The bytes of the buffer the fake plays.
  std::vector<uint8_t>& bytes() { return *dsFakeBufferBytes(); }
  // Full volume with 2 voices mixed at once: row 127, scale 0x10000, so a sample s gives s * 127.
  static int16_t full2(int8_t s) { return int16_t(s * 127); }
  // The next part, moving the play cursor on by one part when the window holds none.
  static const PartDescriptor* nextPart() {
    // One part is 220 frames, or 440 bytes in 16-bit mono, which is how far the cursor moves to
    // make room. The result can still be null, so callers check it.
    const PartDescriptor* p = dsoundNextPart();
    if (!p) {
      dsFakeAdvance(440);
      p = dsoundNextPart();
    }
    return p;
  }
};

TEST_F(Mixer, OneVoiceAtTheOutputRateIsByteExact) {
  start(10, 2);
  std::vector<int8_t> s = ramp(3000);
  putSample(0, 0, 0, s);
  SoundRequest r = request(0, 0, 0);
  VoiceHandle h = sndPlay(&r);
  ASSERT_EQ(sndUpdate(), 1u);
  // Latency of 10 parts ahead of a play cursor at 0: parts 0..9 are written, 2200 frames.
  EXPECT_EQ(dsoundWriteOffset(), 4400u);
  for (size_t i = 0; i < 2200; ++i) ASSERT_EQ(le16(bytes(), 2 * i), full2(s[i])) << i;
  // The first frame past the ten parts is still zero, so nothing was written ahead of the latency.
  EXPECT_EQ(le16(bytes(), 4400), 0);
  EXPECT_EQ(sndVoice(h)->position, 2200u);
}

TEST_F(Mixer, StepsOneSamplePerFrameAtTheOutputRateAndTwoAtTwice) {
  start(1, 2);
  std::vector<int8_t> s = ramp(3000);
  putSample(0, 0, 0, s);
  struct Case { int rate; uint32_t step; };
  for (const Case& c : {Case{22050, 1}, Case{44100, 2}}) {
    SoundRequest r = request(0, 0, 0, 0, c.rate);
    VoiceHandle h = sndPlay(&r);
    const PartDescriptor* part = nextPart();
    ASSERT_NE(part, nullptr);
    // Mixing by hand keeps the test to a single part; it has to be committed before the next one
    // is asked for.
    mixPart(part, &sndVoiceTable);
    auto* out = static_cast<const uint8_t*>(part->first);
    for (uint32_t i = 0; i < 220; ++i)
      ASSERT_EQ(int16_t(out[2 * i] | out[2 * i + 1] << 8), full2(s[i * c.step])) << c.rate << " " << i;
    dsoundCommitPart();
    EXPECT_EQ(sndVoice(h)->position, 220u * c.step);
    EXPECT_EQ(sndVoice(h)->fraction, 0u);
    // Rate 0 marks the voice as ended, so the next case's voice is heard alone.
    sndVoice(h)->rate = 0;
  }
}

TEST_F(Mixer, LoopCountPlaysTheLoopThatManyMoreTimesThenEnds) {
  start(1, 2);
  std::vector<int8_t> s = ramp(100);
  putSample(0, 0, 0, s, 20, 30);  // loop over 20..49
  SoundRequest r = request(0, 0, 0, 2);
  VoiceHandle h = sndPlay(&r);
  const PartDescriptor* part = nextPart();
  ASSERT_NE(part, nullptr);
  mixPart(part, &sndVoiceTable);
  std::vector<int> order;
  for (int i = 0; i < 50; ++i) order.push_back(i);
  // A loop count of 2 means two passes on top of the first, so 20 to 49 sounds three times. That
  // makes 50 + 60 + 50 = 160 frames, and the last 60 of the part must be silent.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 20; i < 50; ++i) order.push_back(i);
  for (int i = 50; i < 100; ++i) order.push_back(i);
  auto* out = static_cast<const uint8_t*>(part->first);
  for (size_t i = 0; i < 220; ++i) {
    int16_t want = i < order.size() ? full2(s[order[i]]) : 0;
    ASSERT_EQ(int16_t(out[2 * i] | out[2 * i + 1] << 8), want) << i;
  }
  dsoundCommitPart();
  EXPECT_EQ(sndVoice(h)->rate, 0u);
  EXPECT_EQ(sndVoice(h)->loopsLeft, 0);
  // The ended voice still holds its slot, since ended voices are collected only when a later part
  // is mixed.
  EXPECT_EQ(sndFreeVoices(), 255);
  dsFakeAdvance(440);
  sndUpdate();  // the next part reaps it
  EXPECT_EQ(sndFreeVoices(), 256);
}

TEST_F(Mixer, EndlessLoopsKeepGoingAndKeptVoicesStay) {
  start(10, 2);
  putSample(0, 0, 0, ramp(100));
  SoundRequest loop = request(0, 0, 0, -1);
  SoundRequest kept = request(0, 0, 0, 0);
  kept.keep = 1;
  VoiceHandle hl = sndPlay(&loop);
  VoiceHandle hk = sndPlay(&kept);
  for (int i = 0; i < 5; ++i) {
    // 4400 bytes are ten parts, so each round plays 2200 frames and runs far past the 100 samples.
    dsFakeAdvance(4400);
    sndUpdate();
  }
  EXPECT_NE(sndVoice(hl)->rate, 0u);
  EXPECT_EQ(sndVoice(hl)->loopsLeft, -1);
  // The kept voice has ended, as its rate of 0 shows, but it stays in the active list until its
  // owner clears keep.
  EXPECT_EQ(sndVoice(hk)->rate, 0u);
  EXPECT_EQ(sndActiveVoices(), 2);
  sndVoice(hk)->keep = 0;
  sndUpdate();  // nothing free yet: the next part reaps
  dsFakeAdvance(440);
  sndUpdate();
  EXPECT_EQ(sndActiveVoices(), 1);
}

TEST_F(Mixer, HighRateOvershootingAShortLoopWraps) {
  start(1, 2);
  // The loop covers samples 90 to 92. A step from 92 lands on 99, and taking off one loop length
  // gives 96, still outside, so a single subtraction would not be enough to wrap.
  putSample(0, 0, 0, ramp(100), 90, 3);  // a loop of 3 samples, stepped 7 at a time
  SoundRequest r = request(0, 0, 0, -1, 160000);
  VoiceHandle h = sndPlay(&r);
  for (int i = 0; i < 3; ++i) {
    const PartDescriptor* part = nextPart();
    ASSERT_NE(part, nullptr);
    mixPart(part, &sndVoiceTable);
    dsoundCommitPart();
    dsFakeAdvance(440);
    Voice* v = sndVoice(h);
    ASSERT_NE(v->rate, 0u);
    ASSERT_LT(v->position, 93u);
  }
}

TEST_F(Mixer, VolumesAndRatesWrittenByCallersAreLimited) {
  start(1, 2);
  std::vector<int8_t> s = ramp(3000);
  putSample(0, 0, 0, s);
  SoundRequest r = request(0, 0, 0);
  VoiceHandle h = sndPlay(&r);
  // Callers write straight into the voice, so the limits have to be applied while mixing and not
  // only when the sound is started.
  sndVoice(h)->volume = 82550;   // more than full mixes as full
  sndVoice(h)->rate = 4000000;   // capped to 160000
  const PartDescriptor* part = nextPart();
  ASSERT_NE(part, nullptr);
  mixPart(part, &sndVoiceTable);
  auto* out = static_cast<const uint8_t*>(part->first);
  EXPECT_EQ(int16_t(out[2] | out[3] << 8), full2(s[7]));  // 160000 / 22050 = 7.256 per frame
  dsoundCommitPart();
  // The capped rate is written back to the voice, not just used for this part.
  EXPECT_EQ(sndVoice(h)->rate, 160000u);
  // A negative volume mixes as silence and does not invert the sample.
  sndVoice(h)->volume = -5;
  part = nextPart();
  ASSERT_NE(part, nullptr);
  mixPart(part, &sndVoiceTable);
  out = static_cast<const uint8_t*>(part->first);
  for (int i = 0; i < 440; ++i) ASSERT_EQ(out[i], 0) << i;
  dsoundCommitPart();
}

TEST_F(Mixer, SixteenBitSamplesMixThroughTheirHighByte) {
  start(1, 2);
  // The allocation is counted in bytes and the length below in samples, so 1000 samples of 16 bits
  // need 2000 bytes.
  SampleRecord* r = sampleAlloc(2 * 1000);
  auto* d = static_cast<int16_t*>(r->data);
  // The ramp runs from -30000 to 30939, which stays within 16 bits and covers both signs.
  for (int i = 0; i < 1000; ++i) d[i] = int16_t(i * 61 - 30000);
  r->length = 1000;
  r->bits = 16;
  r->rate = 22050;
  r->loopLength = 1000;
  sampleEnvelope(r);
  sampleStore(0, 0, 0, r);
  SoundRequest q = request(0, 0, 0);
  sndPlay(&q);
  const PartDescriptor* part = nextPart();
  ASSERT_NE(part, nullptr);
  mixPart(part, &sndVoiceTable);
  auto* out = static_cast<const uint8_t*>(part->first);
  // The shift rounds down: -30000 >> 8 is -118, so the first frame is -118 * 127 = -14986.
  for (int i = 0; i < 220; ++i)
    ASSERT_EQ(int16_t(out[2 * i] | out[2 * i + 1] << 8), full2(int8_t(d[i] >> 8))) << i;
  dsoundCommitPart();
}

TEST_F(Mixer, ScoreReadsTheLastEnvelopePointNearTheEnd) {
  start(1, 2);
  std::vector<int8_t> s(1000, 0);
  for (int i = 960; i < 1000; ++i) s[i] = (i & 1) ? 100 : -100;
  SampleRecord* r = putSample(0, 0, 0, s);  // segments of 15 samples: 64 of them end at 960
  SoundRequest q = request(0, 0, 0);
  Voice* v = sndVoice(sndPlay(&q));
  // With segments of 15 samples, 999 / 15 gives point 66, but the envelope ends at point 63, so
  // the score has to fall back to that last one.
  v->position = 999;  // (999 x step) >> 32 is point 66
  int64_t e = r->envelope[63];
  int64_t a = (e * 22050) >> r->envelopeShift;
  // 0xFFFF >> 10 is 63; the expected value repeats the shifts in the mixer's order, because each
  // one drops low bits.
  EXPECT_EQ(mixVoiceScore(v), ((a * (0xFFFF >> 10)) >> 8) * 128);
}

TEST_F(Mixer, RankingSwapsTheQuietestMixedWithTheLoudestWaiting) {
  start(10, 2);
  putSample(0, 0, 0, ramp(1000));
  VoiceHandle h[3];
  int bias[3] = {20, 10, 0};
  for (int i = 0; i < 3; ++i) {
    SoundRequest r = request(0, 0, 0, -1);
    r.priorityBias = bias[i];
    h[i] = sndPlay(&r);
  }
  // The list is newest first: biases 0, 10, 20.
  mixPrioritize(&sndVoiceTable);
  // One swap is enough: the voice with bias 20 at the tail changes places with the one with bias 0
  // at the head, and the middle one stays.
  Voice* v = sndVoiceTable.active;
  EXPECT_EQ(v, sndVoice(h[0]));
  EXPECT_EQ(v->next, sndVoice(h[1]));
  EXPECT_EQ(v->next->next, sndVoice(h[2]));
  // Only the first two are mixed; the third advances silently by one part.
  mixClearBuffers();
  mixVoices(sndVoiceTable.active);
  std::vector<int8_t> s = ramp(1000);
  for (int i = 0; i < 220; ++i) ASSERT_EQ(mixCentreBuffer()[i], int16_t(2 * full2(s[i]))) << i;
  // The unmixed voice has moved as far as the others, so it would come back in step if it were
  // mixed later.
  for (VoiceHandle x : h) EXPECT_EQ(sndVoice(x)->position, 220u);
}

TEST_F(Mixer, SilentAdvanceMatchesTheRateAndEndsAtTheSampleEnd) {
  mixConfig.rate = 22050;
  mixConfig.framesPerPart = 220;
  // This comes to 25658 after rounding down, and 22050 * 256 / 25658 is just above 220, so the
  // whole part of the step is exactly 220.
  uint32_t divisor = 22050 * 256 / 220;
  uint32_t pos = 0, frac = 0;
  mixStep(22050, &pos, &frac, divisor);
  EXPECT_EQ(pos, 220u);
  pos = frac = 0;
  mixStep(11025, &pos, &frac, divisor);
  EXPECT_EQ(pos, 110u);
  // The result is the upper 32 bits of the 64-bit product: 0x80000000 * 6 is 0x300000000, which
  // leaves 3.
  EXPECT_EQ(mixMulHigh(0x80000000u, 6), 3u);
}

TEST_F(Mixer, EightBitOutputIsSilentAt0x80) {
  // Only 8-bit mono is accepted, which makes the engine settle on it; this must be set before
  // start, when the format is chosen.
  dsFakeConfig().acceptFormat = [](const WAVEFORMATEX& f) { return f.wBitsPerSample == 8 && f.nChannels == 1; };
  start(10, 2);
  // A filler that is neither 0 nor 0x80 shows which bytes the mixer wrote: ten parts of 220
  // one-byte frames, so byte 2200 keeps it.
  std::fill(bytes().begin(), bytes().end(), 0x11);
  sndUpdate();
  for (size_t i = 0; i < 2200; ++i) ASSERT_EQ(bytes()[i], 0x80) << i;
  EXPECT_EQ(bytes()[2200], 0x11);
}

TEST_F(Mixer, EightBitOutputIsTheHighByteFlipped) {
  dsFakeConfig().acceptFormat = [](const WAVEFORMATEX& f) { return f.wBitsPerSample == 8 && f.nChannels == 1; };
  start(10, 2);
  std::vector<int8_t> s = ramp(3000);
  putSample(0, 0, 0, s);
  SoundRequest r = request(0, 0, 0);
  sndPlay(&r);
  sndUpdate();
  // For s = 1 the mix is 0x007F, whose high byte 0x00 becomes 0x80; for s = -1 it is 0xFF81, which
  // becomes 0x7F.
  for (size_t i = 0; i < 2200; ++i)
    ASSERT_EQ(bytes()[i], uint8_t((uint16_t(full2(s[i])) >> 8) ^ 0x80)) << i;
}

TEST_F(Mixer, StereoDuplicatesTheCentre) {
  dsFakeConfig().acceptFormat = [](const WAVEFORMATEX& f) { return f.wBitsPerSample == 16 && f.nChannels == 2; };
  start(10, 2);
  std::vector<int8_t> s = ramp(3000);
  putSample(0, 0, 0, s);
  SoundRequest r = request(0, 0, 0);
  sndPlay(&r);
  sndUpdate();
  // A frame is four bytes here, left then right, and both must equal the mono value at full level,
  // not half of it.
  for (size_t i = 0; i < 2200; ++i) {
    ASSERT_EQ(le16(bytes(), 4 * i), full2(s[i])) << i;
    ASSERT_EQ(le16(bytes(), 4 * i + 2), full2(s[i])) << i;
  }
}

TEST_F(Mixer, PartsAcrossTheBufferEndArriveInTwoPiecesAndStayContinuous) {
  start(10, 2);
  std::vector<int8_t> s = ramp(1000);
  putSample(0, 0, 0, s);
  SoundRequest r = request(0, 0, 0, -1);
  sndPlay(&r);
  bool sawTwoPieces = false;
  uint64_t frames = 0;
  // 110 parts are 24200 frames, more than the 22050 the buffer holds, so writing passes its end
  // once. The limit on rounds stops the test if no part ever becomes free.
  for (int i = 0; i < 1000 && frames < 110 * 220; ++i) {
    const PartDescriptor* part = dsoundNextPart();
    if (!part) {
      dsFakeAdvance(440);
      continue;
    }
    if (part->second) {
      sawTwoPieces = true;
      // A hundred whole parts end at byte 44000 of 44100. The next one gets the last 50 frames
      // there and its other 170 at the start of the buffer.
      EXPECT_EQ(part->firstFrames, 50u);   // the part at 44000 holds 100 bytes before the end
      EXPECT_EQ(part->secondFrames, 170u);
    }
    mixPart(part, &sndVoiceTable);
    dsoundCommitPart();
    frames += 220;
  }
  ASSERT_TRUE(sawTwoPieces);
  // Every byte holds the last frame written there; the stream is s looped.
  for (uint32_t p = 0; p < 44100; p += 2) {
    // The start of the buffer was written twice: byte 0 held frame 0 and then frame 22050, so
    // s[50] is expected there. From frame 2150 on, the first pass is still in place.
    uint64_t f = p / 2;
    while (f + 22050 < frames) f += 22050;
    if (f >= frames) continue;
    ASSERT_EQ(le16(bytes(), p), full2(s[f % 1000])) << p;
  }
}

}  // namespace
