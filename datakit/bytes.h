// Little-endian byte writer for the data formats. Writers build whole files in memory; each format
// has its own file in datakit/ written from the format's description.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace datakit {

class Bytes {
 public:
  std::vector<uint8_t> data;

  size_t size() const { return data.size(); }
  Bytes& u8(uint32_t v) { data.push_back(static_cast<uint8_t>(v)); return *this; }
  Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
  Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
  Bytes& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
  Bytes& i8(int32_t v) { return u8(static_cast<uint32_t>(v)); }
  Bytes& i16(int32_t v) { return u16(static_cast<uint32_t>(v)); }
  Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  Bytes& f32(float v) { uint32_t b; std::memcpy(&b, &v, 4); return u32(b); }
  Bytes& f64(double v) { uint64_t b; std::memcpy(&b, &v, 8); return u64(b); }
  Bytes& raw(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
    return *this;
  }
  Bytes& raw(const std::vector<uint8_t>& v) { return raw(v.data(), v.size()); }
  // Text in a fixed-width field, zero-padded (and cut) to width bytes.
  Bytes& text(const std::string& s, size_t width) {
    for (size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    return *this;
  }
  // Text as is, with no terminator.
  Bytes& chars(const std::string& s) { return raw(s.data(), s.size()); }
  Bytes& zeros(size_t n) { data.insert(data.end(), n, 0); return *this; }
  Bytes& fill(size_t n, uint8_t v) { data.insert(data.end(), n, v); return *this; }
  Bytes& padTo(size_t n) { if (data.size() < n) zeros(n - data.size()); return *this; }

  // Overwrites at an earlier offset (sizes and offsets known only at the end).
  void putU16(size_t at, uint32_t v) { data.at(at) = uint8_t(v); data.at(at + 1) = uint8_t(v >> 8); }
  void putU32(size_t at, uint32_t v) { putU16(at, v); putU16(at + 2, v >> 16); }
};

// Writes bytes to a host path, creating the parent folders. False on failure.
bool writeFile(const std::string& hostPath, const std::vector<uint8_t>& bytes);
// Creates a host folder and its parents.
bool makeDirs(const std::string& hostPath);

}  // namespace datakit
