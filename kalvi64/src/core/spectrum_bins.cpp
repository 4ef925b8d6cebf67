// Levels of the block spectrum's values.
#include "core/spectrum_bins.h"

#include <cmath>

namespace
{

constexpr double kLogScaleFactor = 0.9174311926605505; // 100 / 109

} // namespace

int SpectrumLevel(int v, int logScale)
{
    if (logScale)
        return static_cast<int>(v * kLogScaleFactor);
    // At v = 0 the logarithm of 28145.8 cancels 4.4494132, giving level 0; the added constant also
    // keeps log10 off zero.
    const double r = v / 3.7605;
    return static_cast<int>((std::log10(r * r * r * r + 28145.8) - 4.4494132) * 1090.0);
}
