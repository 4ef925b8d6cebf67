// Transmit audio: tone sequences rendered with Gaussian frequency-shift
// keying at 12000 samples per second, 16-bit, peak about 29490.
#pragma once

#include <cstdint>

#include "message.h"

// Gaussian pulse constants k = pi * sqrt(2 / ln 2) * BT: BT 2.0 for FT8,
// 1.0 for FT4.
constexpr double FT8_GFSK_K = 10.6728916;
constexpr double FT4_GFSK_K = 5.3364458;

// Frequency pulse of one symbol, t symbol periods from its centre (it
// spreads over three periods), as the transmitter shapes it.
double gfsk_pulse(double k, double t);
// Gain of sample i (0 to n_ramp - 1) of the raised-cosine ramp that starts
// a transmission (and, mirrored, ends it).
double gfsk_ramp(int64_t i, int64_t n_ramp);

// Renders num_symbols tones of symbol_samples samples each, tone 0 at freq Hz
// and one symbol rate between adjacent tones, with raised-cosine ramps of
// symbol_samples / 8 at both ends. Returns num_symbols * symbol_samples, or
// -1 when an argument is null or non-positive, the result would not fit in
// maxsamples, or memory runs out (outbuf untouched then).
int32_t gfsk_synthesize(const uint8_t *tones, int num_symbols, int symbol_samples, double k, int32_t freq,
                        int16_t *outbuf, int32_t maxsamples);

// The whole transmission of a payload: FT8 when protocol is non-zero (151680
// samples), else FT4 (60480 samples); -1 as gfsk_synthesize.
int32_t render_tones_gfsk(const payload77 *payload, int32_t protocol, int16_t *outbuf, int32_t maxsamples,
                          int32_t freq);
