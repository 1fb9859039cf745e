// Opening the output, its window ahead of the play cursor, and what it does when the device fails.
#include "tests/engine/sound/sound_fixture.h"

#include <string>

#include "platform/win32/win32.h"
#include "tests/support/guards.h"

using namespace soundtest;

namespace {

// The output is driven directly through dsoundOpen, dsoundNextPart, dsoundCommitPart and
// dsoundClose, against a fake device that records calls, counts live objects and fails on request.
// A test configures the fake first, opens the output, moves the play cursor by hand and then
// checks which part is offered. Two tests also go through the sound module, to see silence written
// and to see it fall back to silent mode. The fake's state is shared, so it is reset before each
// test and again for each round of a loop.
class Output : public SoundTest {
 protected:
  void TearDown() override {
    // These tests mostly open the output without sndInit, so it is closed here before the base
    // class expects zero live objects.
    dsoundClose();
    SoundTest::TearDown();
  }
  static std::vector<std::string> formatsTried() {
    std::vector<std::string> out;
    // rfind with position 0 matches only at the start of the string, so this keeps the SetFormat
    // calls in the order they were made.
    for (const std::string& c : dsFakeCalls())
      if (c.rfind("SetFormat", 0) == 0) out.push_back(c);
    return out;
  }
};

bool only(const WAVEFORMATEX& f, uint16_t ch, uint32_t rate, uint16_t bits) {
  return f.nChannels == ch && f.nSamplesPerSec == rate && f.wBitsPerSample == bits;
}

TEST_F(Output, WritePrimaryTakesTheFirstFormat) {
  sndLatencyParts = 10;
  ASSERT_EQ(dsoundOpen(), 1u);
  EXPECT_EQ(dsoundOpen(), 0u);  // already open
  EXPECT_TRUE(dsoundWritePrimary());
  EXPECT_EQ(formatsTried(), std::vector<std::string>{"SetFormat 1 22050 16"});
  // 22050 / 100 is 220.5, rounded down to 220 frames. At two bytes a frame a part is 440 bytes,
  // and ten parts of latency make 4400.
  EXPECT_EQ(dsoundFormat().framesPerPart, 220u);
  EXPECT_EQ(dsoundLatencyBytes(), 10u * 440u);
  EXPECT_TRUE(dsFakePlaying());
  EXPECT_EQ(dsFakeLiveObjects(), 2);
}

TEST_F(Output, FormatsAreTriedInOrder) {
  // Accepting only the last format of the list makes the open walk through all six.
  dsFakeConfig().acceptFormat = [](const WAVEFORMATEX& f) { return only(f, 2, 44100, 8); };
  sndLatencyParts = 5;
  ASSERT_EQ(dsoundOpen(), 1u);
  std::vector<std::string> want = {"SetFormat 1 22050 16", "SetFormat 2 22050 16", "SetFormat 1 44100 16",
                                   "SetFormat 1 22050 8",  "SetFormat 2 22050 8",  "SetFormat 2 44100 8"};
  EXPECT_EQ(formatsTried(), want);
  const SoundOutputFormat& f = dsoundFormat();
  EXPECT_EQ(f.rate, 44100u);
  EXPECT_EQ(f.bits, 8u);
  // channelsM1 and bytesM1 hold the count less one: two channels give 1, and one byte per sample
  // gives 0.
  EXPECT_EQ(f.channelsM1, 1u);
  EXPECT_EQ(f.framesPerPart, 441u);
  EXPECT_EQ(f.bytesM1, 0u);
}

TEST_F(Output, BothLevelsAreAskedForTheMainWindow) {
  win32Configure(Win32Config{});
  // The guard also runs when an ASSERT leaves the test early, so later tests find the default
  // configuration.
  qxtest::OnExit fresh([] { win32Configure(Win32Config{}); });
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "snd";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "snd", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(win32MainWindow(), w);
  for (bool refuse : {false, true}) {
    dsFakeReset();
    dsFakeConfig().refuseWritePrimary = refuse;
    ASSERT_EQ(dsoundOpen(), 1u);
    EXPECT_EQ(dsFakeCooperativeWindow(), static_cast<void*>(w)) << refuse;
    // Closed in each round, because dsoundOpen returns 0 while the output is already open.
    dsoundClose();
  }
}

TEST_F(Output, ExclusiveLevelPlaysAOneSecondSecondaryBuffer) {
  struct Case { bool emulated; bool capsFail; uint32_t latency; };
  // The ten parts asked for are 4400 bytes. A normal driver adds 880 (two parts) for 5280; an
  // emulated one adds 11880 (27 parts) for 16280. When the capabilities can't be read, the larger
  // figure is used.
  for (const Case& c : {Case{false, false, 5280}, Case{true, false, 16280}, Case{false, true, 16280}}) {
    dsFakeReset();
    dsFakeConfig().refuseWritePrimary = true;
    dsFakeConfig().emulatedDriver = c.emulated;
    dsFakeConfig().deviceCapsFail = c.capsFail;
    sndLatencyParts = 10;
    ASSERT_EQ(dsoundOpen(), 1u);
    EXPECT_FALSE(dsoundWritePrimary());
    EXPECT_EQ(dsoundBufferBytes(), 44100u);
    EXPECT_EQ(dsoundLatencyBytes(), c.latency) << c.emulated << c.capsFail;
    std::vector<std::string> calls = dsFakeCalls();
    // Level 4 is write-primary and level 3 is exclusive: the second is asked for only after the
    // first is refused.
    EXPECT_EQ(calls[1], "SetCooperativeLevel 4");
    EXPECT_EQ(calls[2], "SetCooperativeLevel 3");
    EXPECT_EQ(calls.back(), "CreateSecondary 44100 232");
    // One object more than with a writable primary buffer: the secondary buffer.
    EXPECT_EQ(dsFakeLiveObjects(), 3);
    dsoundClose();
    EXPECT_EQ(dsFakeLiveObjects(), 0);
  }
}

TEST_F(Output, LatencyIsCutToTheBufferLessOnePart) {
  // 500 parts would be 220000 bytes, far more than the buffer holds. The cut to 43660 leaves one
  // part of 440 bytes that can still be written.
  sndLatencyParts = 500;
  ASSERT_EQ(dsoundOpen(), 1u);
  EXPECT_EQ(dsoundLatencyBytes(), 44100u - 440u);
  EXPECT_NE(dsoundNextPart(), nullptr);
}

TEST_F(Output, WindowAheadOfThePlayCursor) {
  dsFakeConfig().refuseWritePrimary = true;
  sndLatencyParts = 10;
  ASSERT_EQ(dsoundOpen(), 1u);  // latency 5280, write offset 0
  // The window is one part long and starts at the play cursor plus the latency, modulo the buffer
  // size. Here 38820 + 5280 = 44100, which wraps to 0. No part is offered while the write offset
  // lies in the window.
  dsFakeSetPlayCursor(44100 - 5280);  // window starts at 0: the write offset is inside
  EXPECT_EQ(dsoundNextPart(), nullptr);
  dsFakeSetPlayCursor(44100 - 5280 - 439);  // window [44100 - 439, 1): still inside
  EXPECT_EQ(dsoundNextPart(), nullptr);
  dsFakeSetPlayCursor(44100 - 5280 + 1);  // window starts one byte after the write offset
  const PartDescriptor* p = dsoundNextPart();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->firstFrames, 220u);
  EXPECT_EQ(p->second, nullptr);
  dsoundCommitPart();
  EXPECT_EQ(dsoundWriteOffset(), 440u);
}

TEST_F(Output, WriteOffsetWrapsAndTheWrappingPartComesInTwoPieces) {
  sndLatencyParts = 10;
  ASSERT_EQ(dsoundOpen(), 1u);
  int parts = 0;
  // The cursor moves on one part whenever none is free. The guard bounds the loop, so an output
  // that stalls fails the check below instead of hanging; 100 parts of 440 bytes end at 44000.
  for (int guard = 0; guard < 1000 && parts < 100; ++guard) {
    if (!dsoundNextPart()) {
      dsFakeAdvance(440);
      continue;
    }
    dsoundCommitPart();
    parts++;
  }
  ASSERT_EQ(dsoundWriteOffset(), 44000u);
  dsFakeSetPlayCursor(0);  // window [4400, 4840): the part at 44000 is free
  const PartDescriptor* p = dsoundNextPart();
  ASSERT_NE(p, nullptr);
  // From 44000 to the end there are 100 bytes, or 50 frames. The other 170 frames go to the start
  // of the buffer, so the offset ends at 340.
  EXPECT_EQ(p->firstFrames, 50u);
  EXPECT_EQ(p->secondFrames, 170u);
  EXPECT_EQ(p->second, dsFakeBufferBytes()->data());
  dsoundCommitPart();
  EXPECT_EQ(dsoundWriteOffset(), 340u);
}

TEST_F(Output, LostBufferIsRestoredAndThatPartSkipped) {
  sndLatencyParts = 10;
  ASSERT_EQ(dsoundOpen(), 1u);
  dsFakeLoseBuffers();
  // The call that finds the buffer lost restores it, sets it playing again and gives up its part;
  // the next call gets one.
  EXPECT_EQ(dsoundNextPart(), nullptr);
  EXPECT_EQ(dsFakeCalls().back(), "Restore");
  EXPECT_TRUE(dsFakePlaying());
  EXPECT_NE(dsoundNextPart(), nullptr);
  dsoundCommitPart();
  // An error other than a lost buffer costs one part too, and the following call succeeds.
  dsFakeFailLocks(1, DSERR_GENERIC);
  EXPECT_EQ(dsoundNextPart(), nullptr);
  EXPECT_NE(dsoundNextPart(), nullptr);
  dsoundCommitPart();
}

TEST_F(Output, FlushSilencesAndStopsUntilTheNextPart) {
  for (bool eight : {false, true}) {
    dsFakeReset();
    if (eight) dsFakeConfig().acceptFormat = [](const WAVEFORMATEX& f) { return f.wBitsPerSample == 8; };
    start(10, 2);
    putSample(0, 0, 0, ramp(30000));
    SoundRequest r = request(0, 0, 0);
    sndPlay(&r);
    // The update writes audible data, so the silence check below has something to clear.
    sndUpdate();
    uint32_t offset = dsoundWriteOffset();
    EXPECT_EQ(sndSilence(), 0u);
    EXPECT_FALSE(dsFakePlaying());
    // 8-bit output is unsigned with its midpoint at 0x80, while 16-bit output is signed and silent
    // at 0.
    uint8_t silence = eight ? 0x80 : 0;
    for (uint8_t b : *dsFakeBufferBytes()) ASSERT_EQ(b, silence);
    EXPECT_EQ(dsoundWriteOffset(), offset);
    // Moving the cursor on by a part lets the next update write again, and that write restarts
    // play.
    dsFakeAdvance(440);
    sndUpdate();
    EXPECT_TRUE(dsFakePlaying());
    // Needed in each round: sndInit, called by start, fails while the module is running.
    sndExit();
  }
}

TEST_F(Output, NothingIsLeftOpenAfterAFailedOpen) {
  struct Case { const char* what; void (*set)(DsFakeConfig&); };
  const Case cases[] = {
      {"create", [](DsFakeConfig& c) { c.createFails = true; }},
      {"levels", [](DsFakeConfig& c) { c.refuseWritePrimary = c.refuseExclusive = true; }},
      {"primary", [](DsFakeConfig& c) { c.primaryCreateFails = true; }},
      {"formats", [](DsFakeConfig& c) { c.acceptFormat = [](const WAVEFORMATEX&) { return false; }; }},
      {"formats exclusive", [](DsFakeConfig& c) {
         // Refusing the first level as well brings the format failure about on the exclusive path,
         // which has its own objects to release.
         c.refuseWritePrimary = true;
         c.acceptFormat = [](const WAVEFORMATEX&) { return false; };
       }},
      {"secondary", [](DsFakeConfig& c) { c.refuseWritePrimary = c.secondaryCreateFails = true; }},
      {"caps", [](DsFakeConfig& c) { c.bufferCapsFail = true; }},
      {"caps exclusive", [](DsFakeConfig& c) { c.refuseWritePrimary = c.bufferCapsFail = true; }},
  };
  for (const Case& c : cases) {
    dsFakeReset();
    c.set(dsFakeConfig());
    EXPECT_EQ(dsoundOpen(), 0u) << c.what;
    EXPECT_FALSE(dsoundIsOpen()) << c.what;
    EXPECT_EQ(dsFakeLiveObjects(), 0) << c.what;
    EXPECT_EQ(dsoundNextPart(), nullptr) << c.what;
    SoundSetup s{10, 100, 6};
    // A missing output is no failure for the module: it starts in silent mode and reports success.
    EXPECT_EQ(sndInit(&s), 1u) << c.what;
    EXPECT_TRUE(sndIsSilent()) << c.what;
    sndExit();
  }
}

}  // namespace
