// The fake device left to itself: the play cursor follows the shared clock, and --sound-out
// writes what it passed over.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"

namespace {

// Each test gets a reset fake that follows the clock, and a .wav path named after the test. SetUp
// removes a file left by an earlier run, so whatever file() finds was written by this test.
class FakeClock : public ::testing::Test {
 protected:
  IDirectSound* ds = nullptr;
  IDirectSoundBuffer* primary = nullptr;
  std::string path;

  void SetUp() override {
    win32Configure(Win32Config{});
    optionsClear();
    dsFakeReset();
    dsFakeFollowClock();
    path = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".wav";
    std::remove(path.c_str());
  }
  void TearDown() override {
    // The buffer goes before the device that made it. Either may still be null when open() stopped
    // early.
    if (primary) primary->Release();
    if (ds) ds->Release();
    dsFakeCloseSoundOut();
    dsFakeReset();
    optionsClear();
  }
  // A written primary buffer of one second, 22050 Hz mono 16-bit, playing.
  void open() {
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_WRITEPRIMARY), DS_OK);
    DSBUFFERDESC d{DSBUFFERDESC_BYTES, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    ASSERT_EQ(primary->SetFormat(&f), DS_OK);
    ASSERT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  }
  uint32_t cursor() {
    uint32_t p = 0, w = 0;
    EXPECT_EQ(primary->GetCurrentPosition(&p, &w), DS_OK);
    return p;
  }
  // Writes straight into the fake's storage, without Lock and Unlock.
  void fill(uint8_t value) {
    std::vector<uint8_t>* b = dsFakeBufferBytes();
    std::memset(b->data(), value, b->size());
  }
  // A missing file and an empty one both come back as an empty vector.
  std::vector<uint8_t> file() {
    std::vector<uint8_t> out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      // An int, so that a 0xFF byte is not taken for EOF.
      int c;
      while ((c = std::fgetc(f)) != EOF) out.push_back(uint8_t(c));
      std::fclose(f);
    }
    return out;
  }
  // Reads n bytes, low byte first, by starting at the last one: 44 AC with n = 2 gives 0xAC44,
  // which is 44100.
  static uint32_t word(const std::vector<uint8_t>& b, size_t at, int n = 4) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
    return v;
  }
};

TEST_F(FakeClock, CursorFollowsTheClockAtTheBufferRate) {
  open();
  EXPECT_TRUE(dsFakeFollowsClock());
  EXPECT_EQ(cursor(), 0u);
  win32AdvanceClock(10000);  // 10 ms: 220.5 frames, whole frames only
  // 220 frames of 2 bytes.
  EXPECT_EQ(cursor(), 440u);
  win32AdvanceClock(990000);  // a second in all: round the ring
  EXPECT_EQ(cursor(), 0u);
  // 5512.5 frames, cut to 5512, which is 11024 bytes.
  win32AdvanceClock(250000);
  EXPECT_EQ(cursor(), 11024u);
  // Stopped, the cursor stays; playing again it goes on from there.
  primary->Stop();
  win32AdvanceClock(500000);
  EXPECT_EQ(cursor(), 11024u);
  primary->Play(0, 0, DSBPLAY_LOOPING);
  win32AdvanceClock(10000);
  // 220 frames on from 11024. The half frame pending at Stop is not carried over: with it the sum
  // would be 5733 frames, or 11466 bytes.
  EXPECT_EQ(cursor(), 11464u);
}

TEST_F(FakeClock, SteeringStopsTheClock) {
  open();
  // Moves the cursor 100 bytes and ends the following, so the 100 ms below, worth 4410 bytes, add
  // nothing.
  dsFakeAdvance(100);
  EXPECT_FALSE(dsFakeFollowsClock());
  win32AdvanceClock(100000);
  EXPECT_EQ(cursor(), 100u);
}

TEST_F(FakeClock, SoundOutWritesWhatThePlayCursorPassed) {
  optionsSet("sound-out", path);
  open();
  fill(0x11);
  win32AdvanceClock(100000);  // 4410 bytes
  // The position is read before the refill, so that the stretch passed so far goes out as 0x11 and
  // only the next one as 0x22.
  cursor();
  fill(0x22);
  win32AdvanceClock(100000);
  cursor();
  std::vector<uint8_t> w = file();
  ASSERT_EQ(w.size(), 44u + 8820u);
  EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 36 of header plus the data. The file is read
  // while sound-out is still open, so the sizes must be right after each write, not only at the
  // close.
  EXPECT_EQ(word(w, 4), 36u + 8820u);
  EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(word(w, 20, 2), 1u);
  EXPECT_EQ(word(w, 22, 2), 1u);
  EXPECT_EQ(word(w, 24), 22050u);
  EXPECT_EQ(word(w, 28), 44100u);
  EXPECT_EQ(word(w, 32, 2), 2u);
  EXPECT_EQ(word(w, 34, 2), 16u);
  EXPECT_EQ(std::string(w.begin() + 36, w.begin() + 40), "data");
  EXPECT_EQ(word(w, 40), 8820u);
  EXPECT_EQ(w[44], 0x11);
  EXPECT_EQ(w[44 + 4409], 0x11);
  EXPECT_EQ(w[44 + 4410], 0x22);
  // A jump of more than the buffer repeats what it holds.
  win32AdvanceClock(1500000);
  cursor();
  // 1.5 seconds are 66150 bytes, one and a half times round the 44100 byte ring.
  EXPECT_EQ(file().size(), 44u + 8820u + 66150u);
}

TEST_F(FakeClock, NoFileWithoutTheOption) {
  open();
  win32AdvanceClock(100000);
  cursor();
  EXPECT_TRUE(file().empty());
}

}  // namespace
