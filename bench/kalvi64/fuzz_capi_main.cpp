// Random C interface call sequences on the modem engine for a given time,
// run by hand, best in a sanitized build:
//   cmake -S . -B build-asan -G Ninja -DORV_SANITIZE=ON
//   cmake --build build-asan --target fuzz_kalvi64_capi
//   build-asan/bin/fuzz_kalvi64_capi 60 [SEED]
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "capi_fuzz.h"

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const uint32_t seed = argc > 2 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1u;
    std::string dir = (std::filesystem::temp_directory_path() / "kalvi_fuzz_XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("ORV_HOME", dir.c_str(), 1);
    const long long calls = kalvitest::FuzzCApi(seed, seconds, dir);
    std::filesystem::remove_all(dir);
    std::printf("%lld llamadas en %.0f s (semilla %u)\n", calls, seconds, seed);
    return 0;
}
