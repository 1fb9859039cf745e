// The smallest data tree the game starts in, written with datakit: the texture file the start-up
// checks for, the system pictures and palette, the eight game fonts, the panel tiles
// and the placeholder race files.
#pragma once
#include <string>
#include <vector>

#include "datakit/col.h"
#include "datakit/menubkg.h"
#include "datakit/pic.h"
#include "datakit/qft.h"
#include "datakit/racetree.h"
#include "datakit/tex.h"
#include "tests/support/tempdir.h"

namespace qxtest {

inline void writeStartupTree(const TempDir& dir, const std::string& sub = "") {
  const std::string at = sub.empty() ? "" : sub + "/";
  dir.write(at + "levels/japan/japan.tex", datakit::texFile({datakit::texPageFilled(3)}));
  datakit::Picture sys(256, 412, 5);
  sys.rect(236, 0, 20, 80, 17);
  dir.write(at + "n_Sysgfx.pic", datakit::writePic(sys));
  dir.write(at + "n_Sysg_2.pic", datakit::writePic(datakit::Picture(242, 172, 6)));
  dir.write(at + "SYS.COL", datakit::writeCol(datakit::demoPalette()));
  datakit::QftFont font;
  font.glyphs.push_back({'A', 8, std::vector<uint8_t>(64, 7)});
  const std::vector<uint8_t> qft = datakit::writeQft(font);
  for (const char* name : {"marvolin/data/red_dark.qft", "marvolin/data/red_lite.qft", "marvolin/data/bluedark.qft",
                           "marvolin/data/bluelite.qft", "marvolin/data/red_grey.qft", "marvolin/data/bluegrey.qft",
                           "fonts/mini.qft", "fonts/small.qft"})
    dir.write(at + name, qft);
  datakit::MenuBkg tiles;
  for (int i = 0; i < 24; ++i) tiles.gradient[i] = uint8_t(193 + i % 3);
  dir.write(at + "MenuBkg.dat", datakit::writeMenuBkg(tiles));
  // The placeholder race files, so that a race the stand-in front end starts loads.
  datakit::writeRaceTree(sub.empty() ? dir.path() : dir.file(sub), true);
}

}  // namespace qxtest
