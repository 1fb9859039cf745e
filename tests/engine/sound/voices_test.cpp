// Voice handles, limits and the module's states.
#include "tests/engine/sound/sound_fixture.h"

using namespace soundtest;

namespace {

// Samples are made in memory, started with sndPlay on the fake device and followed through the
// handles it returns. A handle has the voice index in its upper 16 bits and a generation in the
// lower 16. Setting a voice's rate to 0 ends it, mixReapVoices makes it free again, and the next
// start there raises the generation so that old handles stop matching. The remaining tests check
// ranges and the module's states: -1 stopped, 0 paused, 1 running.
class Voices : public SoundTest {};

TEST_F(Voices, FirstHandleIsTheLastVoiceWithGenerationOne) {
  start();
  putSample(0, 0, 0, ramp(1000));
  SoundRequest r = request(0, 0, 0);
  VoiceHandle h = sndPlay(&r);
  EXPECT_EQ(h, (255u << 16) | 1u);
  ASSERT_NE(sndVoice(h), nullptr);
  EXPECT_EQ(sndVoice(h), &sndVoiceTable.voices[255]);
  EXPECT_EQ(sndVoice(h)->rate, 22050u);  // rate 0 plays at the sample's own
  // Voices are handed out from the top of the table down, so the second start gets 254.
  EXPECT_EQ(sndPlay(&r), (254u << 16) | 1u);
}

TEST_F(Voices, StaleHandlesFindNothingValidOnesOutliveTheirSound) {
  start();
  putSample(0, 0, 0, ramp(1000));
  SoundRequest r = request(0, 0, 0);
  VoiceHandle h = sndPlay(&r);
  sndVoice(h)->rate = 0;  // ended, not yet reused
  EXPECT_NE(sndVoice(h), nullptr);
  mixReapVoices(&sndVoiceTable);
  // Reaping alone doesn't make a handle stale; only the next start in that voice does.
  EXPECT_NE(sndVoice(h), nullptr);
  VoiceHandle h2 = sndPlay(&r);  // reuses voice 255
  EXPECT_EQ(h2, (255u << 16) | 2u);
  EXPECT_EQ(sndVoice(h), nullptr);
  EXPECT_NE(sndVoice(h2), nullptr);
  EXPECT_EQ(sndVoice(0), nullptr);
  // Index 300 lies past the 256 voices, so it must be refused before the table is read.
  EXPECT_EQ(sndVoice((300u << 16) | 1u), nullptr);
}

TEST_F(Voices, GenerationWrapsToOneNeverZero) {
  start();
  putSample(0, 0, 0, ramp(100));
  SoundRequest r = request(0, 0, 0);
  VoiceHandle h = 0;
  for (int i = 0; i < 65536; ++i) {
    h = sndPlay(&r);
    ASSERT_EQ(h >> 16, 255u);
    ASSERT_NE(h & 0xFFFF, 0u);
    // From here the generation has its top bit set (0x8001), which would break a comparison made
    // on signed 16-bit values.
    if (i == 0x8000) {
      ASSERT_NE(sndVoice(h), nullptr);  // high generations work like the others
    }
    // Ending and reaping in each round brings the next start back to voice 255, so one generation
    // counter takes all 65536 steps.
    sndVoice(h)->rate = 0;
    mixReapVoices(&sndVoiceTable);
  }
  EXPECT_EQ(h & 0xFFFF, 1u);  // the 65536th start: 65535 + 1 wraps past 0 to 1
}

TEST_F(Voices, RatesAreCutAndIndicesRefused) {
  start();
  putSample(0, 0, 0, ramp(100));
  struct Case { int rate; uint32_t want; };
  // Rates above 160000 are cut to it. -5 ends there too, as a huge unsigned number would.
  for (const Case& c : {Case{0, 22050}, Case{200000, 160000}, Case{160000, 160000}, Case{-5, 160000},
                        Case{11025, 11025}}) {
    SoundRequest r = request(0, 0, 0, 0, c.rate);
    Voice* v = sndVoice(sndPlay(&r));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->rate, c.want) << c.rate;
  }
  // The last request is within range but names an empty slot; the others are just outside one of
  // the limits.
  for (SoundRequest r : {request(8, 0, 0), request(-1, 0, 0), request(0, 128, 0), request(0, 0, 16),
                         request(0, 0, -1), request(0, 1, 0)})
    EXPECT_EQ(sndPlay(&r), 0u) << r.bank << " " << r.program << " " << r.sample;
}

TEST_F(Voices, The257thVoiceIsRefusedUntilOneIsReaped) {
  start();
  putSample(0, 0, 0, ramp(100));
  SoundRequest r = request(0, 0, 0, -1);
  VoiceHandle first = sndPlay(&r);
  for (int i = 1; i < 256; ++i) ASSERT_NE(sndPlay(&r), 0u) << i;
  EXPECT_EQ(sndPlay(&r), 0u);
  sndVoice(first)->rate = 0;
  mixReapVoices(&sndVoiceTable);
  // The reaped voice is the only free one, so the new start must get index 255.
  EXPECT_EQ(sndPlay(&r) >> 16, 255u);
}

TEST_F(Voices, MasterVolumeRange) {
  start();
  for (int v : {0x10001, -1}) EXPECT_EQ(sndMasterVolume(v), 0u) << v;
  // A refused volume leaves the old one standing, here the full 0x10000.
  EXPECT_EQ(sndVoiceTable.masterVolume, 0x10000);
  EXPECT_EQ(sndMasterVolume(45850), 1u);
  EXPECT_EQ(sndVoiceTable.masterVolume, 45850);
}

TEST_F(Voices, SecondInitFailsAndExitAllowsAnother) {
  start();
  SoundSetup s{10, 100, 6};
  EXPECT_EQ(sndInit(&s), 0u);
  EXPECT_EQ(sndExit(), 1u);
  EXPECT_EQ(sndExit(), 0u);
  EXPECT_EQ(sndUpdate(), 0u);
  EXPECT_EQ(sndInit(&s), 1u);
}

TEST_F(Voices, SilentModeWhenNoOutputOpens) {
  dsFakeConfig().createFails = true;
  SoundSetup s{10, 100, 6};
  ASSERT_EQ(sndInit(&s), 1u);
  EXPECT_TRUE(sndIsSilent());
  putSample(0, 0, 0, ramp(100));
  SoundRequest r = request(0, 0, 0);
  EXPECT_EQ(sndPlay(&r), 0u);
  // This would be the first handle of a running module; in silent mode it finds nothing.
  EXPECT_EQ(sndVoice((255u << 16) | 1u), nullptr);
  EXPECT_EQ(sndUpdate(), 1u);
  EXPECT_EQ(sndMasterVolume(100), 0u);
  EXPECT_EQ(sndPause(), 1u);
  // Pausing reports success in silent mode but leaves the state at running.
  EXPECT_EQ(sndState(), 1);
  EXPECT_EQ(sndResume(), 1u);
  EXPECT_EQ(sndExit(), 1u);
  EXPECT_EQ(sampleFind(0, 0, 0), nullptr);  // exit freed the banks
}

TEST_F(Voices, FailedMixerStartLeavesTheModuleStopped) {
  SoundSetup s{10, 100, 1};  // one voice mixed at once is outside 2..256
  EXPECT_EQ(sndInit(&s), 0u);
  EXPECT_EQ(sndState(), -1);
  // A start that fails in the mixer must not leave an output open.
  EXPECT_EQ(dsFakeLiveObjects(), 0);
  s.voicesMixed = 0x10006;  // only the low 16 bits count
  EXPECT_EQ(sndInit(&s), 1u);
  EXPECT_EQ(mixConfig.voicesMixed, 6u);
}

TEST_F(Voices, PauseKeepsVoicesAndResumeReopens) {
  start();
  putSample(0, 0, 0, ramp(1000));
  SoundRequest r = request(0, 0, 0, -1);
  VoiceHandle h = sndPlay(&r);
  EXPECT_EQ(sndPause(), 1u);
  EXPECT_EQ(sndState(), 0);
  // Pausing closes the output and releases its objects, while the voices stay in their table.
  EXPECT_EQ(dsFakeLiveObjects(), 0);
  EXPECT_NE(sndVoice(h), nullptr);
  EXPECT_NE(sndPlay(&r), 0u);  // a paused module still starts voices
  EXPECT_EQ(sndUpdate(), 1u);
  EXPECT_EQ(sndResume(), 1u);
  EXPECT_EQ(sndState(), 1);
  EXPECT_TRUE(dsoundIsOpen());
  EXPECT_NE(sndVoice(h), nullptr);
}

TEST_F(Voices, ResumeInAnotherFormatRebuildsTheMixer) {
  start();
  putSample(0, 0, 0, ramp(2000));
  SoundRequest r = request(0, 0, 0, -1);
  sndPlay(&r);
  sndPause();
  // Only a format unlike the first one is accepted now, so the reopened output differs in rate,
  // width and channels.
  dsFakeConfig().acceptFormat = [](const WAVEFORMATEX& f) {
    return f.nChannels == 2 && f.nSamplesPerSec == 44100 && f.wBitsPerSample == 8;
  };
  sndResume();
  // The mixer must take over the new format, since the part size changes with it: 220 frames
  // become 441.
  EXPECT_EQ(mixConfig.rate, 44100u);
  EXPECT_EQ(mixConfig.framesPerPart, 441u);
  EXPECT_EQ(mixConfig.bits, 8u);
  EXPECT_EQ(mixConfig.channelsM1, 1u);
  EXPECT_EQ(sndUpdate(), 1u);
  // An offset above 0 shows that a part was mixed and committed in the new format.
  EXPECT_GT(dsoundWriteOffset(), 0u);
}

}  // namespace
