// The board's settings from the environment: a value the board cannot take is refused, not
// silently replaced by the default.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/glide/glide.h"
#include "tests/support/guards.h"

TEST(GlideThreadsFromTheEnvironment, AreTakenInRangeAndRefusedOtherwise) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* bad : {"abc", "0", "31", "+5", "05", "4x"}) {
    EXPECT_EXIT(
        {
          setenv("QX_GLIDE_THREADS", bad, 1);
          glideSetThreads(0);
          std::exit(0);
        },
        testing::ExitedWithCode(2), "QX_GLIDE_THREADS takes a whole number from 1 to 30")
        << "'" << bad << "'";
  }
  const int threads = glideThreads();
  qxtest::OnExit sameThreads([threads] { glideSetThreads(threads); });
  qxtest::EnvVar count("QX_GLIDE_THREADS", "3");
  glideSetThreads(0);
  EXPECT_EQ(glideThreads(), 3);
}

// The wide filter's fetch: read when the board is configured, whatever the processor (where it
// has no AVX2 the choice is kept and unused); the program's own choice goes first.
TEST(GlideFetchFromTheEnvironment, IsLoadsOrGatherAndRefusedOtherwise) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  GlideConfig cfg;
  cfg.threads = 1;
  const GlideConfig saved = glideConfig();
  qxtest::OnExit sameBoard([saved] {
    glideSetFetch(GlideFetch::Auto);
    glideConfigure(saved);
  });
  qxtest::EnvVar fetch("QX_GLIDE_FETCH", nullptr);
  for (const char* bad : {"Loads", "GATHER", "load", "gathers", " loads", "1", "auto"}) {
    EXPECT_EXIT(
        {
          setenv("QX_GLIDE_FETCH", bad, 1);
          glideConfigure(cfg);
          std::exit(0);
        },
        testing::ExitedWithCode(2), "QX_GLIDE_FETCH takes loads or gather, not '" + std::string(bad) + "'")
        << "'" << bad << "'";
  }
  struct Case {
    const char* value;
    GlideFetch asked, expected;
  };
  const GlideFetch Auto = GlideFetch::Auto, Loads = GlideFetch::Loads, Gather = GlideFetch::Gather;
  for (Case c : {Case{"loads", Auto, Loads}, Case{"gather", Auto, Gather}, Case{"gather", Loads, Loads},
                 Case{"loads", Gather, Gather}}) {
    setenv("QX_GLIDE_FETCH", c.value, 1);
    glideConfigure(cfg);
    glideSetFetch(c.asked);
    EXPECT_EQ(glideFetch(), c.expected) << c.value << ", asked " << int(c.asked);
    glideSetFetch(Auto);
  }
  for (bool empty : {true, false}) {  // empty or unset: the faster here, either
    if (empty) setenv("QX_GLIDE_FETCH", "", 1);
    else unsetenv("QX_GLIDE_FETCH");
    glideConfigure(cfg);
    const GlideFetch f = glideFetch();
    EXPECT_TRUE(f == Loads || f == Gather) << int(f);
  }
}
