/*
 * Checks how a ghost file on disk becomes samples, a best time and a five-part ghost car, and what
 * is left behind when the file is refused. Most tests build a GhostRun, alter one thing, turn it
 * into bytes with gstFile, write it where LoadGhost looks and then read the globals. ready() has
 * to run before LoadGhost, since the ghost meshes are made from the loaded car set and placed by
 * car 0. The checks of GhostFileHoldsRun and ParseGhostFile work on bytes in memory instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "datakit/gst.h"
#include "engine/core/maths.h"
#include "tests/game/sim/race_fixture_cars.h"

namespace {

// Puts the race in mode 2 with the ghost on and points GhostSamples at a zeroed buffer. Since the
// buffer starts at 0, buffer[2].x still being 0 after a load shows that no samples were copied.
class GhostLoad : public CarsFixture {
 protected:
  std::vector<GhostSample> buffer = std::vector<GhostSample>(GHOST_SAMPLES);

  void SetUp() override {
    CarsFixture::SetUp();
    raceMode = 2;
    raceGhost = 1;
    raceSetup.ghostCar = 1;
    SetTrackNames();
    GhostSamples = buffer.data();
  }
  void ready() {
    loadCarSet();
    CreateCars();
    CarRecords[0].heading = kPi / 2;
  }
  std::string path() const { return std::string("GHOSTS/") + trackShortName + ".GST"; }
  // The first three samples differ from each other, so sample 2 reads x 2, z -2 and progress 14.
  // The rest are all 9, a valid angle, which lets a test see that the last slot of the buffer was
  // filled too.
  datakit::GhostRun run(int16_t model = 5, int16_t track = 2) const {
    datakit::GhostRun r;
    r.model = model;
    r.track = track;
    r.bestTime = 6543;
    r.name = "XYZ";
    for (int k = 0; k < 3; ++k) r.samples.push_back({int16_t(k), 40, int16_t(-k), 1, 2, 3, int16_t(k * 7)});
    r.samples.resize(datakit::kGhostSamples, {9, 9, 9, 9, 9, 9, 9});
    return r;
  }
};

TEST_F(GhostLoad, GoodFileGivesSamplesAndTheGhostCar) {
  ready();
  dir.write(path(), datakit::gstFile(run()));
  LoadGhost();
  EXPECT_EQ(GhostModel, 5);
  EXPECT_EQ(GhostBestTime, 6543);
  EXPECT_STREQ(GhostName, "XYZ");
  EXPECT_EQ(GhostRecordingFull, 0);
  EXPECT_EQ(raceGhost, 1);
  EXPECT_EQ(buffer[2].x, 2);
  EXPECT_EQ(buffer[2].z, -2);
  EXPECT_EQ(buffer[2].progress, 14);
  EXPECT_EQ(buffer[GHOST_SAMPLES - 1].tiltAlong, 9);
  ASSERT_NE(GhostHandles, nullptr);
  const ObjectHandle& body = GhostHandles[0];
  ASSERT_NE(body.object, nullptr);
  // Loading only creates the objects; they stay unplaced until DrawGhost puts them on the track.
  EXPECT_EQ(body.placed, 0);
  EXPECT_EQ(body.object->mesh, GhostBodyMesh);
  EXPECT_EQ(body.object->param1, 110);
  EXPECT_EQ(body.object->kind, 0);
  // The quarter turn set in ready() comes out as 900 tenths of a degree.
  EXPECT_EQ(body.angle2, 900);
  EXPECT_EQ(body.x, int32_t(CarRecords[0].x));
  // Vertices as the car set's (shifted) body; each triangle an additive one of colour 1.
  const Mesh expectBody[2 + 9 + 5] = {3, 1, Mesh(-80), 0, Mesh(-40), 90, Mesh(-40), 40, 10, Mesh(-55), 0, 28, 0, 1, 2, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(GhostBodyMesh[i], expectBody[i]) << i;
  for (int w = 0; w < 4; ++w) {
    const ObjectHandle& h = GhostHandles[1 + w];
    ASSERT_NE(h.object, nullptr);
    EXPECT_EQ(h.object->mesh, GhostWheelMeshes[w]);
    EXPECT_EQ(h.object->kind, 1);
    EXPECT_EQ(h.object->param1, 200);
    // Word 2 is the x of the wheel's first vertex and word 4 its z, both moved by the wheel's
    // place on the car. Word 11 follows the 2 header words and 3 vertices, so it starts the first
    // triangle.
    EXPECT_EQ(int32_t(GhostWheelMeshes[w][2]), kWheelX[w]);
    EXPECT_EQ(int32_t(GhostWheelMeshes[w][4]), -8 + kWheelZ[w]);
    EXPECT_EQ(GhostWheelMeshes[w][11], 28u);
  }
}

// The expected size is a minimum: extra bytes at the end are ignored, while a file one byte short
// is refused.
TEST_F(GhostLoad, LongerFileReadsItsFirstBytes) {
  ready();
  datakit::GhostRun r = run();
  r.length += 100;
  dir.write(path(), datakit::gstFile(r));
  LoadGhost();
  EXPECT_EQ(GhostBestTime, 6543);
  EXPECT_NE(GhostHandles, nullptr);
}

TEST_F(GhostLoad, OtherTrackShowsAndRecordsNothing) {
  ready();
  dir.write(path(), datakit::gstFile(run(5, 4)));
  LoadGhost();
  // The full flag is what keeps this ghost from running, so raceGhost can stay 1. The best time is
  // still taken from the file, but the samples and handles are not.
  EXPECT_EQ(GhostRecordingFull, 1);
  EXPECT_EQ(GhostBestTime, 6543);
  EXPECT_EQ(GhostHandles, nullptr);
  EXPECT_EQ(buffer[2].x, 0);
  EXPECT_EQ(raceGhost, 1);
}

TEST_F(GhostLoad, UnreadableFilesTurnTheGhostOff) {
  struct Case {
    const char* what;
    int16_t model;
    size_t length;  // 0: no file
  };
  for (const Case& c : {Case{"missing", 5, 0}, Case{"short", 5, datakit::kGhostFileBytes - 1},
                        Case{"empty", 5, 1}, Case{"model 11", 11, datakit::kGhostFileBytes},
                        Case{"model -1", -1, datakit::kGhostFileBytes}}) {
    SCOPED_TRACE(c.what);
    raceGhost = 1;
    raceSetup.ghostCar = 1;
    // 77 is a marker: a refused file must replace it with GHOST_NO_TIME, not leave the time of an
    // earlier load.
    GhostBestTime = 77;
    ready();
    // Each pass starts without a file, so a case that writes none cannot read the one left by the
    // pass before.
    std::filesystem::remove(dir.file(path()));
    if (c.length) {
      datakit::GhostRun r = run(c.model);
      r.length = c.length;
      dir.write(path(), datakit::gstFile(r));
    }
    LoadGhost();
    EXPECT_EQ(raceGhost, 0);
    EXPECT_EQ(raceSetup.ghostCar, 1) << "the player's choice stays for the next time trial";
    EXPECT_EQ(GhostBestTime, GHOST_NO_TIME);
    EXPECT_EQ(GhostHandles, nullptr);
    EXPECT_EQ(buffer[2].x, 0);
  }
}

// A file holds a run only as the recording writes one: a best time above 0 and every angle
// wrapped into [0, 2pi) x 1024. Any other file races no ghost car and shows no ghost row.
TEST_F(GhostLoad, FilesThatHoldNoRunRaceNoGhost) {
  struct Case {
    const char* what;
    std::function<void(datakit::GhostRun&)> change;
    bool run;
  };
  // A full turn is 2pi x 1024 = 6433.98, which cuts to 6433, so 6434 is the first heading no
  // recording can hold. The bad angles sit in samples 0, 500 and 21599 and in all three angle
  // fields, so a check of only the first samples or of one field would fail here.
  const Case cases[] = {
      {"best time 0", [](datakit::GhostRun& r) { r.bestTime = 0; }, false},
      {"best time -1", [](datakit::GhostRun& r) { r.bestTime = -1; }, false},
      {"best time 1", [](datakit::GhostRun& r) { r.bestTime = 1; }, true},
      {"heading 6434", [](datakit::GhostRun& r) { r.samples[500].heading = 6434; }, false},
      {"tilt across -1", [](datakit::GhostRun& r) { r.samples[21599].tiltAcross = -1; }, false},
      {"tilt along -32768", [](datakit::GhostRun& r) { r.samples[0].tiltAlong = -32768; }, false},
      {"angles 0 and 6433", [](datakit::GhostRun& r) { r.samples[7] = {0, 0, 0, 6433, 0, 6433, 0}; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    raceGhost = 1;
    GhostBestTime = 77;
    ready();
    datakit::GhostRun r = run();
    c.change(r);
    dir.write(path(), datakit::gstFile(r));
    LoadGhost();
    EXPECT_EQ(raceGhost, c.run ? 1 : 0);
    EXPECT_EQ(ghostLoadedThisRace, c.run ? 1 : 0);
    EXPECT_EQ(GhostBestTime, c.run ? r.bestTime : GHOST_NO_TIME);
    EXPECT_EQ(GhostHandles != nullptr, c.run);
    EXPECT_EQ(buffer[2].x, c.run ? 2 : 0);
    // A case that loads leaves samples and handles behind. Without this reset the refused case
    // after it would see x 2 and a live handle.
    std::fill(buffer.begin(), buffer.end(), GhostSample{});
    GhostHandles = nullptr;
  }
}

// Bytes that only happen to name the car model and the track hold no run either.
TEST_F(GhostLoad, RandomBytesWithAHeaderAreNoRun) {
  // The fixed seed gives the same 20 files on every run.
  std::mt19937 random(56);
  for (int file = 0; file < 20; ++file) {
    std::vector<uint8_t> bytes(datakit::kGhostFileBytes);
    for (uint8_t& b : bytes) b = uint8_t(random());
    const uint8_t header[6] = {5, 0, 2, 0, 16, 0};  // model 5, track 2, 0.16 s
    std::copy(std::begin(header), std::end(header), bytes.begin());
    // The header is acceptable, so the angles have to give the file away. A random 16-bit value
    // falls in 0..6433 about one time in ten, and a sample needs three such values.
    EXPECT_EQ(GhostFileHoldsRun(bytes.data(), bytes.size()), 0) << file;
  }
  const std::vector<uint8_t> good = datakit::gstFile(run());
  EXPECT_EQ(GhostFileHoldsRun(good.data(), good.size()), 1);
  EXPECT_EQ(GhostFileHoldsRun(good.data(), good.size() - 1), 0);
}

TEST_F(GhostLoad, NameIsAlwaysTerminated) {
  ready();
  for (const char* name : {"AB", "ABCD"}) {
    datakit::GhostRun r = run();
    r.name = name;
    // With the buffer full of Q, the name compares equal only if the load writes the terminator
    // itself. "ABCD" shows that a fourth character is kept as well.
    std::memset(GhostName, 'Q', sizeof GhostName);
    dir.write(path(), datakit::gstFile(r));
    LoadGhost();
    EXPECT_STREQ(GhostName, name);
  }
}

TEST_F(GhostLoad, NothingIsReadWithoutTheOption) {
  // Each pass meets only one of the two conditions: mode 1 with raceGhost 1, then mode 2 with
  // raceGhost 0. Loading on either one alone would overwrite the 77.
  for (int mode : {1, 2}) {
    raceMode = mode;
    raceGhost = mode == 1;  // a single race never has the option; a time trial here has it off
    GhostBestTime = 77;
    ready();
    dir.write(path(), datakit::gstFile(run()));
    LoadGhost();
    EXPECT_EQ(GhostBestTime, 77);
    EXPECT_EQ(GhostHandles, nullptr);
  }
}

TEST_F(GhostLoad, BodyAbove2000WordsEndsTheProgram) {
  // 3 x 100 + 2 + 11 x 155 = 2007 words on model 5's body.
  tweak = [](int m, int part, datakit::MshMesh& mesh) {
    if (m != 5 || part != 0) return;
    mesh = datakit::MshMesh();
    for (int i = 0; i < 100; ++i) mesh.vertex(i, -i, 0);
    // 155 is the smallest count that passes 2000, since 154 triangles make 1996 words. The modulo
    // keeps the vertex numbers within the 100 vertices. The source mesh is what counts: as 5-word
    // ghost triangles the same body would need only 302 + 775 = 1077 words.
    for (int p = 0; p < 155; ++p) mesh.textured(17, p % 100, (p + 1) % 100, (p + 2) % 100, 0, 0, 0, 0, 0, 0, 0);
  };
  ready();
  dir.write(path(), datakit::gstFile(run()));
  expectFatal([] { LoadGhost(); }, "TO LITTLE CAR MSH MEMORY!!\n");
}

TEST_F(GhostLoad, ObjectFailuresEndTheProgram) {
  // A world with room for 0 or 1 objects: the body or the first wheel cannot be made.
  for (int32_t room : {0, 1}) {
    worldObjects = room;
    ready();
    dir.write(path(), datakit::gstFile(run()));
    // The message tells which part failed: with room 0 it is the body, with room 1 the body takes
    // the only object and the first wheel finds none.
    expectFatal([] { LoadGhost(); }, room ? "Error while creating ghost wheel\n" : "Error while creating ghostcar\n");
  }
}

// The parser only decodes and checks the length. Model -2, best time -1 and negative angles pass
// through unchanged, and refusing them is left to its callers. Track 300 is 44 + 256, so it needs
// both bytes in the right order.
TEST(GhostFileParse, ExplicitLittleEndianFields) {
  datakit::GhostRun r;
  r.model = -2;
  r.track = 300;
  r.bestTime = -1;
  r.name = "AB";
  r.samples = {{1, -2, 3, -4, 5, -6, 32767}};
  const std::vector<uint8_t> f = datakit::gstFile(r);
  GhostFile h{};
  std::vector<GhostSample> s(GHOST_SAMPLES);
  ASSERT_EQ(ParseGhostFile(f.data(), f.size(), &h, s.data()), 1);
  EXPECT_EQ(h.model, -2);
  EXPECT_EQ(h.track, 300);
  EXPECT_EQ(h.bestTime, -1);
  EXPECT_EQ(std::string(h.name, 2), "AB");
  EXPECT_EQ(h.name[2], 0);
  EXPECT_EQ(s[0].y, -2);
  EXPECT_EQ(s[0].tiltAlong, -6);
  EXPECT_EQ(s[0].progress, 32767);
  EXPECT_EQ(ParseGhostFile(f.data(), f.size() - 1, &h, s.data()), 0);
}

}  // namespace
