// Shared values of the modem's signal processing: the library's sample rate
// in Hz and the complex sample (real and imaginary part, in sample units
// where full scale is 32768). Every block works in double precision on one
// sample per call.
#pragma once

// Process-wide sample rate in Hz. Blocks take it as their default rate when
// they are built; their owners set the real rate afterwards.
inline double SAMPFREQ = 11025.0;

// Filter and resonator states smaller than this are stored as 0, so that
// decaying states never slow the arithmetic down with denormal numbers.
inline constexpr double kDenormalLimit = 1e-37;

struct CLX {
    double re = 0.0;
    double im = 0.0;

    CLX() = default;
    constexpr CLX(double r, double i) : re(r), im(i) {}

    CLX operator+(const CLX &o) const { return {re + o.re, im + o.im}; }
    CLX operator-(const CLX &o) const { return {re - o.re, im - o.im}; }
    CLX operator*(const CLX &o) const { return {re * o.re - im * o.im, re * o.im + im * o.re}; }
    CLX operator*(double k) const { return {re * k, im * k}; }
    // Division; by a zero divisor each part becomes +-1e100 by the sign of
    // that part of the numerator times the divisor's conjugate.
    CLX operator/(const CLX &o) const;
    CLX Conj() const { return {re, -im}; }
    double Power() const { return re * re + im * im; }
    double Abs() const;
    // Principal square root: half the angle, root of the magnitude.
    CLX Sqrt() const;
};

inline CLX operator+(double k, const CLX &z)
{
    return {k + z.re, z.im};
}
inline CLX operator-(double k, const CLX &z)
{
    return {k - z.re, -z.im};
}
inline CLX operator*(double k, const CLX &z)
{
    return {k * z.re, k * z.im};
}
inline CLX operator/(double k, const CLX &z)
{
    return CLX(k, 0.0) / z;
}

// Exponential smoothing: avg moves the fraction k of the way to x.
inline void DoAvg(double &avg, double x, double k)
{
    avg = (1.0 - k) * avg + k * x;
}
