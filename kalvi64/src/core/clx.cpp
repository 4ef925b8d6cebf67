// CLX: the complex sample's division, magnitude and square root.
#include <cmath>

#include "core/dsp_types.h"

CLX CLX::operator/(const CLX &o) const
{
    const CLX n = *this * o.Conj();
    const double d = o.Power();
    // A divisor so small that its power underflows to zero also lands here, with n's signs kept.
    if (d == 0.0)
        return {n.re >= 0.0 ? 1e100 : -1e100, n.im >= 0.0 ? 1e100 : -1e100};
    return {n.re / d, n.im / d};
}

double CLX::Abs() const
{
    return std::sqrt(Power());
}

CLX CLX::Sqrt() const
{
    const double m = std::sqrt(Abs());
    // Halving an angle in -pi..pi keeps the root's real part non-negative.
    const double a = 0.5 * std::atan2(im, re);
    return {m * std::cos(a), m * std::sin(a)};
}
