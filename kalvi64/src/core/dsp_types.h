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
    double Power() const { return re * re + im * im; }
};
