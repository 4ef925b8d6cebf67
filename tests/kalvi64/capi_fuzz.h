// Random sequences of C interface calls on a few engines over file and
// failing sound devices, with callbacks that call back into the engine
// (text from gettxchar, switching off, destroying, changing the sound
// files). Runs for the given seconds of wall time; returns the calls made.
#pragma once

#include <cstdint>
#include <string>

namespace kalvitest
{
long long FuzzCApi(uint32_t seed, double seconds, const std::string &folder);
}
