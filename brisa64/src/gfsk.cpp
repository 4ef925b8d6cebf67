// GFSK synthesis of FT8/FT4 tone sequences. Units: samples at 12000 Hz,
// frequencies in Hz, phase in radians; output 16-bit PCM.
#include "gfsk.h"

#include <cmath>
#include <memory>
#include <new>

#include "ftx_encode.h"

namespace
{

constexpr double kTwoPi = 6.283185307179586;

// Abramowitz and Stegun 7.1.26 (absolute error below 1.5e-7).
double erf_approx(double x)
{
    constexpr double p = 0.3275911;
    constexpr double a1 = 0.254829592, a2 = -0.284496736, a3 = 1.421413741, a4 = -1.453152027,
                     a5 = 1.061405429;
    // The polynomial holds for x >= 0 only; negative arguments use erf(-x) = -erf(x).
    const double sign = x < 0 ? -1.0 : 1.0;
    x = std::fabs(x);
    const double t = 1.0 / (1.0 + p * x);
    const double y = 1.0 - ((((a5 * t + a4) * t + a3) * t + a2) * t + a1) * t * std::exp(-x * x);
    return sign * y;
}

template <typename T> std::unique_ptr<T[]> try_alloc(int64_t n)
{
    // Gives null instead of throwing. The elements are uninitialised, so each buffer must be
    // filled before it is read.
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<size_t>(n)]);
}

} // namespace

double gfsk_pulse(double k, double t)
{
    // A smoothed rise half a symbol before the centre minus one half a symbol after it.
    // Neighbouring pulses add up to about 1, so a repeated tone keeps a steady frequency.
    return (erf_approx(k * (t + 0.5)) - erf_approx(k * (t - 0.5))) / 2;
}

double gfsk_ramp(int64_t i, int64_t n_ramp)
{
    // Runs from 0 at i = 0 through 0.5 halfway; full gain would only come at i = n_ramp, the first
    // sample after the ramp.
    return (1.0 - std::cos(kTwoPi * static_cast<double>(i) / (2.0 * static_cast<double>(n_ramp)))) / 2.0;
}

int32_t gfsk_synthesize(const uint8_t *tones, int num_symbols, int symbol_samples, double k, int32_t freq,
                        int16_t *outbuf, int32_t maxsamples)
{
    if (!tones || !outbuf || maxsamples <= 0 || num_symbols <= 0 || symbol_samples <= 0)
        return -1;
    // 64-bit, so the sample count cannot overflow before it is compared with maxsamples.
    const int64_t nsps = symbol_samples;
    const int64_t n = static_cast<int64_t>(num_symbols) * nsps;
    if (n > maxsamples)
        return -1;

    auto signal = try_alloc<float>(n);
    auto dphi = try_alloc<float>((num_symbols + 2) * nsps);
    auto pulse = try_alloc<float>(3 * nsps);
    if (!signal || !dphi || !pulse)
        return -1;

    // Frequency pulse of one symbol, spread over three symbol periods.
    for (int64_t i = 0; i < 3 * nsps; ++i)
        pulse[i] =
            static_cast<float>(gfsk_pulse(k, static_cast<double>(i) / static_cast<double>(nsps) - 1.5));

    // Phase step per sample: the carrier plus every symbol's smoothed shift;
    // the first and last tones are extended by one dummy symbol on each side.
    const float dphi_carrier = static_cast<float>(kTwoPi * freq / FTX_SAMPLE_RATE);
    // One extra cycle per symbol for each tone step: 12000 / 1920 = 6.25 Hz for FT8.
    const float dphi_peak = static_cast<float>(kTwoPi / static_cast<double>(nsps));
    for (int64_t i = 0; i < (num_symbols + 2) * nsps; ++i)
        dphi[i] = dphi_carrier;
    // dphi starts one symbol before the output, so the pulse of symbol i begins at i * nsps and is
    // centred on that symbol's own output samples.
    for (int64_t i = 0; i < num_symbols; ++i)
        for (int64_t j = 0; j < 3 * nsps; ++j)
            dphi[i * nsps + j] += dphi_peak * tones[i] * pulse[j];
    // The leading dummy's pulse would begin one symbol before dphi, so only its last two thirds
    // are added; the trailing dummy contributes its first two thirds.
    for (int64_t j = 0; j < 2 * nsps; ++j) {
        dphi[j] += dphi_peak * tones[0] * pulse[j + nsps];
        dphi[num_symbols * nsps + j] += dphi_peak * tones[num_symbols - 1] * pulse[j];
    }

    float phi = 0.0f;
    for (int64_t m = 0; m < n; ++m) {
        signal[m] = std::sin(phi);
        // The phase carries over between symbols, which avoids jumps. Wrapping it at each step
        // keeps it small enough for float precision. Index m + nsps skips the leading dummy
        // symbol.
        phi = static_cast<float>(std::fmod(static_cast<double>(phi) + dphi[m + nsps], kTwoPi));
    }

    // Raised-cosine ramps so the transmission starts and ends at zero.
    const int64_t n_ramp = nsps / 8;
    // 240 samples for FT8 and 72 for FT4. With fewer than 8 samples per symbol the loop does not
    // run, so gfsk_ramp never divides by zero.
    for (int64_t i = 0; i < n_ramp; ++i) {
        const float env = static_cast<float>(gfsk_ramp(i, n_ramp));
        signal[i] *= env;
        signal[n - 1 - i] *= env;
    }

    for (int64_t m = 0; m < n; ++m) {
        // The 0.9 sets the peak, 0.9 * 32767 = 29490, and leaves headroom below the 16-bit limit.
        const float v = std::fmin(1.0f, 0.9f * signal[m]);
        outbuf[m] = v < -1.0f ? -32767 : static_cast<int16_t>(32767.0f * v);
    }
    return static_cast<int32_t>(n);
}

int32_t render_tones_gfsk(const payload77 *payload, int32_t protocol, int16_t *outbuf, int32_t maxsamples,
                          int32_t freq)
{
    // The payload is read before gfsk_synthesize makes its own checks, so null has to be caught
    // here.
    if (!payload || !outbuf || maxsamples <= 0)
        return -1;
    if (protocol != 0) {
        uint8_t tones[FT8_NUM_SYMBOLS];
        ft8_encode(payload->payload, tones);
        return gfsk_synthesize(tones, FT8_NUM_SYMBOLS, FT8_SYMBOL_SAMPLES, FT8_GFSK_K, freq, outbuf,
                               maxsamples);
    }
    uint8_t tones[FT4_NUM_SYMBOLS];
    ft4_encode(payload->payload, tones);
    return gfsk_synthesize(tones, FT4_NUM_SYMBOLS, FT4_SYMBOL_SAMPLES, FT4_GFSK_K, freq, outbuf, maxsamples);
}
