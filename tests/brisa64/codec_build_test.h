// Tests that run once per codec build, each build's library loaded at run
// time as the station program loads it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ftsim.h"

namespace decodetest
{

// Build: a struct with at least `name` and `path` (the library's file).
template <typename Build> class CodecBuildTest : public testing::TestWithParam<Build>
{
  protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(codec.Load(this->GetParam().path, &error)) << error;
    }
    ftsim::Codec codec;
};

// Names each instance after its build.
template <typename Build> std::string BuildName(const testing::TestParamInfo<Build> &info)
{
    return info.param.name;
}

// The two builds, for tests that need nothing more of a build than its
// library.
struct Library {
    const char *name;
    const char *path;
};
inline const Library kLibraries[] = {{"Brisa64", BRISA64_LIBRARY}, {"Brisa64x", BRISA64X_LIBRARY}};

} // namespace decodetest
