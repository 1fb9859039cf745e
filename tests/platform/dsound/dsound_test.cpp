/*
 * Drives IDirectSound and its buffers over two backends: a fake whose cursor, refusals and lost
 * buffers are steered by the dsFake calls, and, in builds with SDL2, SDL itself. The tests keep to
 * one order of calls: create the device, set the cooperative level, create a buffer, give a
 * primary its format, then lock or play. What a test creates is held in a Device, which releases
 * it on leaving scope. The backend choice and the win32 configuration outlive a test, so tests
 * that pick a backend put it back through an OnExit guard.
 */
#include "platform/dsound/dsound.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/options.h"
#include "platform/win32/audio.h"
#include "platform/win32/win32.h"
#include "tests/support/guards.h"

namespace {

// Derives the two dependent fields from the others: 2 channels of 16 bits at 22050 Hz make a block
// of 4 bytes and 88200 bytes a second.
WAVEFORMATEX pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = uint16_t(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

// Releases buffers before the device, also when a failed ASSERT leaves the test early. Members
// that were never created stay null and are skipped.
struct Device {
  IDirectSound* ds = nullptr;
  IDirectSoundBuffer* primary = nullptr;
  IDirectSoundBuffer* secondary = nullptr;
  ~Device() {
    if (secondary) secondary->Release();
    if (primary) primary->Release();
    if (ds) ds->Release();
  }
};

// A primary buffer is asked for with no size and no format; both are settled later by SetFormat.
HRESULT createPrimary(Device& d) {
  DSBUFFERDESC desc{DSBUFFERDESC_BYTES, DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
  return d.ds->CreateSoundBuffer(&desc, &d.primary, nullptr);
}

class FakeDs : public ::testing::Test {
 protected:
  void SetUp() override { dsFakeReset(); }
  // Runs after the test body has returned, when its Device is already destroyed, so an object
  // still counted here is a leaked reference.
  void TearDown() override { EXPECT_EQ(dsFakeLiveObjects(), 0); }
};

TEST_F(FakeDs, LevelsAndFormatsAreRefusedAsConfigured) {
  dsFakeConfig().refuseWritePrimary = true;
  dsFakeConfig().acceptFormat = [](const WAVEFORMATEX& f) { return f.nChannels == 2; };
  Device d;
  ASSERT_EQ(DirectSoundCreate(nullptr, &d.ds, nullptr), DS_OK);
  EXPECT_NE(d.ds->SetCooperativeLevel(nullptr, DSSCL_WRITEPRIMARY), DS_OK);
  // The refusal is for the one level only: the same device object still takes another.
  ASSERT_EQ(d.ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
  ASSERT_EQ(createPrimary(d), DS_OK);
  WAVEFORMATEX mono = pcm(1, 22050, 16), stereo = pcm(2, 22050, 16);
  EXPECT_EQ(d.primary->SetFormat(&mono), DSERR_BADFORMAT);
  EXPECT_EQ(d.primary->SetFormat(&stereo), DS_OK);
  // The device and its primary buffer; the refused calls changed nothing in the count.
  EXPECT_EQ(dsFakeLiveObjects(), 2);
}

TEST_F(FakeDs, LockWrapsIntoTwoPiecesAndLostBuffersNeedRestore) {
  Device d;
  ASSERT_EQ(DirectSoundCreate(nullptr, &d.ds, nullptr), DS_OK);
  ASSERT_EQ(d.ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
  WAVEFORMATEX f = pcm(1, 22050, 16);
  DSBUFFERDESC desc{DSBUFFERDESC_BYTES, 0xE8, 1000, 0, &f};
  ASSERT_EQ(d.ds->CreateSoundBuffer(&desc, &d.secondary, nullptr), DS_OK);
  void *p1, *p2;
  uint32_t n1, n2;
  // 900 + 300 runs 200 past the end of the 1000 bytes: 100 are left before the end and 200 come
  // from the start.
  ASSERT_EQ(d.secondary->Lock(900, 300, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 200u);
  EXPECT_EQ(static_cast<uint8_t*>(p1) - dsFakeBufferBytes()->data(), 900);
  EXPECT_EQ(p2, dsFakeBufferBytes()->data());
  std::memset(p2, 0x42, n2);
  EXPECT_EQ(d.secondary->Unlock(p1, n1, p2, n2), DS_OK);
  EXPECT_EQ((*dsFakeBufferBytes())[199], 0x42);
  // A range that does not reach past the end has no second piece: null and zero, which Unlock is
  // then given back.
  ASSERT_EQ(d.secondary->Lock(0, 100, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(n2, 0u);
  d.secondary->Unlock(p1, n1, p2, n2);
  // The offset must lie below the size, so 1000 is already out, and the length may not exceed the
  // size.
  EXPECT_NE(d.secondary->Lock(1000, 10, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_NE(d.secondary->Lock(0, 1001, &p1, &n1, &p2, &n2, 0), DS_OK);

  // The loss holds for Lock and Play alike until Restore is called.
  dsFakeLoseBuffers();
  EXPECT_EQ(d.secondary->Lock(0, 10, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(d.secondary->Play(0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST);
  EXPECT_EQ(d.secondary->Restore(), DS_OK);
  EXPECT_EQ(d.secondary->Lock(0, 10, &p1, &n1, &p2, &n2, 0), DS_OK);
  d.secondary->Unlock(p1, n1, p2, n2);

  // Fails the next Lock only; the one after it works again.
  dsFakeFailLocks(1, DSERR_GENERIC);
  EXPECT_EQ(d.secondary->Lock(0, 10, &p1, &n1, &p2, &n2, 0), DSERR_GENERIC);
  EXPECT_EQ(d.secondary->Lock(0, 10, &p1, &n1, &p2, &n2, 0), DS_OK);
  d.secondary->Unlock(p1, n1, p2, n2);
}

TEST_F(FakeDs, PlayCursorMovesOnlyWhenTheTestMovesIt) {
  Device d;
  ASSERT_EQ(DirectSoundCreate(nullptr, &d.ds, nullptr), DS_OK);
  ASSERT_EQ(d.ds->SetCooperativeLevel(nullptr, DSSCL_WRITEPRIMARY), DS_OK);
  ASSERT_EQ(createPrimary(d), DS_OK);
  WAVEFORMATEX f = pcm(1, 22050, 16);
  ASSERT_EQ(d.primary->SetFormat(&f), DS_OK);
  DSBCAPS caps{DSBCAPS_BYTES, 0, 0, 0, 0};
  ASSERT_EQ(d.primary->GetCaps(&caps), DS_OK);
  // One second of the format: 22050 frames of 2 bytes.
  EXPECT_EQ(caps.dwBufferBytes, 44100u);
  ASSERT_EQ(d.primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_TRUE(dsFakePlaying());
  uint32_t play, write;
  dsFakeAdvance(44000);
  dsFakeAdvance(300);
  d.primary->GetCurrentPosition(&play, &write);
  // 44000 + 300 = 44300, less one round of 44100.
  EXPECT_EQ(play, 200u);
  DSCAPS dc{};
  dc.dwSize = DSCAPS_BYTES;
  // Set with the device already made: GetCaps reads the configuration at the time of the call.
  dsFakeConfig().emulatedDriver = true;
  ASSERT_EQ(d.ds->GetCaps(&dc), DS_OK);
  EXPECT_EQ(dc.dwFlags & DSCAPS_EMULDRIVER, DSCAPS_EMULDRIVER);
}

TEST_F(FakeDs, CreationFailureLeavesNothing) {
  dsFakeConfig().createFails = true;
  // Starts as a non-null value that is never followed, so that the null below shows the failed
  // call cleared it.
  IDirectSound* ds = reinterpret_cast<IDirectSound*>(1);
  EXPECT_NE(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  EXPECT_EQ(ds, nullptr);
}

#ifdef QX_HAVE_SDL2
using qxtest::EnvVar;

// The SDL2 backend on SDL's dummy audio driver, which every SDL build has: a device that does not
// open is a failure, not a machine without sound.
TEST(SdlDs, AcceptsTheFirstFormatAndKeepsWrittenBytes) {
  // Set before the device is opened, and undone when the test ends.
  EnvVar driver("SDL_AUDIODRIVER", "dummy");
  win32Configure(Win32Config{});
  dsoundSetBackend(DsBackend::Sdl);
  qxtest::OnExit autoBackend([] { dsoundSetBackend(DsBackend::Auto); });
  Device d;
  ASSERT_EQ(DirectSoundCreate(nullptr, &d.ds, nullptr), DS_OK);
  ASSERT_EQ(d.ds->SetCooperativeLevel(nullptr, DSSCL_WRITEPRIMARY), DS_OK);
  ASSERT_EQ(createPrimary(d), DS_OK);
  WAVEFORMATEX stereo = pcm(2, 22050, 16), mono = pcm(1, 22050, 16);
  EXPECT_EQ(d.primary->SetFormat(&stereo), DSERR_BADFORMAT);
  ASSERT_EQ(d.primary->SetFormat(&mono), DS_OK) << "the dummy device opens";
  DSBCAPS caps{DSBCAPS_BYTES, 0, 0, 0, 0};
  ASSERT_EQ(d.primary->GetCaps(&caps), DS_OK);
  EXPECT_EQ(caps.dwBufferBytes, 44100u);
  void *p1, *p2;
  uint32_t n1, n2;
  // 100 bytes up to the end at 44100, then 100 from the start.
  ASSERT_EQ(d.primary->Lock(44000, 200, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 100u);
  std::memset(p1, 7, n1);
  std::memset(p2, 9, n2);
  ASSERT_EQ(d.primary->Unlock(p1, n1, p2, n2), DS_OK);
  // Begins one byte before the earlier lock, so byte 1 of the first piece is offset 44000, the
  // first 7 written. The first piece is 101 bytes long, which leaves one byte, the 9 at offset 0,
  // for the second.
  ASSERT_EQ(d.primary->Lock(43999, 102, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(static_cast<uint8_t*>(p1)[1], 7);
  EXPECT_EQ(static_cast<uint8_t*>(p2)[0], 9);
  d.primary->Unlock(p1, n1, p2, n2);
  DSCAPS dc{};
  dc.dwSize = DSCAPS_BYTES;
  ASSERT_EQ(d.ds->GetCaps(&dc), DS_OK);
  EXPECT_EQ(dc.dwFlags & DSCAPS_EMULDRIVER, 0u);
  EXPECT_EQ(d.primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(d.primary->Stop(), DS_OK);
}

// A run that went headless for want of a display opens no audio device either: it gets the fake,
// which --sound-out writes, as a run given --headless does.
TEST(DsBackendChoice, ARunWithoutADisplayGetsTheFake) {
  EnvVar display("DISPLAY", ""), wayland("WAYLAND_DISPLAY", "");
  optionsClear();
  dsoundSetBackend(DsBackend::Auto);
  // Starting the display changes the configuration shared by the whole process, so both it and the
  // backend are reset for the tests that follow.
  qxtest::OnExit fresh([] {
    win32Configure(Win32Config{});
    dsoundSetBackend(DsBackend::Auto);
  });
  qxtest::Captured out(qxtest::Captured::Stdout);
  EXPECT_EQ(win32StartDisplay("test", Win32Config{}, false), Win32Backend::Headless);
  EXPECT_EQ(out.text(), "test: headless (no display)\n");
  EXPECT_TRUE(win32StartedHeadless());
  // Auto is settled by how the display started, so this must be asked after win32StartDisplay.
  EXPECT_EQ(dsoundBackend(), DsBackend::Fake);
}

// No sound card: here ALSA is sent to a device that does not exist (without ALSA, SDL cannot start
// the driver at all). The first failure is one line of ours, none of the sound library's, and every
// later start fails at once without trying again.
TEST(SdlDs, AMissingDeviceIsSaidOnceAndNotTriedAgain) {
  EnvVar driver("SDL_AUDIODRIVER", "alsa"), device("AUDIODEV", "qx-no-such-device");
  win32Configure(Win32Config{});
  dsoundSetBackend(DsBackend::Sdl);
  qxtest::OnExit fresh([] {
    win32Configure(Win32Config{});
    dsoundSetBackend(DsBackend::Auto);
  });
  qxtest::Captured captured(qxtest::Captured::Stderr);
  // Counts the starts that got as far as a device object. The first may do so and fail only at
  // SetFormat; the later three must be turned away by DirectSoundCreate, hence at most 1.
  int created = 0;
  for (int i = 0; i < 4; ++i) {
    Device d;
    if (DirectSoundCreate(nullptr, &d.ds, nullptr) != DS_OK) continue;
    ++created;
    ASSERT_EQ(d.ds->SetCooperativeLevel(nullptr, DSSCL_WRITEPRIMARY), DS_OK);
    ASSERT_EQ(createPrimary(d), DS_OK);
    WAVEFORMATEX mono = pcm(1, 22050, 16);
    EXPECT_NE(d.primary->SetFormat(&mono), DS_OK);
  }
  const std::string err = captured.text();
  // Compares everything written to stderr over all four starts, so a repeated line or one from the
  // sound library fails the test.
  EXPECT_EQ(err, "no audio device: running silent\n");
  EXPECT_LE(created, 1) << "a start after the failure tried the device again";
  EXPECT_TRUE(win32AudioFailed());
  EXPECT_FALSE(win32AudioInit());
  // The remembered failure lasts until the next win32Configure, which clears it.
  win32Configure(Win32Config{});
  EXPECT_FALSE(win32AudioFailed()) << "a fresh configuration tries again";
}
#endif

}  // namespace
