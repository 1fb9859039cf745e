// The registry stand-in's text file:
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\VI3D3D]
//   NAME = dword:0x00000001
//   Text = string:some text
//   Blob = binary:0a0b0c
//   @ = string:default value of the key
//
// Keys under HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT; "@" names a key's default value. Raw lines
// can be added for fixtures (bad lines, comments).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

struct RegistryValue {
  std::string name;   // "" for the default value (written "@")
  enum Kind { Dword, String, Binary, Raw } kind = Dword;
  uint32_t dword = 0;
  std::string text;   // String; Raw: the whole line as written
  std::vector<uint8_t> bytes;
};
struct RegistryKey {
  std::string path;   // "HKEY_LOCAL_MACHINE\SOFTWARE\VI3D3D"
  std::vector<RegistryValue> values;
};
struct RegistryFile {
  std::vector<std::string> header;  // lines written first (comments)
  std::vector<RegistryKey> keys;

  RegistryKey& key(const std::string& path);  // found or added
  RegistryFile& dword(const std::string& path, const std::string& name, uint32_t value);
  RegistryFile& string(const std::string& path, const std::string& name, const std::string& value);
  RegistryFile& binary(const std::string& path, const std::string& name, const std::vector<uint8_t>& v);
  RegistryFile& defaultValue(const std::string& path, const std::string& value);
  RegistryFile& raw(const std::string& path, const std::string& line);
};

std::string registryText(const RegistryFile& file);

}  // namespace datakit
