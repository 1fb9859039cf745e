// Disc folders for the CD tests: track files of any length in CD frames. The WAVE header is
// datakit's; the samples are a hole in a sparse file, so a ten-minute disc costs no disk space.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "datakit/bytes.h"
#include "datakit/cddisc.h"

namespace qxtest {

inline bool writeCdTrack(const std::string& dir, int track, uint32_t frames) {
  auto wav = datakit::cdTrackWav({});
  const uint32_t bytes = frames * datakit::CD_BYTES_PER_FRAME;
  datakit::Bytes b;
  b.data = wav;
  b.putU32(4, 36 + bytes);
  b.putU32(40, bytes);
  const std::string path = dir + "/" + datakit::cdTrackFileName(track);
  if (!datakit::writeFile(path, b.data)) return false;
  std::error_code ec;
  std::filesystem::resize_file(path, b.data.size() + bytes, ec);
  return !ec;
}

}  // namespace qxtest
