// Registry text file writer: one "[path]" line per key, then "name = kind:value" lines.
#include "datakit/registry.h"

#include <cstdio>

namespace datakit {

// Finds a key by exact, case-sensitive path or appends an empty one. The reference points into the
// keys vector, so adding another key may invalidate it; the methods below use it at once.
RegistryKey& RegistryFile::key(const std::string& path) {
  for (RegistryKey& k : keys)
    if (k.path == path) return k;
  keys.push_back(RegistryKey{path, {}});
  return keys.back();
}

// Appends without looking for an existing value, so setting a name twice writes two lines.
RegistryFile& RegistryFile::dword(const std::string& path, const std::string& name, uint32_t v) {
  RegistryValue rv;
  rv.name = name;
  rv.kind = RegistryValue::Dword;
  rv.dword = v;
  key(path).values.push_back(rv);
  return *this;
}

RegistryFile& RegistryFile::string(const std::string& path, const std::string& name,
                                   const std::string& v) {
  RegistryValue rv;
  rv.name = name;
  rv.kind = RegistryValue::String;
  rv.text = v;
  key(path).values.push_back(rv);
  return *this;
}

RegistryFile& RegistryFile::binary(const std::string& path, const std::string& name,
                                   const std::vector<uint8_t>& v) {
  RegistryValue rv;
  rv.name = name;
  rv.kind = RegistryValue::Binary;
  rv.bytes = v;
  key(path).values.push_back(rv);
  return *this;
}

RegistryFile& RegistryFile::defaultValue(const std::string& path, const std::string& v) {
  // The empty name is what registryText turns into "@".
  return string(path, "", v);
}

// The line has no name of its own but still belongs to a key, which is added if new.
RegistryFile& RegistryFile::raw(const std::string& path, const std::string& line) {
  RegistryValue rv;
  rv.kind = RegistryValue::Raw;
  rv.text = line;
  key(path).values.push_back(rv);
  return *this;
}

// Writes the header lines, then the keys in the order of their first use, each with its values in
// the order added.
std::string registryText(const RegistryFile& file) {
  std::string out;
  for (const std::string& h : file.header) out += h + "\n";
  for (const RegistryKey& k : file.keys) {
    out += "[" + k.path + "]\n";
    for (const RegistryValue& v : k.values) {
      // Raw lines go out without the name and kind prefix.
      if (v.kind == RegistryValue::Raw) {
        out += v.text + "\n";
        continue;
      }
      out += (v.name.empty() ? std::string("@") : v.name) + " = ";
      // Has room for the longest number: "0x", 8 digits and the terminator take 11 bytes.
      char buf[16];
      switch (v.kind) {
        case RegistryValue::Dword:
          std::snprintf(buf, sizeof buf, "0x%08x", v.dword);
          out += std::string("dword:") + buf;
          break;
        case RegistryValue::String: out += "string:" + v.text; break;
        case RegistryValue::Binary:
          out += "binary:";
          for (uint8_t b : v.bytes) {
            // Two digits per byte with no separator: 10 and 11 give 0a0b.
            std::snprintf(buf, sizeof buf, "%02x", b);
            out += buf;
          }
          break;
        case RegistryValue::Raw: break;
      }
      out += "\n";
    }
  }
  return out;
}

}  // namespace datakit
