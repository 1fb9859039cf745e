#include "platform/host/options.h"
#include "tests/support/guards.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Options, IntegersInRangeOrTheFallback) {
  struct Case {
    const char* text;
    int value;
  };
  // 4294998933 is 2^32 + 31637, so cutting it to 32 bits would pass it off as 31637; it must give
  // the fallback 7.
  for (const Case& c : {Case{"31637", 31637}, Case{"0x10", 16}, Case{"-5", -5}, Case{"2147483647", 2147483647},
                        Case{"2147483648", 7}, Case{"4294998933", 7}, Case{"-2147483649", 7},
                        Case{"99999999999999999999", 7}, Case{"12x", 7}, Case{"", 7}, Case{"0", 0},
                        Case{"-0", 0}, Case{"+5", 7}, Case{"08", 7}, Case{"007", 7}, Case{"0x08", 8}}) {
    optionsClear();
    optionsSet("n", c.text);
    EXPECT_EQ(optionInt("n", 7), c.value) << c.text;
  }
  optionsClear();
}

namespace {
int parse(const ProgramOptions& p, std::vector<std::string> words) {
  words.insert(words.begin(), p.program);
  std::vector<char*> argv;
  // Pointers are taken only after the program name is inserted, since growing the vector could
  // move the strings.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = optionsParse(static_cast<int>(words.size()), argv.data(), p);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return status;
}

ProgramOptions tool() {
  ProgramOptions p;
  p.program = "tool";
  p.positional = "FILE...";
  // An empty value name makes a flag, which refuses "--quiet=1"; count takes numbers from 1 to 9,
  // so 9 passes and 10 is rejected.
  p.options = {{"quiet", "", "say nothing"},
               {"out", "FILE", "where"},
               {"count", "N", "how many", true, 1, 9}};
  return p;
}
}  // namespace

TEST(Options, ValuesFlagsAndPositionalsAgainstTheTable) {
  // Runs even when an ASSERT leaves the test early.
  qxtest::OnExit noOptions([] { optionsClear(); });
  ProgramOptions p = tool();
  // Only the first "=" splits name from value, so out becomes "x=y".
  ASSERT_EQ(parse(p, {"a", "--out=x=y", "--quiet", "--count", "0x3", "--", "--quiet", "-"}), -1);
  EXPECT_STREQ(optionValue("out"), "x=y");
  EXPECT_EQ(optionInt("count", 0), 3);
  EXPECT_TRUE(optionFlag("quiet"));
  ASSERT_EQ(optionPositionalCount(), 3);
  EXPECT_STREQ(optionPositional(1), "--quiet");  // after "--" nothing is an option
  EXPECT_STREQ(optionPositional(2), "-");
  struct Case {
    std::vector<std::string> words;
    int status;
  } cases[] = {
      {{"--help"}, 0},        {{"--help", "--bogus"}, 2}, {{"--quiet=1"}, 2}, {{"--out"}, 2},
      {{"--count", "10"}, 2}, {{"--count", " 3"}, 2},     {{"--count="}, 2},  {{"-q"}, 2},
      {{"--count", "9"}, -1},
  };
  // An unknown option after --help still gives 2, so help does not excuse the rest of the line.
  for (const Case& c : cases) EXPECT_EQ(parse(p, c.words), c.status) << c.words[0];
  p.positional.clear();
  EXPECT_EQ(parse(p, {"a"}), 2);
  optionsClear();
}

TEST(Options, UsageListsTheTableInOrder) {
  ProgramOptions p = tool();
  p.summary = "Does things.";
  // This name and its value reach past column 28, where help text starts, so the help moves to the
  // next line.
  p.add({{"a-very-long-option-name", "VALUE", "first line\nsecond line"}});
  EXPECT_EQ(optionsUsage(p),
            "usage: tool [options] FILE...\n"
            "Does things.\n"
            "  --help                    this text\n"
            "  --quiet                   say nothing\n"
            "  --out FILE                where\n"
            "  --count N                 how many\n"
            "  --a-very-long-option-name VALUE\n"
            "                            first line\n"
            "                            second line\n"
            "Each option can also be set in the environment as QX_<NAME> (upper case, '-' as '_').\n");
}
