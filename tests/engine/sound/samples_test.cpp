// The sample readers on datakit fixtures, bank directory trees and the envelope.
#include "tests/engine/sound/sound_fixture.h"

#include <string>

#include "datakit/bank.h"
#include "datakit/bytes.h"
#include "datakit/gf1.h"
#include "datakit/rw8.h"
#include "datakit/wav.h"
#include "datakit/xi.h"
#include "platform/host/files.h"
#include "tests/support/tempdir.h"

using namespace soundtest;

namespace {

// Sample files are built in memory by datakit, written to a temporary directory that serves as the
// file root, loaded by one of the readers and then looked up by bank, program and sample number.
// The later tests load whole program and bank directories, where the names choose the numbers, and
// check freeing, the envelope and sign flipping. The sample table is shared between tests, so it
// is reset before and freed after each one. The table keeps the records, so a pointer from
// sampleFind is good only until its slot is freed or replaced.
class Samples : public ::testing::Test {
 protected:
  qxtest::TempDir dir;
  void SetUp() override {
    fsSetRoot(dir.path());
    sampleBankReset();
  }
  void TearDown() override {
    sampleFreeAllBanks();
    // The root is moved off the temporary directory before the fixture, and dir with it, is
    // destroyed.
    fsSetRoot(".");
  }
  void put(const std::string& rel, const std::vector<uint8_t>& bytes) { dir.write(rel, bytes); }
};

std::vector<int16_t> wave16(size_t n) {
  std::vector<int16_t> v(n);
  // The remainder is made an int before 30000 is taken off, so values can go negative. They run
  // from -30000 to 29999; index 5 gives 4885 - 30000 = -25115.
  for (size_t i = 0; i < n; ++i) v[i] = int16_t(int((i * 977) % 60000) - 30000);
  return v;
}
std::vector<int8_t> wave8(size_t n) { return ramp(n); }

TEST(SampleFormats, HeaderSizesAreFixed) {
  datakit::Gf1Wave g;
  // Ten 8-bit values must add exactly ten bytes, with nothing after the data.
  g.data.assign(10, 1);
  EXPECT_EQ(datakit::gf1Patch(g).size(), datakit::kGf1HeaderBytes + 10);
  datakit::XiSample x;
  x.values.assign(10, 1);
  EXPECT_EQ(datakit::xiInstrument(x).size(), datakit::kXiDataStart + 10);
}

TEST_F(Samples, WaveSixteenBitWithSamplerLoop) {
  datakit::WavFile w;
  w.data = datakit::wavPcm16(wave16(1000));  // 2000 data bytes
  w.sampler = true;
  w.loopStart = 100;
  w.loopEnd = 400;
  w.rate = 11025;
  w.before.push_back({"LIST", {1, 2, 3}});  // an odd chunk: padded
  // A second data chunk must not be joined to the first: the length stays 1000, not 2000.
  w.after.push_back({"data", datakit::wavPcm16(wave16(1000))});
  put("a.wav", datakit::wavFile(w));
  // The name differs in case from the file on disk, so the lookup must ignore case.
  ASSERT_EQ(sampleLoadWav("A.WAV", 1, 2, 3), 1u);
  SampleRecord* r = sampleFind(1, 2, 3);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->length, 1000);
  EXPECT_EQ(r->bits, 16u);
  EXPECT_EQ(r->rate, 11025u);
  EXPECT_EQ(r->loopStart, 100);
  // The loop end is not counted: 400 - 100 = 300.
  EXPECT_EQ(r->loopLength, 300);
  // 16-bit values are stored as they stand, without the sign change that 8-bit ones get.
  EXPECT_EQ(static_cast<int16_t*>(r->data)[5], wave16(1000)[5]);
}

TEST_F(Samples, WaveVariants) {
  struct Case {
    const char* what;
    uint16_t bits;
    size_t dataBytes;
    bool sampler;
    uint32_t loopCount;
    int32_t length, loopStart, loopLength;
  };
  // A 12-bit sample takes two bytes, so 2000 bytes make 1000 samples. Without a sampler chunk, or
  // with a loop count of 0, the loop covers the whole sample. A loop from 400 to 9000 in 500
  // samples is cut at the end and leaves 100.
  for (const Case& c : {Case{"12-bit counts as 16", 12, 2000, false, 0, 1000, 0, 1000},
                        Case{"sampler loop count 0", 8, 500, true, 0, 500, 0, 500},
                        Case{"loop past the end", 8, 500, true, 1, 500, 400, 100},
                        Case{"8-bit", 8, 301, false, 0, 301, 0, 301}}) {
    datakit::WavFile w;
    w.bits = c.bits;
    w.data.assign(c.dataBytes, 0x80);
    w.sampler = c.sampler;
    w.loopCount = c.loopCount;
    // The loop points are the same for each case, but they count only where a sampler chunk with a
    // loop is written.
    w.loopStart = 400;
    w.loopEnd = 9000;
    put("v.wav", datakit::wavFile(w));
    ASSERT_EQ(sampleLoadWav("v.wav", 0, 0, 0), 1u) << c.what;
    SampleRecord* r = sampleFind(0, 0, 0);
    EXPECT_EQ(r->length, c.length) << c.what;
    EXPECT_EQ(r->loopStart, c.loopStart) << c.what;
    EXPECT_EQ(r->loopLength, c.loopLength) << c.what;
    if (c.bits == 8) {
      EXPECT_EQ(static_cast<int8_t*>(r->data)[0], 0) << c.what;  // 0x80 turned signed
    }
  }
}

TEST_F(Samples, MalformedWavesAreRefusedAndLeaveTheSlot) {
  // The slot is filled first, so that a failed load can be seen to leave the old record in place,
  // checked by its address.
  putSample(0, 0, 0, wave8(100));
  SampleRecord* before = sampleFind(0, 0, 0);
  // Gives a valid mono 16-bit file of 100 data bytes, in which each case then spoils one thing.
  auto base = [] {
    datakit::WavFile w;
    w.data = datakit::wavPcm16(wave16(50));
    return w;
  };
  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
  { auto w = base(); w.formatTag = 3; cases.push_back({"not PCM", datakit::wavFile(w)}); }
  { auto w = base(); w.channels = 2; cases.push_back({"stereo", datakit::wavFile(w)}); }
  { auto w = base(); w.bits = 24; cases.push_back({"24-bit", datakit::wavFile(w)}); }
  {
    auto bytes = datakit::wavFile(base());
    // The data chunk still claims 100 bytes, but only 90 are left.
    bytes.resize(bytes.size() - 10);
    cases.push_back({"data chunk cut short", bytes});
  }
  {
    auto bytes = datakit::wavFile(base());
    // The RIFF header and the fmt chunk header take 20 bytes, so only 10 of the format fields
    // remain.
    bytes.resize(30);
    cases.push_back({"fmt cut short", bytes});
  }
  {
    auto bytes = datakit::wavFile(base());
    datakit::Bytes b;
    b.data = bytes;
    // Offset 40 is the size field of the data chunk, whose bytes start at 44. In 32 bits, 44 +
    // 0xFFFFFFF0 wraps to 28, so an end position worked out that way would seem to lie inside the
    // file.
    b.putU32(40, 0xFFFFFFF0u);  // data chunk size far past the end
    cases.push_back({"huge chunk size", b.data});
  }
  { auto w = base(); w.riffSizeOverride = 20; cases.push_back({"RIFF size hides data", datakit::wavFile(w)}); }
  {
    auto w = base();
    // The RIFF size leaves out the first 8 bytes of the file, so the file size less 8 is the exact
    // value and the 100 is the excess.
    w.riffSizeOverride = int64_t(datakit::wavFile(w).size()) - 8 + 100;
    cases.push_back({"RIFF size past the end", datakit::wavFile(w)});
  }
  {
    auto w = base();
    // Four bytes more are promised, but a chunk header needs eight.
    w.riffSizeOverride = int64_t(datakit::wavFile(w).size()) - 8 + 4;
    cases.push_back({"RIFF size promises a part of a chunk header", datakit::wavFile(w)});
  }
  { std::vector<uint8_t> b = {'R', 'I', 'F', 'X'}; cases.push_back({"magic", b}); }
  cases.push_back({"empty file", {}});
  for (auto& [what, bytes] : cases) {
    put("bad.wav", bytes);
    EXPECT_EQ(sampleLoadWav("bad.wav", 0, 0, 0), 0u) << what;
    EXPECT_EQ(sampleFind(0, 0, 0), before) << what;
  }
  EXPECT_EQ(sampleLoadWav("missing.wav", 0, 0, 0), 0u);
}

TEST_F(Samples, PatchReadsTheFirstWave) {
  struct Case { uint8_t modes; uint32_t loopStart, loopEnd; int32_t length, wantStart, wantLength; };
  // Bit 0 of modes means 16-bit: the 200 bytes become 100 samples, and the loop points, given in
  // bytes, are halved (10 and 50 give start 5, length 20). An end past the data is cut to it, so
  // 150 to 900 leaves 50. An end at or before the start makes the loop run to the end of the
  // sample: 30 to 30 gives 170, and 80 to 40 gives 120.
  for (const Case& c : {Case{0, 10, 50, 200, 10, 40}, Case{1, 10, 50, 100, 5, 20},
                        Case{2, 30, 30, 200, 30, 170}, Case{0, 150, 900, 200, 150, 50},
                        Case{0, 80, 40, 200, 80, 120}}) {
    datakit::Gf1Wave g;
    for (int i = 0; i < 200; ++i) g.data.push_back(uint8_t(i * 3));
    g.modes = c.modes;
    g.loopStart = c.loopStart;
    g.loopEnd = c.loopEnd;
    g.rate = 8000;
    put("p.pat", datakit::gf1Patch(g));
    ASSERT_EQ(sampleLoadPatch("p.pat", 0, 1, 2), 1u) << int(c.modes);
    SampleRecord* r = sampleFind(0, 1, 2);
    EXPECT_EQ(r->length, c.length);
    EXPECT_EQ(r->bits, c.modes & 1 ? 16u : 8u);
    EXPECT_EQ(r->rate, 8000u);
    EXPECT_EQ(r->loopStart, c.wantStart) << int(c.modes) << " " << c.loopStart;
    EXPECT_EQ(r->loopLength, c.wantLength) << int(c.modes) << " " << c.loopEnd;
    if (c.modes == 2) {
      // Mode 2 marks unsigned data, which is made signed by flipping the top bit: 3 becomes 0x83.
      EXPECT_EQ(static_cast<uint8_t*>(r->data)[1], uint8_t(3 ^ 0x80));
    }
  }
}

TEST_F(Samples, MalformedPatchesAreRefused) {
  datakit::Gf1Wave g;
  g.data.assign(100, 1);
  // One case claims 101 bytes where 100 exist, just past the limit. Another claims 2^32 - 2, which
  // would wrap if added to an offset in 32 bits.
  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
  { auto b = datakit::gf1Patch(g); b[9] = '0'; cases.push_back({"version", b}); }
  { auto b = datakit::gf1Patch(g); b.resize(334); cases.push_back({"short header", b}); }
  { auto w = g; w.waveSizeOverride = 101; cases.push_back({"wave past the end", datakit::gf1Patch(w)}); }
  { auto w = g; w.waveSizeOverride = 0xFFFFFFFE; cases.push_back({"wave size 2^32 - 2", datakit::gf1Patch(w)}); }
  for (auto& [what, bytes] : cases) {
    put("bad.pat", bytes);
    EXPECT_EQ(sampleLoadPatch("bad.pat", 0, 0, 0), 0u) << what;
    // Nothing was stored here before, so a refused file must leave the slot empty.
    EXPECT_EQ(sampleFind(0, 0, 0), nullptr) << what;
  }
}

TEST_F(Samples, XiUndoesTheDeltaCoding) {
  for (bool sixteen : {false, true}) {
    datakit::XiSample x;
    if (sixteen) {
      // The file holds differences between neighbours, and some don't fit the sample width. From
      // index 61 to 62 the value falls from 29597 to -29426, a step of -59023, so the loader's
      // running sum must wrap at 16 bits to get back to the original. The 8-bit wave does the same
      // at its width.
      for (int16_t v : wave16(300)) x.values.push_back(v);
    } else {
      for (int8_t v : wave8(300)) x.values.push_back(v);
    }
    x.sixteenBit = sixteen;
    x.loopStart = 40;
    // A loop length of 0 stands for a loop from its start to the end of the sample.
    x.loopLength = 0;
    put("i.xi", datakit::xiInstrument(x));
    ASSERT_EQ(sampleLoadXi("i.xi", 2, 0, 15), 1u);
    SampleRecord* r = sampleFind(2, 0, 15);
    EXPECT_EQ(r->length, 300);
    EXPECT_EQ(r->rate, 22050u);
    // The loop start is in bytes, so 40 is sample 20 in 16-bit data.
    EXPECT_EQ(r->loopStart, sixteen ? 20 : 40);
    EXPECT_EQ(r->loopLength, 300 - r->loopStart);
    for (int i = 0; i < 300; ++i) {
      int v = sixteen ? static_cast<int16_t*>(r->data)[i] : static_cast<int8_t*>(r->data)[i];
      ASSERT_EQ(v, x.values[i]) << sixteen << " " << i;
    }
  }
}

TEST_F(Samples, MalformedXiAndRawAreRefused) {
  datakit::XiSample x;
  x.values.assign(100, 5);
  auto shortFile = datakit::xiInstrument(x);
  shortFile.resize(337);
  put("short.xi", shortFile);
  // One more than the 100 values present; the next file claims the largest 32-bit length.
  x.lengthOverride = 101;
  put("long.xi", datakit::xiInstrument(x));
  x.lengthOverride = 0xFFFFFFFF;
  put("huge.xi", datakit::xiInstrument(x));
  for (const char* f : {"short.xi", "long.xi", "huge.xi", "missing.xi"})
    EXPECT_EQ(sampleLoadXi(f, 0, 0, 0), 0u) << f;
  EXPECT_EQ(sampleFind(0, 0, 0), nullptr);
}

TEST_F(Samples, EmptySamplesLoadAndHoldNothing) {
  datakit::WavFile w;
  datakit::Gf1Wave g;
  datakit::XiSample x;
  // The four empty files sort before one with ten values, so the load must carry on past them.
  // Each empty file still gets a record, of length 0.
  ASSERT_TRUE(datakit::writeProgramDir(dir.file("empty"), {{"0.wav", datakit::wavFile(w)},
                                                           {"1.pat", datakit::gf1Patch(g)},
                                                           {"2.xi", datakit::xiInstrument(x)},
                                                           {"3.rw8", {}},
                                                           {"4.rw8", datakit::rw8Raw(wave8(10))}}));
  EXPECT_EQ(sampleLoadProgram("EMPTY", 1, 2), 1u);
  for (int i = 0; i < 5; ++i) {
    SampleRecord* r = sampleFind(1, 2, i);
    ASSERT_NE(r, nullptr) << i;
    EXPECT_EQ(r->length, i == 4 ? 10 : 0) << i;
    EXPECT_EQ(r->loopStart, 0) << i;
    EXPECT_EQ(r->loopLength, r->length) << i;
  }
}

TEST_F(Samples, RawLoopsTheWholeFile) {
  put("r.rw8", datakit::rw8Raw(wave8(777)));
  // Bank 7 and program 127 are the highest accepted; 8 and 128 are refused.
  ASSERT_EQ(sampleLoadRaw8("r.rw8", 7, 127, 0), 1u);
  SampleRecord* r = sampleFind(7, 127, 0);
  EXPECT_EQ(r->length, 777);
  EXPECT_EQ(r->loopStart, 0);
  EXPECT_EQ(r->loopLength, 777);
  EXPECT_EQ(r->bits, 8u);
  EXPECT_EQ(static_cast<int8_t*>(r->data)[3], wave8(777)[3]);
}

TEST_F(Samples, ProgramDirectoryNamesSampleNumbers) {
  auto raw = [](size_t n) { return datakit::rw8Raw(wave8(n)); };
  datakit::Gf1Wave g;
  g.data.assign(123, 9);
  // The digits at the start of a name give the sample number, and the extension, in either case,
  // picks the reader. Names without leading digits, with another extension or with a number above
  // 15 are passed over. Some of those hold bytes that no reader would accept, so a load that
  // returns 1 shows they were not tried.
  datakit::writeProgramDir(dir.file("prog"),
                           {{"3boom.wav", datakit::wavFile([] {
                               datakit::WavFile w;
                               w.bits = 8;
                               w.data.assign(50, 0x80);
                               return w;
                             }())},
                            {"03echo.PAT", datakit::gf1Patch(g)},
                            {"readme.txt", {1, 2}},
                            {"x1.wav", {1, 2}},
                            {"7drum.wav.bak", {1, 2}},
                            {"16big.rw8", raw(10)},
                            {"1a.Rw8", raw(20)},
                            {"2b.xi", raw(5)},
                            {"ENGINE.INF", {0, 0}}});
  ASSERT_EQ(sampleLoadProgram("PROG", 0, 9), 0u);  // 2b.xi is not an instrument: loading stops there
  // 1a.Rw8 sorts before the broken file, so it was already stored, and it stays after the failure.
  EXPECT_EQ(sampleFind(0, 9, 1)->length, 20);
  EXPECT_EQ(sampleFind(0, 9, 7), nullptr);
  std::filesystem::remove(dir.file("prog/2b.xi"));
  // A backslash at the end of the path is accepted.
  ASSERT_EQ(sampleLoadProgram("PROG\\", 0, 9), 1u);
  // Names sort "03echo.PAT" before "3boom.wav": the WAVE file, read later, holds slot 3.
  EXPECT_EQ(sampleFind(0, 9, 3)->length, 50);
  EXPECT_EQ(sampleFind(0, 9, 1)->length, 20);
  for (int s : {0, 2, 7, 15}) EXPECT_EQ(sampleFind(0, 9, s), nullptr) << s;
  // A missing directory counts as an empty program: the load returns 1, but the old samples are
  // gone.
  EXPECT_EQ(sampleLoadProgram("nowhere", 0, 9), 1u);
  EXPECT_EQ(sampleFind(0, 9, 3), nullptr);  // loading frees the program first
  EXPECT_EQ(sampleLoadProgram("PROG", 8, 0), 0u);
  EXPECT_EQ(sampleLoadProgram("PROG", 0, 128), 0u);
}

TEST_F(Samples, BankDirectoryNamesPrograms) {
  auto raw = datakit::rw8Raw(wave8(100));
  // Leading digits of a folder name give the program number. A name that starts with a dot and a
  // number above 127 are skipped without failing the bank.
  ASSERT_TRUE(datakit::writeBankDir(dir.file("bank"), {{"00", {{"0.rw8", raw}}},
                                                      {"12engine", {{"5.rw8", raw}}},
                                                      {"sfx", {{"1.rw8", raw}}},
                                                      {".hidden", {{"2.rw8", raw}}},
                                                      {"200", {{"2.rw8", raw}}},
                                                      {"7", {{"0.xi", {1, 2, 3}}, {"1.rw8", raw}}}}));
  // A plain file among the folders must not stop the load.
  put("bank/9file.rw8", raw);
  // No folder names program 50, so this sample can go only by the bank being freed.
  putSample(3, 50, 0, wave8(10));
  ASSERT_EQ(sampleLoadBank("BANK\\", 3), 1u);
  // "sfx" has no digits: it is program 0 too, and being later in the order it replaces "00".
  EXPECT_EQ(sampleFind(3, 0, 0), nullptr);
  EXPECT_NE(sampleFind(3, 0, 1), nullptr);
  EXPECT_EQ(sampleFind(3, 0, 2), nullptr);
  EXPECT_NE(sampleFind(3, 12, 5), nullptr);
  EXPECT_EQ(sampleFind(3, 50, 0), nullptr);  // the bank was freed first
  EXPECT_EQ(sampleFind(3, 7, 1), nullptr);   // its first file failed: the program stops there
  EXPECT_EQ(sampleLoadBank("nowhere", 3), 1u);
  EXPECT_EQ(sampleLoadBank("BANK", 8), 0u);
  // The load of a missing bank has already emptied bank 3, so there is nothing left to free and
  // the result is 0.
  EXPECT_EQ(sampleFreeBank(3), 0u);
}

// Fuzz-found: a folder name holding backslashes was joined into the path as several components.
TEST_F(Samples, BankFolderNamesAreOneComponent) {
  auto raw = datakit::rw8Raw(wave8(100));
  ASSERT_TRUE(datakit::writeBankDir(dir.file("a/b/bank"), {{"0\\..\\..\\..", {{"1.rw8", raw}}},
                                                          {"2\\..\\..", {{"1.rw8", raw}}},
                                                          {"4", {{"1.rw8", raw}}}}));
  // These two files would land in slot 3 if the folder names were split at their backslashes.
  put("a/3.rw8", raw);    // where "0\..\..\.." leads
  put("a/b/3.rw8", raw);  // where "2\..\.." leads
  // Backslashes in the caller's own path do separate folders, unlike those in a name found on
  // disk.
  ASSERT_EQ(sampleLoadBank("A\\B\\BANK", 1), 1u);
  // Both folders are left out altogether, so not even the 1.rw8 stored in them is loaded.
  for (int program : {0, 2})
    for (int s = 0; s < SND_SAMPLES; ++s) EXPECT_EQ(sampleFind(1, program, s), nullptr) << program << " " << s;
  EXPECT_NE(sampleFind(1, 4, 1), nullptr);
}

TEST_F(Samples, FreeingBySlotProgramAndBank) {
  putSample(1, 2, 3, wave8(100));
  putSample(1, 2, 4, wave8(100));
  putSample(1, 5, 0, wave8(100));
  // Freeing returns 1 when something was held and 0 when the slot is empty or its number out of
  // range, so a second call gives 0.
  EXPECT_EQ(sampleFree(1, 2, 3), 1u);
  EXPECT_EQ(sampleFree(1, 2, 3), 0u);
  EXPECT_EQ(sampleFree(1, 2, 16), 0u);
  EXPECT_EQ(sampleFreeProgram(1, 2), 1u);
  EXPECT_EQ(sampleFind(1, 2, 4), nullptr);
  EXPECT_EQ(sampleFreeProgram(1, 2), 0u);
  // Program 5 still holds a sample, so there is something in the bank to free.
  EXPECT_EQ(sampleFreeBank(1), 1u);
  EXPECT_EQ(sampleFind(1, 5, 0), nullptr);
  EXPECT_EQ(sampleFreeBank(-1), 0u);
}

TEST_F(Samples, EnvelopeFollowsTheAmplitude) {
  // 129 samples: segments of 2; loud in the first half, silent in the second.
  std::vector<int8_t> v(129, 0);
  // Swinging between -100 and 100 gives the largest change between neighbours, which is what the
  // envelope measures.
  for (int i = 0; i < 64; ++i) v[i] = (i & 1) ? 100 : -100;
  SampleRecord* r = putSample(0, 0, 0, v);
  // The step is 2^32 divided by the segment length, here 2^32 / 2.
  EXPECT_EQ(r->envelopeStep, 0x80000000u);
  // Segment 0: |(-100)-100| + |100-(-100)| = 400, x 256 / 2 = 51200: seven halvings to 255 or less.
  EXPECT_EQ(r->envelopeShift, 8 - 8);
  // 51200 >> 8 is 200, which fits a byte. Segment 0 also reads sample 2, the first of the next
  // segment, which is why 64 segments of 2 need 129 samples.
  EXPECT_EQ(r->envelope[0], 51200 >> 8);
  EXPECT_EQ(r->envelope[63], 0);
  EXPECT_EQ(sampleEnvelopeStep(0), 0u);
  // 2^32 / 1 doesn't fit in 32 bits, so a length of 1 gives 0, as a length of 0 does.
  EXPECT_EQ(sampleEnvelopeStep(1), 0u);
  EXPECT_EQ(sampleEnvelopeStep(3), 0x55555555u);
  // Shorter than 65 samples: no division by a segment length of 0.
  SampleRecord* s = putSample(0, 0, 1, {10, -10, 10});
  EXPECT_EQ(s->envelopeStep, 0u);
  EXPECT_GT(s->envelope[0], 0);
  SampleRecord* one = putSample(0, 0, 2, {10});
  // A single sample has no neighbour to differ from, so its envelope is 0.
  EXPECT_EQ(one->envelope[0], 0);
}

TEST_F(Samples, FlipSign) {
  SampleRecord* r = putSample(0, 0, 0, {0, 1, -128});
  EXPECT_EQ(sampleFlipSign(r), 1u);
  // The top bit of each byte is flipped in place: 0 becomes 0x80, and -128, stored as 0x80,
  // becomes 0.
  EXPECT_EQ(static_cast<uint8_t*>(r->data)[0], 0x80);
  EXPECT_EQ(static_cast<uint8_t*>(r->data)[2], 0x00);
  r->bits = 12;
  EXPECT_EQ(sampleFlipSign(r), 0u);
  // The bank still holds this record, so its width is put back before the banks are freed.
  r->bits = 8;
}

}  // namespace
