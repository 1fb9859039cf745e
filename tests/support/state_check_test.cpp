// The check that each test gives back what it changed (state_check.h), on a program whose cases
// leave things behind (state_check_demo.cpp): each leak is its case's failure, named, and every
// later case runs in the state it would have had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"

namespace {

TEST(StateCheck, EachLeakFailsItsCaseAndTheNextCasesRunAsIfNoneHad) {
  qxtest::TempDir dir;
  const qxtest::Run r = qxtest::runIn(dir, "", "state_check_demo", "");
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  struct Case {
    const char* test;
    std::vector<std::string> said;  // every failure of the case; none: it passes
  };
  const Case cases[] = {
      {"Leaks.AnEnvironmentVariable",
       {"the test left the environment variable QX_DEMO_LEFT changed: unset before, \"1\" after"}},
      {"Leaks.TheWorkingFolder", {"the test left the working folder changed: " + dir.path() + " before, / after"}},
      {"Leaks.AWatchedGlobal", {"the test left demoSetting changed"}},
      {"Leaks.ACaptureBehindAFailedAssert", {"the case's own fault", "the test left standard error captured"}},
      {"Leaks.NothingBehindGuards", {"the guarded case's own fault"}},
      {"After.EveryStateIsBackAsItWas", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.test);
    const size_t start = r.out.find(std::string("[ RUN      ] ") + c.test);
    ASSERT_NE(start, std::string::npos) << "did not run:\n" << r.out;
    const size_t end = r.out.find(std::string(c.test) + " (", start + 13);
    ASSERT_NE(end, std::string::npos) << "did not end:\n" << r.out;
    const std::string output = r.out.substr(start, end - start);
    size_t failures = 0;
    for (size_t at = output.find(": Failure\n"); at != std::string::npos; at = output.find(": Failure\n", at + 1))
      ++failures;
    EXPECT_EQ(failures, c.said.size()) << output;
    for (const std::string& s : c.said) EXPECT_NE(output.find(s), std::string::npos) << s << "\n" << output;
    EXPECT_NE(output.find(c.said.empty() ? "[       OK ]" : "[  FAILED  ]"), std::string::npos) << output;
  }
  EXPECT_NE(r.out.find("5 FAILED TESTS"), std::string::npos) << r.out;
}

}  // namespace
