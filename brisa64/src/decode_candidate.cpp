// Candidate decoding: likelihoods from the byte spectrogram, belief
// propagation, CRC check; plus the SNR estimate of a decoded signal.
#include "decode_candidate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "ftx_encode.h"
#include "ldpc_decode.h"

namespace
{

constexpr float kDbPerStep = 0.5f;
constexpr float kDbFloor = -120.0f;

inline float byte_db(uint8_t b)
{
    return kDbPerStep * b + kDbFloor;
}

// Natural log of the modified Bessel function I0, from the usual polynomial
// fits (relative error below 2e-7): small arguments directly, large ones as
// x - ln(x)/2 plus the log of the asymptotic series.
float log_bessel_i0(float x)
{
    if (x < 3.75f) {
        const float t = (x / 3.75f) * (x / 3.75f);
        return std::log(
            1.0f +
            t * (3.5156229f +
                 t * (3.0899424f + t * (1.2067492f + t * (0.2659732f + t * (0.0360768f + t * 0.0045813f))))));
    }
    const float t = 3.75f / x;
    const float poly =
        0.39894228f +
        t * (0.01328592f +
             t * (0.00225319f +
                  t * (-0.00157565f +
                       t * (0.00916281f +
                            t * (-0.02057706f + t * (0.02635537f + t * (-0.01647633f + t * 0.00392377f)))))));
    return x - 0.5f * std::log(x) + std::log(poly);
}

// log(exp(a) + exp(b)) without overflow.
inline float log_add(float a, float b)
{
    const float hi = std::max(a, b);
    return hi + std::log1p(std::exp(std::min(a, b) - hi));
}

// Row (byte pointer at tone 0) of channel symbol sym, or null when its block
// is outside the filled rows.
const uint8_t *symbol_row(const spectrogram &wf, const sync_candidate &c, int sym)
{
    const int block = c.time_offset + sym;
    if (block < 0 || block >= wf.num_blocks)
        return nullptr;
    return wf.mag + (candidate_base(wf, c) + static_cast<long>(sym) * wf.block_stride);
}

// A strong signal's likelihoods would claim far more certainty than the
// spectrogram holds (rows of misaligned candidates mix two symbols); past
// this a bit is simply sure.
constexpr float kMaxLlr = 20.0f;
// The belief propagation below converges far more often on weak signals
// with likelihoods twice as sharp as the plain Rician ones (measured on
// simulated slots: halving them loses nearly every weak decode).
constexpr float kSharpening = 2.0f;

// Linear power of every byte value (half-dB steps, byte 0 = power 1).
const float *byte_power_table()
{
    static const auto table = [] {
        std::array<float, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[static_cast<size_t>(b)] = std::pow(10.0f, 0.05f * static_cast<float>(b));
        return t;
    }();
    return table.data();
}

// Bit likelihoods of one candidate from the linear power of each data
// symbol's tones. The noise power per bin is the median of all those
// powers (most of them hold noise only) over ln 2, the signal power the
// mean strongest tone less that noise; each tone's likelihood is then the
// Rician one, ln I0(2 A |r| / noise), and a bit's likelihood the log-sum of
// the tones with that bit set less that of the others.
void extract_likelihood(const spectrogram &wf, const sync_candidate &c, int num_data, int tones, int bits,
                        const uint8_t *gray, int (*symbol_of)(int), float *llr)
{
    const float *power = byte_power_table();
    constexpr int kMaxValues = FT8_DATA_SYMBOLS * FT8_TONES > FT4_DATA_SYMBOLS * FT4_TONES
                                   ? FT8_DATA_SYMBOLS * FT8_TONES
                                   : FT4_DATA_SYMBOLS * FT4_TONES;
    float p[kMaxValues];
    float sorted[kMaxValues];
    bool present[FT4_DATA_SYMBOLS > FT8_DATA_SYMBOLS ? FT4_DATA_SYMBOLS : FT8_DATA_SYMBOLS];
    int count = 0;
    float max_sum = 0.0f;
    int rows = 0;
    for (int i = 0; i < num_data; ++i) {
        const uint8_t *row = symbol_row(wf, c, symbol_of(i));
        present[i] = row != nullptr;
        if (!row)
            continue;
        float mx = 0.0f;
        for (int j = 0; j < tones; ++j) {
            const float v = power[row[gray[j]]];
            p[i * tones + j] = v;
            sorted[count++] = v;
            mx = std::max(mx, v);
        }
        max_sum += mx;
        ++rows;
    }
    std::fill(llr, llr + num_data * bits, 0.0f);
    if (rows == 0)
        return;
    std::nth_element(sorted, sorted + count / 4, sorted + count);
    const float noise = sorted[count / 4] / std::log(4.0f / 3.0f);
    const float signal = std::max(max_sum / static_cast<float>(rows) - noise, 0.5f * noise);
    const float gain = kSharpening * 2.0f * std::sqrt(signal) / noise;
    for (int i = 0; i < num_data; ++i) {
        if (!present[i])
            continue;
        float lt[FT8_TONES];
        for (int j = 0; j < tones; ++j)
            lt[j] = log_bessel_i0(gain * std::sqrt(p[i * tones + j]));
        for (int b = 0; b < bits; ++b) {
            const int mask = 1 << (bits - 1 - b);
            float one = -1e30f, zero = -1e30f;
            for (int j = 0; j < tones; ++j) {
                if (j & mask)
                    one = log_add(one, lt[j]);
                else
                    zero = log_add(zero, lt[j]);
            }
            llr[i * bits + b] = std::clamp(one - zero, -kMaxLlr, kMaxLlr);
        }
    }
}

int ft8_symbol_of(int i)
{
    return i < 29 ? i + 7 : i + 14;
}

int ft4_symbol_of(int i)
{
    return i < 29 ? i + 5 : (i < 58 ? i + 9 : i + 13);
}

} // namespace

void ft8_extract_likelihood(const spectrogram *wf, const sync_candidate *c, float llr[FTX_LDPC_N])
{
    extract_likelihood(*wf, *c, FT8_DATA_SYMBOLS, FT8_TONES, 3, kFt8GrayMap, ft8_symbol_of, llr);
}

void ft4_extract_likelihood(const spectrogram *wf, const sync_candidate *c, float llr[FTX_LDPC_N])
{
    extract_likelihood(*wf, *c, FT4_DATA_SYMBOLS, FT4_TONES, 2, kFt4GrayMap, ft4_symbol_of, llr);
}

void ftx_normalize_likelihood(float llr[FTX_LDPC_N])
{
    float sum = 0.0f, sum2 = 0.0f;
    for (int i = 0; i < FTX_LDPC_N; ++i) {
        sum += llr[i];
        sum2 += llr[i] * llr[i];
    }
    const float variance = (sum2 - sum * sum / FTX_LDPC_N) / FTX_LDPC_N;
    // Without spread there is nothing to scale (and the factor would be
    // infinite); such a set decodes as it is, or not at all.
    if (!(variance > 0.0f))
        return;
    const float norm = std::sqrt(24.0f / variance);
    for (int i = 0; i < FTX_LDPC_N; ++i)
        llr[i] *= norm;
}

bool ftx_decode_candidate(const spectrogram *wf, const sync_candidate *c, int max_iterations,
                          payload77 *message, decode_status *status)
{
    float llr[FTX_LDPC_N];
    if (wf->protocol)
        ft8_extract_likelihood(wf, c, llr);
    else
        ft4_extract_likelihood(wf, c, llr);

    uint8_t bits[FTX_LDPC_N];
    bp_decode(llr, max_iterations, bits, &status->ldpc_errors);
    status->crc_extracted = status->crc_calculated = 0;
    if (status->ldpc_errors > 0)
        return false;

    uint8_t a91[FTX_LDPC_K_BYTES] = {};
    for (int i = 0; i < FTX_LDPC_K; ++i)
        if (bits[i])
            a91[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    status->crc_extracted = ftx_extract_crc(a91);
    a91[9] &= 0xF8;
    a91[10] = 0;
    status->crc_calculated = ftx_compute_crc(a91, 82);
    if (status->crc_extracted != status->crc_calculated)
        return false;

    for (int i = 0; i < FTX_PAYLOAD_BYTES; ++i)
        message->payload[i] = wf->protocol ? a91[i] : static_cast<uint8_t>(a91[i] ^ kFt4Scrambling[i]);
    message->hash = status->crc_calculated;
    return true;
}

float ftx_candidate_snr(const spectrogram *wf, const sync_candidate *c)
{
    constexpr int kSignalBins = 8;
    constexpr int kNoiseSpan = 150;
    constexpr int kNoiseGuard = 10;
    const long base = candidate_base(*wf, *c);

    float signal_sum = 0.0f;
    int signal_blocks = 0;
    uint32_t histogram[256] = {};
    uint32_t counted = 0;
    const int lo = std::max(0, c->freq_offset - kNoiseSpan);
    const int hi = std::min(wf->num_bins - 1, c->freq_offset + kNoiseSpan);
    // The signal window ends at the row's end: near the top of the band an
    // FT4 candidate's 8 bins would otherwise reach past it.
    const int sig_end = std::min(kSignalBins, wf->num_bins - c->freq_offset);
    for (int r = 0; r < wf->num_blocks; ++r) {
        const int a = c->time_offset + r;
        if (a < 0)
            continue;
        if (a >= wf->num_blocks)
            break;
        const long row_start = base - c->freq_offset + static_cast<long>(r) * wf->block_stride;
        const uint8_t *row = wf->mag + row_start;
        float peak = kDbFloor;
        for (int k = 0; k < sig_end; ++k)
            peak = std::max(peak, byte_db(row[c->freq_offset + k]));
        signal_sum += peak;
        ++signal_blocks;
        for (int k = lo; k <= hi; ++k) {
            const int d = k - c->freq_offset;
            if (d >= -kNoiseGuard && d <= kNoiseGuard)
                continue;
            ++histogram[row[k]];
            ++counted;
        }
    }
    const float signal = signal_blocks > 0 ? signal_sum / signal_blocks : kDbFloor;
    float noise = -70.0f;
    if (counted > 0) {
        const uint32_t half = counted / 2;
        uint32_t cumulative = 0;
        for (int b = 0; b < 256; ++b) {
            cumulative += histogram[b];
            if (cumulative >= half) {
                noise = byte_db(static_cast<uint8_t>(b));
                break;
            }
        }
    }
    return std::clamp(signal - noise - 26.0f, -24.0f, 30.0f);
}

float ftx_candidate_time(const monitor_state *mon, const sync_candidate *c)
{
    // A row is the FFT of the block that ends with its sub-block, so the row
    // that best matches a symbol lies this many blocks after the symbol's
    // start (0.5 block with 2 time sub-steps, 0.75 with 4). Taking it
    // off makes the offset that of the first symbol itself, the same in both
    // builds.
    const float latency = 1.0f - 1.0f / mon->wf.time_osr;
    return (c->time_offset + static_cast<float>(c->time_sub) / mon->wf.time_osr - latency) *
           mon->symbol_period;
}

float ftx_candidate_freq(const monitor_state *mon, const sync_candidate *c)
{
    return (mon->min_bin + c->freq_offset + static_cast<float>(c->freq_sub) / mon->wf.freq_osr) /
           mon->symbol_period;
}
