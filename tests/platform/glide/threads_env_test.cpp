// The drawing-thread count from the environment: a count the board cannot take is refused, not
// silently replaced by the default.
#include <gtest/gtest.h>

#include <cstdlib>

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
