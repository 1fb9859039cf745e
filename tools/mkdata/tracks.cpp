/*
 * Builds the seven circuits as plain data, one function to a circuit, each filling a TrackPlan
 * from nothing and returning it by value. The circuits that need it pass their control points
 * through lower() right after listing them, so that the road ends up beneath the fixed TV cameras.
 * demoTracks() then gathers the plans in index order and copies each one's three cameras in from
 * kTvCameras. The name table, the camera table and the list of plans share one order, so a circuit
 * has to hold the same place in all three. The menus' palette is taken from the first plan, which
 * ties CANADA's colours to the menu scene.
 */
#include "tools/mkdata/tracks.h"

#include "datakit/palette.h"

namespace mkdata {

// Position i names the plan whose index is i, spelled exactly as that plan's own name. The extern
// declaration in the header has to be seen first: a const array at namespace scope would otherwise
// be private to this source.
const char* const kTrackNames[7] = {"CANADA", "USA", "CARIB", "BRAZIL", "AUSTRIA", "ICELAND", "JAPAN"};

namespace {

using datakit::ControlPoint;
using datakit::ForkPlan;
using datakit::LandmarkPlan;
using datakit::Rgb;
using datakit::Scenery;
using datakit::SectionRange;
using datakit::TrackPlan;

// The race's TV cameras (x, y, z, pitch, heading per track and camera); the layouts are fitted to
// them.
constexpr double kTvCameras[7][3][5] = {
      {{27271, 1380, 24168, 1.00, 1.71}, {25496, 685, 29226, 0.74, 4.67}, {20893, 930, 21161, 0.86, 0.46}},
      {{25763, 2415, 25466, 1.09, 3.95}, {25467, 580, 28550, 0.64, 4.52}, {27824, 930, 23659, 0.81, 5.87}},
      {{29574, -396, 24628, 1.10, 0.81}, {30184, -397, 21494, 0.95, 5.84}, {23627, -745, 29066, 0.82, 4.90}},
      {{19066, 895, 25362, 0.95, 2.42}, {25317, 1035, 21688, 1.06, 4.88}, {27566, -220, 32713, 0.76, 3.17}},
      {{25187, 245, 24708, 0.94, 0.27}, {29237, 155, 23979, 0.91, 5.11}, {23877, 1265, 20036, 1.03, 2.35}},
      {{26833, 290, 27697, 0.78, 0.28}, {21149, 660, 26885, 0.87, 0.41}, {19892, 190, 24149, 0.75, 5.04}},
      {{26307, 510, 28597, 0.88, 4.71}, {29128, 160, 25507, 0.65, 0.74}, {21943, 475, 24885, 0.84, 6.12}},
};

// Every control height moved by dh: the road is put under its TV cameras.
void lower(TrackPlan& t, double dh) {
  // Adds the same amount to each point, so the slopes between points stay as listed; a negative dh
  // lowers the road. It changes only points already in the list, so it has to run after control is
  // assigned. On an empty list it does nothing.
  for (ControlPoint& c : t.control) c.h += dh;
}

std::vector<int> range(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

// The pattern for the other circuits: any field a function doesn't set keeps TrackPlan's default,
// so compare the functions before assuming a value. Jumps and bridges are set only here, dips only
// in usa() and rails only in japan().
TrackPlan canada() {
  TrackPlan t;
  t.name = "CANADA";
  // Used unchecked as the row of kTvCameras, so it has to stay within 0 to 6 and be unique among
  // the plans.
  t.index = 0;
  // All seven lists start at {0, 0, 0} and none repeats that point at its end. The heights here
  // peak at 220, well under this track's lowest camera at 685, so no lower() call is needed.
  t.control = {{0, 0, 0},      {30, -6, 40},   {58, -2, 120},  {74, 14, 200},  {72, 36, 180},
               {58, 46, 120},  {50, 62, 60},   {60, 78, 20},   {82, 84, 0},    {94, 100, -40},
               {84, 116, -60}, {58, 118, -40}, {36, 106, 0},   {20, 90, 60},   {2, 94, 120},
               {-14, 106, 180}, {-30, 100, 220}, {-36, 80, 200}, {-26, 60, 140}, {-32, 38, 80},
               {-24, 16, 30}};
  t.sections = 180;
  t.width = 400;
  t.surface = 0;
  // Rain falls on the wet stretch; the skid and dust effects want every other road code too,
  // a gravel straight and a jump that lands on dirt.
  t.surfaces = {{46, 119, 6}, {22, 30, 2}, {32, 40, 3}, {140, 152, 4}, {168, 178, 3}};
  t.verge = 40;
  t.window = 350;
  // In each of the seven plans exactly one fork leaves out the last value and so keeps ForkPlan's
  // default, while the others set it to false. Here that is the fork at 155. Keep the pattern when
  // adding or moving a fork.
  t.forks = {{13, 6, -1, false}, {133, 6, 1, false}, {155, 7, -1}};
  // Lies inside the 168 to 178 surface stretch above, which is the dirt the jump lands on. Move
  // one and the other has to follow.
  t.jumps = {{171, 173, 0}};
  t.bridges = {93};
  // Every plan gives two groups, ending in 1 and 2, over stretches that don't overlap.
  t.groups = {{20, 34, 1}, {100, 114, 2}};
  // The lake lies beyond the barrier on the outside of the bend TV camera 1 looks across.
  t.landmarks = {{51, 1, 105, 5, 300, 1010, 3}, {100, -1, 106, 4, 160}, {30, -1, 120, 0, 260}, {125, 1, 120, 0, 220}};
  t.scenery = {Scenery::Pines, Scenery::Trees, Scenery::Trees, Scenery::Rocks};
  t.ambient = {3, 4, 5};
  t.emitters = {354};
  // These eight colours also make the menus' palette through menuScenePalette(), so a change here
  // recolours the menu scene as well as this track.
  t.colours = {{{150, 150, 160}, {70, 150, 60}, {140, 135, 125}, {60, 110, 200},
                {120, 80, 40}, {150, 100, 60}, {200, 220, 255}, {230, 60, 40}}};
  // The seeds go up by 100 a plan, from 100 here to 700 in japan(), so no two plans share one.
  t.seed = 100;
  t.tfxTiles = {85, 86, 87, 88};
  return t;
}

TrackPlan usa() {
  TrackPlan t;
  t.name = "USA";
  t.index = 1;
  // Heights stay between -90 and 80 and the lowest camera stands at 580, so this road isn't
  // lowered either.
  t.control = {{0, 0, 0},     {40, 0, 30},   {70, 8, 60},   {86, 28, 80},  {80, 50, 60},  {62, 58, 20},
               {52, 74, -20}, {62, 92, -60}, {50, 108, -90}, {26, 110, -60}, {8, 98, -20}, {-10, 104, 30},
               {-28, 90, 60}, {-26, 64, 50}, {-12, 46, 30},  {-22, 24, 10}};
  t.sections = 130;
  t.width = 440;
  t.surface = 0;
  t.surfaces = {{55, 68, 4}};
  t.verge = 44;
  t.window = 350;
  t.forks = {{8, 6, -1, false}, {93, 6, 1, false}, {113, 11, -1}};
  t.dips = {{85, 92, 160}};  // the gully
  t.groups = {{20, 32, 1}, {60, 72, 2}};
  // The first entry places 351, the train, which the emitter list below names too; the two have to
  // agree.
  t.landmarks = {{125, 1, 351, 3, 200, 760, 3}, {86, -1, 120, 2, 200}, {20, 1, 120, 1, 180}, {70, -1, 122, 0, 260}};
  t.scenery = {Scenery::Rocks, Scenery::Rocks, Scenery::Cacti, Scenery::Buildings};
  t.ambient = {3, 6, 7};
  t.emitters = {357, 353, 350, 351};  // 350 and 351 here have no path; the train (351) has one
  t.zones = {302, 304};
  t.colours = {{{160, 150, 140}, {190, 150, 90}, {180, 100, 60}, {80, 120, 190},
                {130, 90, 50}, {170, 120, 80}, {250, 200, 150}, {220, 80, 30}}};
  t.seed = 200;
  t.tfxTiles = {172, 173, 174, 175, 180, 181, 182, 183, 74, 82, 91, 97, 136, 171};
  return t;
}

TrackPlan carib() {
  TrackPlan t;
  t.name = "CARIB";
  t.index = 2;
  // Along the beach and back: a long straight by the sea, a hairpin at each end.
  t.control = {{0, 0, 0},    {40, -2, 10},  {80, 0, 20},   {116, 4, 30},  {134, 14, 20}, {134, 28, 10},
               {120, 34, 0}, {96, 30, 0},   {74, 32, 10},  {56, 40, 20},  {36, 44, 30},  {16, 40, 20},
               {-4, 44, 10}, {-20, 38, 0},  {-24, 22, 0},  {-16, 8, 0}};
  // The listed heights of 0 to 30 become -1300 to -1270, beneath the lowest of this track's
  // cameras at -745. Without this the road would lie above all three of them.
  lower(t, -1300);
  t.sections = 184;
  t.width = 420;
  t.surface = 2;
  t.surfaces = {{90, 95, 3}};
  t.verge = 50;
  t.window = 200;
  t.hill = 500;
  t.forks = {{53, 6, 1, false}, {177, 5, -1}};
  t.groups = {{20, 34, 1}, {70, 84, 2}};
  // The lagoon beyond the road TV camera 1 looks across.
  t.landmarks = {{124, 1, 105, 5, 390, 1110, 3}, {10, 1, 120, 0, 240}, {60, 1, 121, 0, 300}, {150, -1, 120, 1, 150}};
  t.scenery = {Scenery::Palms, Scenery::Palms, Scenery::Buildings};
  t.ambient = {3, 8};
  t.emitters = {357, 354, 352, 355, 356};
  t.colours = {{{200, 190, 170}, {120, 190, 80}, {210, 190, 140}, {40, 170, 210},
                {140, 100, 50}, {240, 230, 200}, {170, 220, 255}, {250, 120, 60}}};
  t.seed = 300;
  t.tfxTiles = {0, 40, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 47, 37, 38, 39};
  return t;
}

TrackPlan brazil() {
  TrackPlan t;
  t.name = "BRAZIL";
  t.index = 3;
  t.control = {{0, 0, 0},     {24, -4, 60},   {44, 4, 160},   {52, 22, 260},  {42, 38, 320},  {24, 40, 300},
               {14, 54, 240}, {22, 70, 180},  {42, 72, 140},  {60, 64, 120},  {76, 72, 140},  {84, 90, 200},
               {72, 106, 260}, {50, 110, 300}, {30, 104, 280}, {10, 110, 220}, {-10, 104, 160}, {-22, 88, 120},
               {-14, 70, 100}, {-26, 54, 80},  {-34, 34, 60},  {-24, 14, 20}};
  // Takes the heights from 0 to 320 down to -700 to -380, under the lowest camera at -220.
  lower(t, -700);
  t.sections = 197;
  t.width = 360;
  t.surface = 0;
  t.surfaces = {{114, 117, 4}, {60, 70, 3}};
  t.verge = 42;
  t.window = 200;
  t.hill = 1100;
  t.forks = {{24, 6, -1}, {58, 6, 1, false}};
  t.groups = {{30, 44, 1}, {120, 134, 2}};
  // The steam train puffs as it goes: an emitter on a scenery path.
  t.landmarks = {{40, 1, 120, 2, 260}, {90, -1, 120, 1, 160}, {140, 1, 120, 0, 300}, {170, -1, 350, 3, 200}};
  t.scenery = {Scenery::Trees, Scenery::Trees, Scenery::Palms, Scenery::Rocks};
  t.ambient = {3, 4, 9};
  // The train, 350, is placed through the landmarks above and isn't listed again here, unlike in
  // usa(), where the emitters name it as well.
  t.emitters = {357};
  t.colours = {{{140, 130, 120}, {40, 140, 40}, {150, 120, 90}, {50, 120, 100},
                {90, 60, 30}, {170, 160, 130}, {190, 230, 200}, {240, 160, 30}}};
  t.seed = 400;
  t.tfxTiles = {166, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 155, 156};
  return t;
}

TrackPlan austria() {
  TrackPlan t;
  t.name = "AUSTRIA";
  t.index = 4;
  // A climb in switchbacks up the mountain, then the long sweep down round the valley.
  t.control = {{0, 0, 0},     {40, -2, 40},  {66, 0, 90},   {80, 8, 130},  {80, 20, 170}, {66, 26, 210},
               {40, 24, 250}, {16, 24, 290}, {2, 30, 330},  {2, 44, 370},  {16, 50, 410}, {40, 50, 450},
               {66, 52, 490}, {80, 60, 520}, {80, 74, 540}, {66, 82, 520}, {40, 84, 480}, {10, 86, 420},
               {-16, 80, 340}, {-34, 64, 260}, {-42, 42, 180}, {-38, 20, 100}, {-24, 4, 40}};
  // The summit at 540 becomes -110 and the start -650, so even the top of the climb passes under
  // the lowest camera at 155. A higher summit would need a larger drop.
  lower(t, -650);
  t.sections = 189;
  t.width = 380;
  t.surface = 0;
  t.surfaces = {{100, 110, 2}, {16, 30, 4}, {60, 72, 3}, {140, 150, 6}};
  t.verge = 46;
  t.window = 350;
  t.hill = 1400;
  t.forks = {{8, 6, 1, false}, {36, 6, 1, false}, {50, 6, 1}, {75, 5, -1, false}, {113, 6, -1, false}, {182, 5, 1, false}};
  t.groups = {{14, 28, 1}, {120, 134, 2}};
  t.landmarks = {{20, -1, 120, 0, 220}, {64, 1, 120, 1, 140}, {140, -1, 121, 0, 300}};
  t.scenery = {Scenery::Pines, Scenery::Pines, Scenery::Rocks, Scenery::Buildings};
  t.ambient = {3, 4};
  t.emitters = {357};
  t.colours = {{{150, 150, 155}, {220, 230, 240}, {130, 130, 140}, {90, 140, 210},
                {60, 90, 50}, {160, 110, 70}, {210, 225, 255}, {200, 40, 40}}};
  t.seed = 500;
  t.tfxTiles = {29, 30, 31, 35, 32, 33, 34};
  return t;
}

TrackPlan iceland() {
  TrackPlan t;
  t.name = "ICELAND";
  t.index = 5;
  t.control = {{0, 0, 0},    {34, 0, 30},   {62, 8, 80},   {80, 26, 140}, {74, 48, 180}, {56, 56, 160},
               {48, 72, 120}, {54, 92, 80},  {36, 104, 40}, {14, 96, 20},  {0, 78, 40},   {-18, 70, 60},
               {-26, 50, 40}, {-16, 32, 20}, {-22, 14, 10}};
  // The highest point goes from 180 to -170, and the lowest camera is at 190.
  lower(t, -350);
  t.sections = 149;
  t.width = 420;
  t.surface = 4;
  // The reverse of the other plans: the base surface is 4 and the listed stretches put 0 back at
  // both ends of the lap, leaving 41 to 99 on the base. The second stretch ends at 148, the last
  // of the 149 sections counted from 0, so it has to change along with the section count.
  t.surfaces = {{0, 40, 0}, {100, 148, 0}};
  t.verge = 48;
  t.window = 350;
  t.forks = {{53, 6, -1, false}, {82, 4, 1}, {93, 6, -1, false}, {115, 5, 1, false}};
  t.groups = {{15, 28, 1}, {100, 112, 2}};
  // A lava channel (the animated surface's frames) between the kerb and the barrier, along the
  // road TV camera 1 looks down.
  t.landmarks = {{30, 1, 120, 2, 240}, {70, -1, 122, 0, 300}, {5, 1, 105, 5, 135, 505, 4}};
  t.scenery = {Scenery::Rocks, Scenery::Rocks, Scenery::Buildings};
  t.ambient = {3, 5};
  t.zones = {305, 305, 300, 300, 305};
  t.emitters = {358, 359, 357, 358};
  // This plan alone sets a texture page count and the lava flag; the others run on the defaults.
  t.texturePages = 18;
  t.lavaSurface = true;
  t.colours = {{{120, 115, 110}, {90, 110, 70}, {70, 65, 65}, {100, 150, 190},
                {80, 70, 60}, {180, 170, 160}, {200, 210, 220}, {255, 90, 20}}};
  t.seed = 600;
  t.tfxTiles = {75, 152, 127, 128, 71, 72, 73, 74};
  return t;
}

TrackPlan japan() {
  TrackPlan t;
  t.name = "JAPAN";
  t.index = 6;
  // City blocks: long straights, square corners and a chicane by the harbour.
  t.control = {{0, 0, 0},    {30, 0, 0},   {46, 1, 0},   {52, 6, 0},   {53, 20, 0},  {56, 27, 0},
               {64, 29, 0},  {82, 29, 0},  {89, 32, 0},  {91, 40, 0},  {91, 62, 0},  {88, 70, 0},
               {80, 73, 0},  {68, 73, 0},  {58, 75, 0},  {50, 76, 0},  {42, 75, 0},  {32, 73, 0},
               {10, 73, 0},  {2, 70, 0},   {-1, 62, 0},  {-1, 46, 0},  {-4, 39, 0},  {-12, 37, 0},
               {-24, 37, 0}, {-31, 34, 0}, {-33, 26, 0}, {-33, 10, 0}, {-30, 3, 0},  {-22, 0, 0}};
  // The course is flat, so all its points end up at -100, with the lowest camera at 160.
  lower(t, -100);
  t.sections = 201;
  t.width = 400;
  t.surface = 0;
  t.verge = 60;
  t.window = 125;
  t.hill = 300;
  t.forks = {{13, 6, -1, false}, {193, 5, 1}};
  // Runs to 200, the last of the 201 sections counted from 0, so a lower section count has to
  // shorten it too.
  t.rails = {{194, 200, 0}};  // the tramway by the harbour
  t.groups = {{30, 44, 1}, {130, 144, 2}};
  t.landmarks = {{50, 1, 120, 1, 200}, {80, -1, 120, 1, 160}, {120, 1, 120, 1, 220}, {160, -1, 120, 0, 300}};
  t.scenery = {Scenery::Buildings, Scenery::Buildings, Scenery::Lamps, Scenery::Stands};
  // This plan alone sets the scenery density and turns keyedArt off.
  t.sceneryDensity = 2;
  t.keyedArt = false;
  t.ambient = {3, 10};
  t.emitters = {357};
  t.colours = {{{90, 90, 110}, {60, 80, 70}, {80, 80, 90}, {30, 40, 90},
                {120, 90, 70}, {140, 140, 160}, {40, 40, 80}, {255, 60, 200}}};
  t.seed = 700;
  t.tfxTiles = {32, 33, 34};
  return t;
}

}  // namespace

// Builds the whole set afresh on each call, so a caller may change its copy without touching
// anyone else's.
std::vector<datakit::TrackPlan> demoTracks() {
  (void)range;
  // The cameras are looked up by each plan's index and not by its place in this list, so
  // reordering the list would keep them right. It would still break the match with kTrackNames and
  // give menuScenePalette() another track's colours.
  std::vector<TrackPlan> plans = {canada(), usa(), carib(), brazil(), austria(), iceland(), japan()};
  for (TrackPlan& t : plans)
    for (const auto& c : kTvCameras[t.index]) t.tvCameras.push_back({c[0], c[1], c[2], c[3], c[4]});
  return plans;
}

// The temporary list lives until the return value has been made, so the colours passed by
// subscript stay valid throughout the call. All seven plans are built to read just the first one's
// colours.
datakit::Palette menuScenePalette() { return datakit::planPalette(demoTracks()[0].colours); }

}  // namespace mkdata
