// A few seconds of random C interface calls: nothing crashes, leaks or
// trips the sanitizers of a sanitized build. The minute-long run is
// bench/kalvi64's fuzz_kalvi64_capi.
#include <gtest/gtest.h>

#include "capi_fuzz.h"
#include "kalvi_test_support.h"

TEST(KalviCApiFuzz, RandomCallSequencesSurvive)
{
    kalvitest::TempDir dir;
    kalvitest::ScopedEnv home("ORV_HOME", dir.path().c_str());
    for (uint32_t seed : {1u, 2u, 3u})
        EXPECT_GT(kalvitest::FuzzCApi(seed, 1.0, dir.path()), 0);
}
