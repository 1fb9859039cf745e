// The display card's installer, as far as the demos need it: the TV Out page's registration in
// the registry file, and the setup medium SETUP\ with LOCALE.INI, the launcher's languages and a
// stand-in setup program in each.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "datakit/bytes.h"
#include "datakit/profile.h"
#include "datakit/registry.h"
#include "tools/mkdata/generators.h"

namespace {
constexpr const char* kClsid = "{6E1F4A2C-8B37-4D15-9C02-5A7E31D0B846}";

datakit::RegistryFile registration() {
  datakit::RegistryFile r;
  const std::string server = std::string("HKEY_CLASSES_ROOT\\CLSID\\") + kClsid;
  r.defaultValue(server, "TV Out");
  r.defaultValue(server + "\\InProcServer32", "tvpanel.DLL");
  r.defaultValue("HKEY_CLASSES_ROOT\\Display\\shellex\\PropertySheetHandlers\\TV Out", kClsid);
  return r;
}

// Like an installer: the registration goes in, whatever else the file holds (the page's saved
// settings) stays as it is.
bool generateRegistration(const std::string& root) {
  const std::string path = mkdata::hostPath(root, "registry.txt");
  std::string existing;
  if (std::ifstream in{path, std::ios::binary}) {
    std::ostringstream s;
    s << in.rdbuf();
    existing = s.str();
  }
  if (existing.find(std::string("InProcServer32")) != std::string::npos) return true;
  std::string text = existing;
  if (!text.empty() && text.back() != '\n') text += "\n";
  text += datakit::registryText(registration());
  return datakit::writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

struct Language {
  const char* key;
  const char* dir;
  const char* name;
};
constexpr Language kLanguages[] = {
    {"00000409", "EN", "English"}, {"00000407", "DE", "German"},  {"00000410", "IT", "Italian"},
    {"0000040a", "ES", "Spanish"}, {"0000041d", "SV", "Swedish"}, {"0000040c", "FR", "French"},
    {"00000405", "CS", "Czech"},   {"00000419", "RU", "Russian"},
};

bool generateSetupMedium(const std::string& root) {
  datakit::ProfileFile ini;
  ini.section("Locale");
  for (const Language& l : kLanguages) ini.entry(l.key, std::string("\\") + l.dir + "\\");
  ini.section("Default").entry("Default", "\\EN\\");
  const std::string text = datakit::profileText(ini);
  if (!datakit::writeFile(mkdata::hostPath(root, "SETUP\\LOCALE.INI"),
                          std::vector<uint8_t>(text.begin(), text.end())))
    return false;
  for (const Language& l : kLanguages) {
    const std::string script = std::string("#!/bin/sh\n# Stand-in for the setup program.\necho \"pelmox: ") +
                               l.name + " setup (" + l.dir + ") in $(pwd)\"\n";
    const std::string path = mkdata::hostPath(root, std::string("SETUP\\") + l.dir + "\\pelmox.exe");
    if (!datakit::writeFile(path, std::vector<uint8_t>(script.begin(), script.end()))) return false;
    if (::chmod(path.c_str(), 0755) != 0) {
      std::fprintf(stderr, "mkdata: cannot make %s executable\n", path.c_str());
      return false;
    }
  }
  return true;
}
}  // namespace

QX_MKDATA_GENERATOR("tv out registration", 95, generateRegistration);
QX_MKDATA_GENERATOR("setup medium", 96, generateSetupMedium);
