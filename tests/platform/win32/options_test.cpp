/*
 * Checks that optionInt accepts decimal and hexadecimal text within the signed 32-bit range, and
 * returns the caller's fallback when the number overflows or other characters follow it.
 */
#include "platform/win32/options.h"

#include <gtest/gtest.h>

TEST(Options, IntegersInRangeOrTheFallback) {
  struct Case {
    const char* text;
    int value;
  };
  for (const Case& c : {Case{"31637", 31637}, Case{"0x10", 16}, Case{"-5", -5}, Case{"2147483647", 2147483647},
                        Case{"2147483648", 7}, Case{"4294998933", 7}, Case{"-2147483649", 7},
                        Case{"99999999999999999999", 7}, Case{"12x", 7}, Case{"", 7}}) {
    optionsClear();
    optionsSet("n", c.text);
    EXPECT_EQ(optionInt("n", 7), c.value) << c.text;
  }
  optionsClear();
}
