// RIFF WAVE files: a "fmt " chunk, a "data" chunk, an optional sampler chunk with one loop, and
// any further chunks a fixture wants (odd chunks are padded).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

struct WavChunk {
  std::string id;  // four characters
  std::vector<uint8_t> data;
};

struct WavFile {
  uint16_t formatTag = 1;
  uint16_t channels = 1;
  uint32_t rate = 22050;
  uint16_t bits = 16;
  std::vector<uint8_t> data;  // as stored: 8-bit unsigned, 16-bit signed little-endian
  bool sampler = false;       // write a "smpl" chunk
  uint32_t loopCount = 1;
  uint32_t loopStart = 0;     // samples
  uint32_t loopEnd = 0;       // samples
  std::vector<WavChunk> before;  // chunks written before "fmt "
  std::vector<WavChunk> after;   // chunks written after "data" (and "smpl")
  int64_t riffSizeOverride = -1;
};

std::vector<uint8_t> wavFile(const WavFile& wav);
// 16-bit signed values as little-endian bytes, and 8-bit signed values as unsigned bytes.
std::vector<uint8_t> wavPcm16(const std::vector<int16_t>& values);
std::vector<uint8_t> wavPcm8(const std::vector<int8_t>& values);

}  // namespace datakit
