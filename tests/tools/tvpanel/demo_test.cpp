// demo-tvpanel headless, as a new user runs it: the built-in tour writes its pictures and
// transcript, and a second run starts from what the first one saved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/registry.h"

namespace {

std::string exe() {
  const char* bin = std::getenv("QX_BIN_DIR");
  return std::string(bin ? bin : QX_BIN_DIR_BUILT) + "/demo-tvpanel";
}

int run(const std::string& dir, const std::string& args, std::string* out) {
  const std::string cmd = "cd " + dir + " && " + exe() + " --headless " + args + " 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) *out += buf;
  const int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) out.push_back(l);
  return out;
}

void writeRegistration(const std::string& dir) {
  datakit::RegistryFile r;
  const std::string clsid = "{6E1F4A2C-8B37-4D15-9C02-5A7E31D0B846}";
  r.defaultValue("HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "\\InProcServer32", "tvpanel.DLL");
  r.defaultValue("HKEY_CLASSES_ROOT\\Display\\shellex\\PropertySheetHandlers\\TV Out", clsid);
  const std::string text = datakit::registryText(r);
  ASSERT_TRUE(datakit::writeFile(dir + "/registry.txt", std::vector<uint8_t>(text.begin(), text.end())));
}

TEST(DemoTvpanel, TheTourKeepsTheTvAndARerunStartsFromIt) {
  const std::string dir = "demo_tour";
  std::system(("rm -rf " + dir).c_str());
  ASSERT_TRUE(datakit::makeDirs(dir));
  writeRegistration(dir);
  std::string out;
  ASSERT_EQ(run(dir, "", &out), 0) << out;
  const std::vector<std::string> t = lines(slurp(dir + "/tvpanel.txt"));
  ASSERT_GE(t.size(), 8u) << out;
  struct stat st;
  EXPECT_EQ(::stat((dir + "/tvpanel_01.png").c_str(), &st), 0);
  EXPECT_EQ(::stat((dir + "/tvpanel_07.png").c_str(), &st), 0);
  // 03: asked on the TV at 640x480; 04: no answer, back on the monitor; 06: kept.
  EXPECT_NE(t[2].find("mode 640x480"), std::string::npos) << t[2];
  EXPECT_NE(t[2].find("asking \"TV Out\""), std::string::npos) << t[2];
  EXPECT_NE(t[3].find("mode 1024x768"), std::string::npos) << t[3];
  EXPECT_EQ(t[3].find("asking"), std::string::npos) << t[3];
  EXPECT_NE(t[5].find("mode 640x480"), std::string::npos) << t[5];
  EXPECT_EQ(t[5].find("asking"), std::string::npos) << t[5];
  // 07: two steps up and one right moved the centre.
  EXPECT_NE(t[6].find("centre +1,-2"), std::string::npos) << t[6];
  // OK wrote the five values, the centre after the arrows among them.
  const std::string registry = slurp(dir + "/registry.txt");
  for (const char* v : {"LowResIsTVMode", "Underscan", "FlickerFilter", "TVResolution", "TVCentering"})
    EXPECT_NE(registry.find(v), std::string::npos) << v;

  // A rerun: the card starts with what was saved.
  const std::string shot = "500 shot\n";
  ASSERT_TRUE(datakit::writeFile(dir + "/rerun.txt", std::vector<uint8_t>(shot.begin(), shot.end())));
  std::string again;
  ASSERT_EQ(run(dir, "--script rerun.txt", &again), 0) << again;
  const std::vector<std::string> t2 = lines(slurp(dir + "/tvpanel.txt"));
  ASSERT_FALSE(t2.empty());
  EXPECT_NE(t2[0].find("page: enabled"), std::string::npos) << t2[0];
  EXPECT_NE(t2[0].find("TVCentering=0xfffe0001"), std::string::npos) << t2[0];  // +1,-2, as the registry file writes it
}

TEST(DemoTvpanel, OptionsAreChecked) {
  std::string out;
  EXPECT_EQ(run(".", "--bogus", &out), 2);
  out.clear();
  EXPECT_EQ(run(".", "--help", &out), 0);
  EXPECT_NE(out.find("--tv-encoder"), std::string::npos);
}

}  // namespace
