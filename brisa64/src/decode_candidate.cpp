// Candidate decoding: likelihoods from the audio at the refined position
// (or from the byte spectrogram), belief propagation, CRC check; plus the
// SNR estimate of a decoded signal.
#include "decode_candidate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>

#include <kiss_fft.h>

#include "baseband.h"
#include "build_config.h"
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

// Row (byte pointer at tone 0) of channel symbol sym, or null when its block
// is outside the filled rows.
const uint8_t *symbol_row(const spectrogram &wf, const sync_candidate &c, int sym)
{
    const int block = c.time_offset + sym;
    if (block < 0 || block >= wf.num_blocks)
        return nullptr;
    return wf.mag + (candidate_base(wf, c) + static_cast<long>(sym) * wf.block_stride);
}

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

// Bit likelihoods of one candidate from the linear amplitude of each data
// symbol's tones: for each bit, the strongest tone with the bit set less
// the strongest without it, in units of the noise amplitude per bin (the
// lower quartile of all the candidate's tone powers, which mostly hold
// noise). The decoder scales them to a common spread afterwards.
void extract_likelihood(const spectrogram &wf, const sync_candidate &c, int num_data, int tones, int bits,
                        const uint8_t *gray, int (*symbol_of)(int), float *llr)
{
    const float *power = byte_power_table();
    constexpr int kMaxValues = FT8_DATA_SYMBOLS * FT8_TONES > FT4_DATA_SYMBOLS * FT4_TONES
                                   ? FT8_DATA_SYMBOLS * FT8_TONES
                                   : FT4_DATA_SYMBOLS * FT4_TONES;
    float amp[kMaxValues];
    float sorted[kMaxValues];
    bool present[FT4_DATA_SYMBOLS > FT8_DATA_SYMBOLS ? FT4_DATA_SYMBOLS : FT8_DATA_SYMBOLS];
    int count = 0;
    for (int i = 0; i < num_data; ++i) {
        const uint8_t *row = symbol_row(wf, c, symbol_of(i));
        present[i] = row != nullptr;
        if (!row)
            continue;
        for (int j = 0; j < tones; ++j) {
            const float p = power[row[gray[j]]];
            amp[i * tones + j] = std::sqrt(p);
            sorted[count++] = p;
        }
    }
    std::fill(llr, llr + num_data * bits, 0.0f);
    if (count == 0)
        return;
    std::nth_element(sorted, sorted + count / 4, sorted + count);
    const float noise = std::sqrt(sorted[count / 4] / std::log(4.0f / 3.0f));
    for (int i = 0; i < num_data; ++i) {
        if (!present[i])
            continue;
        const float *a = amp + i * tones;
        for (int b = 0; b < bits; ++b) {
            const int mask = 1 << (bits - 1 - b);
            float one = 0.0f, zero = 0.0f;
            for (int j = 0; j < tones; ++j) {
                if (j & mask)
                    one = std::max(one, a[j]);
                else
                    zero = std::max(zero, a[j]);
            }
            llr[i * bits + b] = (one - zero) / noise;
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

namespace
{

// A codeword's message and CRC: true, with the payload (unscrambled for
// FT4) and its hash set, when the CRC read matches the one computed.
bool checked_payload(const uint8_t bits[FTX_LDPC_N], bool ft8, payload77 *message, decode_status *status)
{
    uint8_t a91[FTX_LDPC_K_BYTES] = {};
    for (int i = 0; i < FTX_LDPC_K; ++i)
        if (bits[i])
            a91[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
    if (!ftx_check_crc(a91, &status->crc_extracted, &status->crc_calculated))
        return false;

    for (int i = 0; i < FTX_PAYLOAD_BYTES; ++i)
        message->payload[i] = ft8 ? a91[i] : static_cast<uint8_t>(a91[i] ^ kFt4Scrambling[i]);
    message->hash = status->crc_calculated;
    return true;
}

// LDPC decoding of normalised likelihoods and the CRC check.
bool decode_likelihood(const float llr[FTX_LDPC_N], bool ft8, int max_iterations, payload77 *message,
                       decode_status *status)
{
    uint8_t bits[FTX_LDPC_N];
    bp_decode(llr, max_iterations, bits, &status->ldpc_errors);
    status->crc_extracted = status->crc_calculated = 0;
    if (status->ldpc_errors > 0)
        return false;
    return checked_payload(bits, ft8, message, status);
}

// How far a candidate's phase line is trusted (see align): not at all,
// found only at a time probed beside the refined one, or found where the
// candidate refined.
enum class line_trust { none, probed, refined };

// Largest share of the likelihoods' total weight that an ordered-statistics
// codeword may disagree with, by the refined Costas contrast of the
// candidate (0: not tried). Noise refines to a contrast under about 3.2
// and its nearest codewords lie at shares of 0.065 and more; a signal that
// refines clearly but fails belief propagation (weak, or faded over part
// of the transmission) lies nearer. The clearer the contrast, the less
// likely the candidate is noise at all, and the further its codeword may
// be. With about 500 codewords tried and a 14-bit CRC, noise gets a
// codeword with a matching CRC below 0.045 about once in 30000 slots; but
// beside a station, where the skirts of its tones lift the contrast, a
// candidate with no phase line at a contrast of 2.7 once took one at
// 0.044, and such candidates never decoded a station that way. Below the
// middle contrast only a trusted phase line earns the search, and with it
// the middle share: there a steady station's codeword lies at 0.035 to
// 0.06, those of other messages from 0.077 on.
// The contrast vouches for the data only while the signal holds steady: a
// fading signal can be clear in its Costas blocks and faded over much of
// its data, where codewords of another message turn up from 0.058 on
// (at 1-2 Hz of Doppler spread and -20 to -16 dB, about one slot in a
// thousand took one at 0.063 to 0.067); such a candidate is never granted
// more than the middle share. Nor is one whose phase line turned up only
// at a probed time: the best of several tries, it is trusted less, and a
// fading station's took a codeword of another message at 0.064.
constexpr float kMiddleShare = 0.055f;

float osd_bound(float contrast, bool clear, line_trust trust)
{
    if (!clear)
        return 0.0f;
    if (contrast < 3.5f && trust == line_trust::none)
        return 0.0f;
    if (contrast < 5.0f || trust != line_trust::refined)
        return kMiddleShare;
    return 0.07f;
}

// Ordered-statistics decoding after belief propagation flips pairs among
// this many of the least reliable independent bits. With a trusted phase
// line and no more than the middle share, pairs among them all: a steady
// station's codeword can lie two flips apart outside the window, while
// codewords of other messages still lay from 0.077 on for steady stations
// and from 0.063 for fading ones whose line was trusted.
int pair_window(line_trust trust, float bound)
{
    constexpr int kOsdPairWindow = 30;
    return trust != line_trust::none && bound <= kMiddleShare ? FTX_LDPC_K : kOsdPairWindow;
}

using cpx = std::complex<float>;

constexpr int kMaxSymbols = FT4_NUM_SYMBOLS > FT8_NUM_SYMBOLS ? FT4_NUM_SYMBOLS : FT8_NUM_SYMBOLS;
constexpr int kMaxValues = FT4_NUM_SYMBOLS * FT4_TONES > FT8_NUM_SYMBOLS *FT8_TONES
                               ? FT4_NUM_SYMBOLS *FT4_TONES
                               : FT8_NUM_SYMBOLS *FT8_TONES;
constexpr int kDataBlock = 29; // data symbols between two Costas blocks
constexpr float kTwoPi = 6.28318530718f;

// How strong a fading signal is around each symbol, against the noise
// power per tone (see fade_estimate).
struct fade_scale {
    float signal[kMaxSymbols];
    float noise;
};

// A signal that fades within the transmission is strong over some symbols
// and lost under the noise over others; read by magnitude alone, both
// weigh alike. Its power near each symbol is measured here: the noise as
// the mean power of the tones that carry no signal (all but the Costas
// tone, or all but the strongest of a data symbol), the signal as the
// power of the Costas or strongest tone less that, averaged over the
// symbols within 0.3 s (about how long a signal stays in or out of a fade
// at a hertz of Doppler spread). The floor keeps a symbol deep in a fade
// from counting as no signal at all. False when there is no noise to
// measure against.
bool fade_estimate(const cpx *values, const bool *present, bool ft8, fade_scale *scale)
{
    constexpr float kFadeSpan = 0.3f;
    constexpr float kFloor = 0.1f;
    const int tones = ft8 ? FT8_TONES : FT4_TONES;
    const int symbols = ft8 ? FT8_NUM_SYMBOLS : FT4_NUM_SYMBOLS;
    const float period = ft8 ? FT8_SYMBOL_PERIOD : FT4_SYMBOL_PERIOD;
    float top[kMaxSymbols];
    float noise = 0.0f;
    int counted = 0;
    for (int s = 0; s < symbols; ++s) {
        top[s] = 0.0f;
        if (!present[s])
            continue;
        const cpx *x = values + s * tones;
        const int known = ftx_costas_tone(ft8, s);
        float sum = 0.0f;
        for (int t = 0; t < tones; ++t) {
            const float p = std::norm(x[t]);
            sum += p;
            if (known < 0)
                top[s] = std::max(top[s], p);
        }
        if (known >= 0)
            top[s] = std::norm(x[known]);
        noise += sum - top[s];
        counted += tones - 1;
    }
    if (counted == 0 || !(noise > 0.0f))
        return false;
    noise /= static_cast<float>(counted);
    const int reach = static_cast<int>(std::lround(kFadeSpan / period));
    for (int s = 0; s < symbols; ++s) {
        float sum = 0.0f;
        int n = 0;
        for (int k = std::max(0, s - reach); k <= std::min(symbols - 1, s + reach); ++k)
            if (present[k]) {
                sum += top[k] - noise;
                ++n;
            }
        scale->signal[s] = std::max(n > 0 ? sum / static_cast<float>(n) : 0.0f, kFloor * noise);
    }
    scale->noise = noise;
    return true;
}

// The n bit likelihoods of a group from a value per combination of its
// tones (entry v holds the group's bits, the first on top). The lowest bit
// splits the combinations into even and odd ones; folding each pair into
// one makes the next bit the lowest of what is left, so every bit costs
// half the previous one. Magnitudes fold to the better of each pair, and a
// bit reads the best with it set less the best without; likelihoods fold
// to their sum, and a bit reads the log of their ratio. metric is used up.
template <bool Summed> void fold_bits(float *metric, int combos, int n, float *out)
{
    int left = combos;
    for (int q = n - 1; q >= 0; --q) {
        float one = 0.0f, zero = 0.0f;
        for (int v = 0; v < left; v += 2) {
            if constexpr (Summed) {
                zero += metric[v];
                one += metric[v + 1];
                metric[v / 2] = metric[v] + metric[v + 1];
            } else {
                zero = std::max(zero, metric[v]);
                one = std::max(one, metric[v + 1]);
                metric[v / 2] = std::max(metric[v], metric[v + 1]);
            }
        }
        left /= 2;
        if constexpr (Summed)
            out[q] = std::log(std::max(one, 1e-30f)) - std::log(std::max(zero, 1e-30f));
        else
            out[q] = std::sqrt(one) - std::sqrt(zero);
    }
}

// Bit likelihoods from symbol-exact tone values, `group` data symbols
// taken jointly: for every combination of their tones the magnitude of the
// values' sum (the signal keeps its phase from symbol to symbol), and for
// each bit the best combination with the bit set less the best without.
// One symbol at a time this is the plain amplitude difference; two or three
// gain from the phase continuity as long as the signal does not fade.
// Groups never straddle a Costas block; a group with a symbol outside the
// audio falls back to single symbols, and those outside give 0.
// With a fade scale the likelihoods are those of a fading signal, true log
// ratios that need no scaling afterwards: with the signal's power S near
// the group and the noise's N per tone, the right combination's sum has a
// power of g^2 S + g N on average and a wrong one's g N, so each weighs
// by its power times S / (N (N + g S)), and each bit sums the weights of
// all the combinations on either side. Symbols in a fade then count for
// little, those out of it for much.
void joint_likelihood(const cpx *values, const bool *present, bool ft8, int group, float *llr,
                      const fade_scale *fade = nullptr)
{
    const int tones = ft8 ? FT8_TONES : FT4_TONES;
    const int bits = ft8 ? 3 : 2;
    const int num_data = ft8 ? FT8_DATA_SYMBOLS : FT4_DATA_SYMBOLS;
    const uint8_t *gray = ft8 ? kFt8GrayMap : kFt4GrayMap;
    const auto symbol_of = ft8 ? ft8_symbol_of : ft4_symbol_of;
    float metric[4096];
    cpx sums[4096];
    auto faded_bits = [&](int first, int g, int combos, const fade_scale &scale) {
        float signal = 0.0f;
        for (int p = 0; p < g; ++p)
            signal += scale.signal[symbol_of(first + p)];
        signal /= static_cast<float>(g);
        const float weight = signal / (scale.noise * (scale.noise + static_cast<float>(g) * signal));
        float top = 0.0f;
        for (int v = 0; v < combos; ++v)
            top = std::max(top, metric[v]);
        for (int v = 0; v < combos; ++v)
            metric[v] = std::exp((metric[v] - top) * weight);
        fold_bits<true>(metric, combos, bits * g, llr + first * bits);
    };
    auto one_group = [&](int first, int g) {
        // Sums of every tone combination, built symbol by symbol: entry v
        // holds the tones of v's digits, first symbol in the top digit.
        int combos = 1;
        sums[0] = cpx{};
        for (int p = 0; p < g; ++p) {
            const cpx *x = values + symbol_of(first + p) * tones;
            for (int i = combos - 1; i >= 0; --i) {
                const cpx base = sums[i];
                for (int d = tones - 1; d >= 0; --d)
                    sums[i * tones + d] = base + x[gray[d]];
            }
            combos *= tones;
        }
        for (int v = 0; v < combos; ++v)
            metric[v] = std::norm(sums[v]);
        if (fade)
            faded_bits(first, g, combos, *fade);
        else
            fold_bits<false>(metric, combos, bits * g, llr + first * bits);
    };
    for (int block = 0; block < num_data; block += kDataBlock) {
        for (int first = block; first < block + kDataBlock; first += group) {
            const int g = std::min(group, block + kDataBlock - first);
            bool all = true;
            for (int p = 0; p < g; ++p)
                all = all && present[symbol_of(first + p)];
            if (all) {
                one_group(first, g);
                continue;
            }
            for (int p = 0; p < g; ++p) {
                if (present[symbol_of(first + p)])
                    one_group(first + p, 1);
                else
                    std::fill(llr + (first + p) * bits, llr + (first + p + 1) * bits, 0.0f);
            }
        }
    }
}

// The channel tones a message is sent on.
void sent_tones(bool ft8, const payload77 &message, uint8_t sent[kMaxSymbols])
{
    if (ft8)
        ft8_encode(message.payload, sent);
    else
        ft4_encode(message.payload, sent);
}

// The tone of a symbol's values (tones of them) with the most power.
int strongest_tone(const cpx *x, int tones)
{
    int strongest = 0;
    for (int t = 1; t < tones; ++t)
        if (std::norm(x[t]) > std::norm(x[strongest]))
            strongest = t;
    return strongest;
}

// Share of the data symbols read whose strongest tone is the one the
// codeword of message sends there (0 when none was read).
float tone_agreement(const cpx *values, const bool *present, bool ft8, const payload77 &message)
{
    const int tones = ft8 ? FT8_TONES : FT4_TONES;
    const int num_data = ft8 ? FT8_DATA_SYMBOLS : FT4_DATA_SYMBOLS;
    const auto symbol_of = ft8 ? ft8_symbol_of : ft4_symbol_of;
    uint8_t sent[kMaxSymbols];
    sent_tones(ft8, message, sent);
    int agree = 0, counted = 0;
    for (int i = 0; i < num_data; ++i) {
        const int s = symbol_of(i);
        if (!present[s])
            continue;
        agree += strongest_tone(values + s * tones, tones) == sent[s] ? 1 : 0;
        ++counted;
    }
    return counted > 0 ? static_cast<float>(agree) / static_cast<float>(counted) : 0.0f;
}

// Whether every data symbol of the candidate lies inside the audio. One
// hanging over the end of the slot reads no likelihood for the symbols past
// it: two or three bits each that no codeword has to match, so many more
// codewords of no message sent lie near the rest. Ordered statistics took
// one with a matching CRC from noise alone (FT4 slots whose candidates
// refined to start nearly 3 s late, a few symbols past the end) and from a
// position off a fading station. A station that late is not heard on the
// air; belief propagation still reads what is there.
bool every_data_symbol_read(const bool *present, bool ft8)
{
    const int num_data = ft8 ? FT8_DATA_SYMBOLS : FT4_DATA_SYMBOLS;
    const auto symbol_of = ft8 ? ft8_symbol_of : ft4_symbol_of;
    for (int i = 0; i < num_data; ++i)
        if (!present[symbol_of(i)])
            return false;
    return true;
}

// Share of the half of the data symbols that a reading weighs least (by
// the likelihoods of their bits) whose strongest tone is the one the
// codeword of message sends there. A reading of a fading signal puts its
// weight on the symbols outside the fades; a codeword of another message
// that ordered statistics find nearest to it agrees with the sent one
// there and differs where the reading is weak, and in those symbols it is
// no better than chance (an eighth in FT8).
float weak_agreement(const cpx *values, const bool *present, bool ft8, const float llr[FTX_LDPC_N],
                     const payload77 &message)
{
    const int tones = ft8 ? FT8_TONES : FT4_TONES;
    const int bits = ft8 ? 3 : 2;
    const int num_data = ft8 ? FT8_DATA_SYMBOLS : FT4_DATA_SYMBOLS;
    const auto symbol_of = ft8 ? ft8_symbol_of : ft4_symbol_of;
    uint8_t sent[kMaxSymbols];
    sent_tones(ft8, message, sent);
    std::pair<float, int> weight[FT4_DATA_SYMBOLS > FT8_DATA_SYMBOLS ? FT4_DATA_SYMBOLS : FT8_DATA_SYMBOLS];
    int n = 0;
    for (int i = 0; i < num_data; ++i) {
        if (!present[symbol_of(i)])
            continue;
        float sum = 0.0f;
        for (int b = 0; b < bits; ++b)
            sum += std::fabs(llr[i * bits + b]);
        weight[n++] = {sum, i};
    }
    const int half = n / 2;
    if (half == 0)
        return 0.0f;
    std::partial_sort(weight, weight + half, weight + n);
    int agree = 0;
    for (int q = 0; q < half; ++q) {
        const int s = symbol_of(weight[q].second);
        agree += strongest_tone(values + s * tones, tones) == sent[s] ? 1 : 0;
    }
    return static_cast<float>(agree) / static_cast<float>(half);
}

// A codeword's share of a reading's weight (see osd_decode) against what
// chance gives: ordered statistics' codewords all agree with the reading's
// 91 most reliable independent bits, and one drawn at random would then
// disagree with half the weight of the other 83 (taken here as the 83
// least reliable bits). 1 is no nearer than chance.
float chance_ratio(const float llr[FTX_LDPC_N], float share)
{
    float weight[FTX_LDPC_N];
    float total = 0.0f;
    for (int i = 0; i < FTX_LDPC_N; ++i) {
        weight[i] = std::fabs(llr[i]);
        total += weight[i];
    }
    constexpr int kRest = FTX_LDPC_N - FTX_LDPC_K;
    std::nth_element(weight, weight + kRest, weight + FTX_LDPC_N);
    float rest = 0.0f;
    for (int i = 0; i < kRest; ++i)
        rest += weight[i];
    return rest > 0.0f ? share * total / (0.5f * rest) : 1.0f;
}

// Frequency error (Hz) left at a refined position, from the phase of its
// symbols. The refinement measures energy symbol by symbol, which cannot
// tell a tone spacing's few percent apart; but the signal keeps its phase
// over the whole transmission, so each symbol's value at its Costas tone
// or, for a data symbol, at its strongest tone lies on one phase line. Its
// slope is the offset: the one under which those values add up most
// coherently, searched within +-span Hz (over a hertz, on the bins of one
// zero-padded transform of the values, which gives the sums at all
// offsets at once; else in tenths of a hertz), then in halving steps;
// *coherence is the power of that sum. Wrong data decisions only add noise
// to it. d holds one value per symbol (zero where none).
float phase_line(const cpx *d, bool ft8, float span, float *coherence)
{
    constexpr float kStep = 0.1f;
    constexpr int kLineFft = 256;
    const int symbols = ft8 ? FT8_NUM_SYMBOLS : FT4_NUM_SYMBOLS;
    const float period = ft8 ? FT8_SYMBOL_PERIOD : FT4_SYMBOL_PERIOD;
    float re[kMaxSymbols], im[kMaxSymbols];
    for (int s = 0; s < symbols; ++s) {
        re[s] = d[s].real();
        im[s] = d[s].imag();
    }
    // Written out in real arithmetic: this runs hundreds of times a
    // candidate, and complex products would check every one for NaN.
    auto power = [&](float df) {
        const float angle = -kTwoPi * df * period;
        const float cr = std::cos(angle), ci = std::sin(angle);
        float tr = 1.0f, ti = 0.0f, sr = 0.0f, si = 0.0f;
        for (int s = 0; s < symbols; ++s) {
            sr += re[s] * tr - im[s] * ti;
            si += re[s] * ti + im[s] * tr;
            const float next = tr * cr - ti * ci;
            ti = tr * ci + ti * cr;
            tr = next;
        }
        return sr * sr + si * si;
    };
    float best = 0.0f, best_power = power(0.0f);
    auto scan = [&](float from, float step, int count) {
        for (int k = 0; k <= count; ++k) {
            const float df = from + static_cast<float>(k) * step;
            const float p = power(df);
            if (p > best_power) {
                best_power = p;
                best = df;
            }
        }
    };
    // Bin k of the transform is the sum at k / (kLineFft period) Hz; should
    // it not be allocated, the offsets are summed one by one.
    struct fft_free {
        void operator()(kiss_fft_state *cfg) const { kiss_fft_free(cfg); }
    };
    static const std::unique_ptr<kiss_fft_state, fft_free> fft(kiss_fft_alloc(kLineFft, 0, nullptr, nullptr));
    float first = kStep;
    if (span > 1.0f && fft) {
        cpx in[kLineFft] = {};
        cpx out[kLineFft];
        std::copy(d, d + symbols, in);
        kiss_fft(fft.get(), reinterpret_cast<const kiss_fft_cpx *>(in),
                 reinterpret_cast<kiss_fft_cpx *>(out));
        first = 1.0f / (static_cast<float>(kLineFft) * period);
        const int reach = std::min(kLineFft / 2 - 1, static_cast<int>(span / first));
        for (int k = -reach; k <= reach; ++k) {
            const float p = std::norm(out[(k + kLineFft) % kLineFft]);
            if (p > best_power) {
                best_power = p;
                best = static_cast<float>(k) * first;
            }
        }
    } else {
        scan(-span, kStep, static_cast<int>(std::lround(2.0f * span / kStep)));
    }
    for (float step = first / 2.0f; step > first / 16.0f; step /= 2.0f) {
        const float centre = best;
        scan(centre - step, 2.0f * step, 1);
    }
    *coherence = best_power;
    return best;
}

// Whether symbol s has a value on the phase line: it lies inside the audio
// and is not one of FT4's ramp symbols.
bool on_line(const bool *present, bool ft8, int s)
{
    return present[s] && (ft8 || (s != 0 && s != FT4_NUM_SYMBOLS - 1));
}

// The value on the phase line of each symbol (see phase_line) and, in
// tone, which tone it is; symbols off the line give zero.
void line_values(const cpx *values, const bool *present, bool ft8, cpx *d, uint8_t *tone)
{
    const int tones = ft8 ? FT8_TONES : FT4_TONES;
    const int symbols = ft8 ? FT8_NUM_SYMBOLS : FT4_NUM_SYMBOLS;
    for (int s = 0; s < symbols; ++s) {
        d[s] = cpx{};
        tone[s] = 0;
        if (!on_line(present, ft8, s))
            continue;
        const cpx *x = values + s * tones;
        int t = ftx_costas_tone(ft8, s);
        if (t < 0) {
            t = 0;
            for (int k = 1; k < tones; ++k)
                if (std::norm(x[k]) > std::norm(x[t]))
                    t = k;
        }
        d[s] = x[t];
        tone[s] = static_cast<uint8_t>(t);
    }
}

// Bit likelihoods read coherently: every tone completes whole cycles in a
// symbol, so a steady signal keeps one phase over the whole transmission,
// and once its frequency is aligned each symbol's tones can be read
// against the phase of all the other symbols' values on the phase line
// (the symbol's own value is left out of its reference, which would
// otherwise favour whatever tone is strongest). In noise this tells the
// tones apart better than their magnitudes do. For each bit: the best tone
// with the bit set less the best without, of the value's part in phase
// with the reference.
void coherent_likelihood(const cpx *values, const bool *present, bool ft8, float *llr)
{
    const int tones = ft8 ? FT8_TONES : FT4_TONES;
    const int symbols = ft8 ? FT8_NUM_SYMBOLS : FT4_NUM_SYMBOLS;
    const int bits = ft8 ? 3 : 2;
    const int num_data = ft8 ? FT8_DATA_SYMBOLS : FT4_DATA_SYMBOLS;
    const uint8_t *gray = ft8 ? kFt8GrayMap : kFt4GrayMap;
    const auto symbol_of = ft8 ? ft8_symbol_of : ft4_symbol_of;
    cpx d[kMaxSymbols];
    uint8_t tone[kMaxSymbols];
    line_values(values, present, ft8, d, tone);
    cpx all{};
    for (int s = 0; s < symbols; ++s)
        all += d[s];
    for (int i = 0; i < num_data; ++i) {
        const int s = symbol_of(i);
        std::fill(llr + i * bits, llr + (i + 1) * bits, 0.0f);
        const cpx ref = all - d[s];
        const float size = std::abs(ref);
        if (!present[s] || !(size > 0.0f))
            continue;
        const cpx turn = std::conj(ref) / size;
        float part[FT8_TONES];
        for (int j = 0; j < tones; ++j)
            part[j] = (values[s * tones + gray[j]] * turn).real();
        for (int b = 0; b < bits; ++b) {
            const int mask = 1 << (bits - 1 - b);
            float one = -1e30f, zero = -1e30f;
            for (int j = 0; j < tones; ++j) {
                float &side = (j & mask) ? one : zero;
                side = std::max(side, part[j]);
            }
            llr[i * bits + b] = one - zero;
        }
    }
}

float residual_offset(const cpx *values, const bool *present, bool ft8, float span, float *coherence)
{
    cpx d[kMaxSymbols];
    uint8_t tone[kMaxSymbols];
    line_values(values, present, ft8, d, tone);
    return phase_line(d, ft8, span, coherence);
}

// Turns symbol s's values by -2 pi df s T: what the symbols would read at
// a frequency df higher.
void shift_frequency(cpx *values, bool ft8, float df)
{
    const int tones = ft8 ? FT8_TONES : FT4_TONES;
    const int symbols = ft8 ? FT8_NUM_SYMBOLS : FT4_NUM_SYMBOLS;
    const float period = ft8 ? FT8_SYMBOL_PERIOD : FT4_SYMBOL_PERIOD;
    const cpx step = std::polar(1.0f, -kTwoPi * df * period);
    cpx turn{1.0f, 0.0f};
    for (int s = 0; s < symbols; ++s) {
        for (int t = 0; t < tones; ++t)
            values[s * tones + t] *= turn;
        turn *= step;
    }
}

// Search spans of residual_offset: the refinement's error, and what is left
// once it is taken out. A weak FT4 station refines up to a fifth of its
// wider tone spacing off, 4 Hz and more.
constexpr float kRefinedSpanFt8 = 3.0f;
constexpr float kRefinedSpanFt4 = 6.0f;
constexpr float kAlignedSpan = 0.2f;

// Least share of the data symbols whose strongest tone a codeword from
// ordered statistics must send (see osd_accepted in ftx_decode_candidate_at).
constexpr float kOsdAgreementFt8 = 0.51f;
constexpr float kOsdAgreementFt4 = 0.6f;
constexpr float kOsdAgreementFt4Steady = 0.55f; // read with a trusted phase line
// An FT8 codeword further than the middle share, which only a clear
// station with a trusted phase line is granted.
constexpr float kOsdAgreementFt8Wide = 0.56f;
// Read without a trusted phase line (see osd_accepted): FT8's agreement,
// FT8's agreement over the half of the symbols the reading weighs least
// (weak_agreement), and FT4's largest share against chance (chance_ratio).
constexpr float kOsdAgreementFt8Fading = 0.54f;
constexpr float kWeakAgreementFt8 = 0.2f;
constexpr float kChanceRatioFt4 = 0.75f;
// The best codeword beyond the middle share must still lie clearly nearer
// than chance: a fading FT8 station with a trusted phase line took one of
// another message at a share of 0.066 that was no nearer than chance
// (1.02) though its tones were the strongest in 0.57 of the symbols; the
// sent codewords taken there lay at 0.79 and less (FT4), 0.74 (FT8).
constexpr float kChanceRatioWide = 0.85f;
// An FT4 codeword taken only as the nearest of a reading with a trusted
// phase line, beyond the share the candidate's contrast earned: the most
// its share against chance may exceed its tone agreement (see
// osd_accepted).
constexpr float kNearestMarginFt4 = 0.045f;

// Symbol values at pos with the residual frequency error (within +-span)
// taken out, pos corrected; returns their coherence (see residual_offset).
float aligned_symbols(baseband_state *bb, bool ft8, float span, refined_position *pos, cpx *values,
                      bool *present)
{
    baseband_symbols(bb, *pos, values, present);
    float coherence = 0.0f;
    const float df = residual_offset(values, present, ft8, span, &coherence);
    shift_frequency(values, ft8, df);
    pos->freq += df;
    return coherence;
}

// Below this ratio of a phase line's coherence to the power of its values
// (1 for values of random phase, the number of symbols for a steady signal
// without noise) the line is not trusted. Noise refines to 3 to 10; a
// signal that fades within the transmission (a Doppler spread of a hertz)
// has no steady phase and stays under 20, and a line fitted to it turns
// the joint groups' symbols apart instead of together. Steady signals
// that decode show 20 or more.
constexpr float kTrustedCoherence = 15.0f;

// Low-rate samples either way of a refined position at which a phase line
// is looked for when none is trusted at the position itself.
constexpr int kProbeSamples = 3;

// The phase line of the symbol values at pos (see phase_line): fills
// values, present, and d and tone as line_values does; returns the line's
// frequency offset, its coherence and the power of its values.
float line_at(baseband_state *bb, bool ft8, const refined_position &pos, cpx *values, bool *present, cpx *d,
              uint8_t *tone, float *coherence, float *power)
{
    const int symbols = ft8 ? FT8_NUM_SYMBOLS : FT4_NUM_SYMBOLS;
    baseband_symbols(bb, pos, values, present);
    line_values(values, present, ft8, d, tone);
    const float df = phase_line(d, ft8, ft8 ? kRefinedSpanFt8 : kRefinedSpanFt4, coherence);
    *power = 0.0f;
    for (int s = 0; s < symbols; ++s)
        *power += std::norm(d[s]);
    return df;
}

// Aligns a refined position in time and frequency on the phase of the
// whole transmission, fills values with the symbol values there, and says
// how far its phase line is trusted. Without a trusted phase line, the
// position stays as refined and the values are those at it.
// The refinement leaves weak signals up to a low-rate sample or two off in
// time: the window then takes part of a neighbouring symbol, and the
// tones' phases drift apart (a later window turns tone t by 2 pi t shift /
// period), which again breaks the coherent sums. Whole samples are climbed
// in the direction that raises the coherence; the fraction of a sample
// left is found by turning each tone's values by the phase such a shift
// would give them. A few samples off, the phases drift so far apart that
// no line is trusted at all; for a candidate clear in its Costas blocks
// (probe) the samples around are then tried before giving up, and the
// clearest trusted one is taken. (Noise seldom refines clearly; probing
// everything that refines cost time and found nothing more.)
line_trust align(baseband_state *bb, bool ft8, bool probe, refined_position *pos, cpx *values, bool *present)
{
    constexpr int kMaxSteps = 3;
    const int tones = ft8 ? FT8_TONES : FT4_TONES;
    const int symbols = ft8 ? FT8_NUM_SYMBOLS : FT4_NUM_SYMBOLS;
    const float sps = static_cast<float>(baseband_samples_per_symbol(bb));
    const float period = ft8 ? FT8_SYMBOL_PERIOD : FT4_SYMBOL_PERIOD;
    cpx d[kMaxSymbols];
    uint8_t tone[kMaxSymbols];
    float best = 0.0f, power = 0.0f;
    float df = line_at(bb, ft8, *pos, values, present, d, tone, &best, &power);
    line_trust trust = line_trust::refined;
    if (!(best >= kTrustedCoherence * power)) {
        if (!probe)
            return line_trust::none;
        const refined_position refined = *pos;
        float clearest = 0.0f;
        for (int k = -kProbeSamples; k <= kProbeSamples; ++k) {
            if (k == 0)
                continue;
            refined_position p = refined;
            p.time += static_cast<float>(k) * period / sps;
            float c = 0.0f, pw = 0.0f;
            cpx v[kMaxValues];
            bool pr[kMaxSymbols];
            cpx dv[kMaxSymbols];
            uint8_t t[kMaxSymbols];
            const float f = line_at(bb, ft8, p, v, pr, dv, t, &c, &pw);
            if (!(c >= kTrustedCoherence * pw) || !(c > clearest * pw))
                continue;
            clearest = c / pw;
            *pos = p;
            df = f;
            best = c;
            std::memcpy(values, v, sizeof v);
            std::memcpy(present, pr, sizeof pr);
            std::memcpy(tone, t, sizeof t);
        }
        if (clearest == 0.0f)
            return line_trust::none;
        trust = line_trust::probed;
    }
    shift_frequency(values, ft8, df);
    pos->freq += df;

    // The climb follows each symbol's tone on the phase line, one value a
    // symbol; the full set is measured again where it stops.
    auto shifted = [&](int samples, refined_position *p) {
        *p = *pos;
        p->time += static_cast<float>(samples) * period / sps;
        baseband_symbol_tones(bb, *p, tone, d);
        for (int s = 0; s < symbols; ++s)
            if (!on_line(present, ft8, s))
                d[s] = cpx{};
        float c = 0.0f;
        p->freq += phase_line(d, ft8, kAlignedSpan, &c);
        return c;
    };
    refined_position start = *pos;
    int direction = 0;
    for (int dir : {-1, 1}) {
        refined_position p;
        const float c = shifted(dir, &p);
        if (c > best) {
            best = c;
            direction = dir;
            start = p;
        }
    }
    if (direction != 0) {
        *pos = start;
        for (int step = 1; step < kMaxSteps; ++step) {
            refined_position p;
            const float c = shifted(direction, &p);
            if (!(c > best))
                break;
            best = c;
            *pos = p;
        }
        best = aligned_symbols(bb, ft8, kAlignedSpan, pos, values, present);
    }

    cpx trial[kMaxValues];
    float best_fraction = 0.0f, best_df = 0.0f;
    cpx best_values[kMaxValues];
    // A quarter of a sample either way, then an eighth around the better.
    auto try_fraction = [&](float fraction) {
        cpx turn[FT8_TONES];
        for (int t = 0; t < tones; ++t)
            turn[t] = std::polar(1.0f, kTwoPi * static_cast<float>(t) * fraction / sps);
        for (int s = 0; s < symbols; ++s)
            for (int t = 0; t < tones; ++t)
                trial[s * tones + t] = values[s * tones + t] * turn[t];
        float c = 0.0f;
        const float df = residual_offset(trial, present, ft8, kAlignedSpan, &c);
        if (c > best) {
            best = c;
            best_fraction = fraction;
            best_df = df;
            shift_frequency(trial, ft8, df);
            std::memcpy(best_values, trial, sizeof trial);
        }
    };
    try_fraction(-0.25f);
    try_fraction(0.25f);
    const float centre = best_fraction;
    try_fraction(centre - 0.125f);
    try_fraction(centre + 0.125f);
    if (best_fraction != 0.0f) {
        std::memcpy(values, best_values, sizeof best_values);
        pos->time += best_fraction * period / sps;
        pos->freq += best_df;
    }
    return trust;
}

} // namespace

bool ftx_decode_candidate(const spectrogram *wf, const sync_candidate *c, int max_iterations,
                          payload77 *message, decode_status *status)
{
    float llr[FTX_LDPC_N];
    if (wf->protocol)
        ft8_extract_likelihood(wf, c, llr);
    else
        ft4_extract_likelihood(wf, c, llr);
    ftx_normalize_likelihood(llr);
    return decode_likelihood(llr, wf->protocol != 0, max_iterations, message, status);
}

void ftx_begin_decode_pass(monitor_state *mon, bool first)
{
    if (mon->bb && first) {
        baseband_begin_pass(mon->bb);
        baseband_begin_call(mon->bb);
    }
}

bool ftx_decode_candidate_at(monitor_state *mon, const sync_candidate *c, int max_iterations,
                             payload77 *message, decode_status *status, bool extra)
{
    status->refined = false;
    baseband_state *bb = mon->bb;
    if (!bb || mon->wf.num_blocks == 0 || baseband_blocks(bb) < mon->wf.num_blocks)
        return ftx_decode_candidate(&mon->wf, c, max_iterations, message, status);
    const float time = ftx_candidate_time(mon, c);
    const float freq = ftx_candidate_freq(mon, c);
    if (baseband_near_decoded(bb, time, freq) || (extra && baseband_band_heard(bb, freq)))
        return false;
    refined_position pos;
    if (!baseband_refine(bb, time, freq, &pos) || baseband_seen(bb, pos) ||
        baseband_near_decoded(bb, pos.time, pos.freq))
        return false;
    // Noise alone refines to a Costas contrast of 1.5 to 2.5 (a little more
    // with FT4's fewer Costas symbols); signals that decode show 3 or more.
    // Skipping the rest saves the decoder's time without losing decodes.
    if (pos.sync < (mon->wf.protocol ? 2.5f : 2.3f))
        return false;
    baseband_polish(bb, &pos);
    const bool ft8 = mon->wf.protocol != 0;
    cpx values[kMaxValues];
    bool present[kMaxSymbols];
    // Joint groups add symbols coherently, so even a small error in time
    // or frequency turns their sums apart.
    const refined_position refined = pos;
    const bool clear = pos.sync >= (ft8 ? 3.0f : 2.7f);
    const line_trust trust = align(bb, ft8, clear, &pos, values, present);
    float llr[FTX_LDPC_N];
    // Symbols taken jointly are tried only on a clear Costas contrast:
    // below it they never rescued a decode that single symbols missed. The
    // deep build goes to longer FT8 groups; the full build stops earlier to
    // stay the quicker one. FT4 groups of six, once the deep build's, cost
    // a tenth of its FT4 time and, behind the coherent reading, no longer
    // decode what it misses.
    static constexpr int kFt8Groups[] = {1, 2, 3, BRISA64_DEEP ? 4 : 0};
    static constexpr int kFt4Groups[] = {1, 2, 4, 0};
    const int *groups = ft8 ? kFt8Groups : kFt4Groups;
    // Every set of likelihoods an attempt read, and one slot more for their
    // mean, for ordered-statistics decoding once every set has failed; and
    // which of them brought belief propagation nearest to a codeword.
    constexpr int kMaxSets = 5;
    float sets[kMaxSets + 1][FTX_LDPC_N];
    int read = 0;
    int closest = 0;
    auto try_set = [&](int *fewest, bool faded) {
        // A fading signal's likelihoods are true log ratios already.
        if (!faded)
            ftx_normalize_likelihood(llr);
        if (decode_likelihood(llr, ft8, max_iterations, message, status))
            return true;
        std::memcpy(sets[read], llr, sizeof llr);
        if (status->ldpc_errors < *fewest) {
            *fewest = status->ldpc_errors;
            closest = read;
        }
        ++read;
        return false;
    };
    // The first `count` of the groups, read as a fading signal's when
    // fade is given.
    auto try_groups = [&](int *fewest, const fade_scale *fade, int count) {
        for (int i = 0; i < count; ++i) {
            const int group = groups[i];
            if (group == 0 || (group > 1 && !clear))
                break;
            joint_likelihood(values, present, ft8, group, llr, fade);
            if (try_set(fewest, fade != nullptr))
                return true;
        }
        return false;
    };
    // A codeword taken only as the nearest of all those ordered
    // statistics tried, its CRC matched, must also be borne out by the
    // symbols read: its tone must be the strongest in most of them. Those
    // searches measure codewords by bits against one reading's
    // likelihoods, and a reading can put nearly all its weight on a few
    // symbols (a fading signal's outside its fades, a group's on the
    // combinations it favours). Near a fading station some ten such
    // searches a slot end on a codeword of no message sent, and one in
    // 16000 of those matches the CRC, so about one slot in two thousand
    // (Doppler spread 0.5-2 Hz over one or two paths up to 2 ms apart,
    // -21 to -14 dB) printed a message that was not sent. Those codewords
    // send the strongest tone in 0.12 to 0.5 of the data symbols in FT8
    // (an eighth by chance), 0.23 to under 0.6 in FT4 (a quarter by
    // chance); the codeword sent, in 0.52 to 0.78 in FT8 and 0.61 to 0.8
    // in FT4 read as fading. A steady FT4 station at -18 dB, read with
    // its phase line, has its codeword found with as little as 0.575: for
    // such readings FT4 asks for 0.55, which one in seventy of those
    // codewords of no message reached (at most 0.573).
    // The best codeword within the share of a steady reading is held to
    // the same beyond the middle share, and in FT8 to 0.56: there a station
    // fading over two paths whose beat left a phase line trusted, clear at
    // a contrast of 12, took a codeword of another message at 0.067 whose
    // tones were the strongest in 0.517 of the symbols (the codeword sent:
    // 0.67), where steady stations' codewords showed 0.62 and more. Within
    // the middle share it is taken on its CRC alone: other messages'
    // codewords lie beyond it, and held to the check there, steady FT8
    // stations at -22 dB lost one decode in sixty.
    // best_share: that codeword's share (0 for the nearest of all).
    // Read without a trusted phase line (a fading signal's reading, or
    // noise's), the nearest codeword must also pass a check of its own.
    // Over the fading set (seed 23, about 800 files of each protocol read
    // by both builds), every codeword a search took as the nearest but
    // whose CRC failed stands for one that a matching CRC lets through one
    // time in 16384: that gave some 0.15 false decodes per 2000 files,
    // build and protocol, and one printed "M0B 4L3XS R EN15" for "M0B 6Y6HH
    // R-14". In FT8 such codewords are the sent one's neighbours, equal to
    // it where the reading is strong; in the half of the symbols the
    // reading weighs least their tones were the strongest in 0.14 to 0.5
    // (that one 0.14, chance 0.125), the sent codeword's in 0.21 and more,
    // and the sent codeword's agreement over all symbols was 0.55 and more.
    // In FT4 the weak half tells them apart less, but the share against
    // chance (chance_ratio) does: the sent codeword's stayed under 0.75,
    // half of the others' lay above. The checks turn away a fifth of those
    // codewords in FT8 and half in FT4, and none of the 260 decodes of the
    // sent message taken that way.
    // A fading FT4 station whose phase line was trusted anyway is read as
    // steady and held to none of that: counted the same way (seeds 23, 29
    // and 31, both builds), such readings' nearest codewords gave about 0.1
    // false decodes per 2000 files, and one printed "Z85QKK/R Y02EVQ/R R
    // RK81" for "KH6/859JOA <F7ZO> RR73": its tones the strongest in 0.64
    // of the symbols, at a share of 0.055 that was 0.69 of chance, each
    // within the range of sent codewords. Taken together they tell it
    // apart where the codeword lies beyond the share the candidate's
    // contrast earned (beyond: taken there only as the nearest of its
    // search): the nearer to chance a sent codeword lay, the more symbols
    // sent its strongest tone: its share against chance lay more than 0.045
    // over its agreement in none of 87 such candidates of the seeds above,
    // though in 3 of the first 30 of seed 41 (0.066 to 0.105; over that
    // seed the check cost 5 of 401 decodes, 4 of 439 in the deep build),
    // while more than half of the codewords of no message did (that one
    // 0.057).
    auto osd_accepted = [&](const uint8_t bits[FTX_LDPC_N], bool steady, float best_share,
                            const float reading[FTX_LDPC_N], float share, bool beyond = false) {
        float least = ft8 ? kOsdAgreementFt8 : (steady ? kOsdAgreementFt4Steady : kOsdAgreementFt4);
        if (ft8 && best_share > kMiddleShare)
            least = kOsdAgreementFt8Wide;
        if (ft8 && !steady)
            least = std::max(least, kOsdAgreementFt8Fading);
        if (!checked_payload(bits, ft8, message, status))
            return false;
        const float agreement = tone_agreement(values, present, ft8, *message);
        if (agreement < least)
            return false;
        if (best_share > kMiddleShare && chance_ratio(reading, share) > kChanceRatioWide)
            return false;
        if (!ft8 && steady && beyond && chance_ratio(reading, share) - agreement > kNearestMarginFt4)
            return false;
        if (steady)
            return true;
        return ft8 ? weak_agreement(values, present, ft8, reading, *message) >= kWeakAgreementFt8
                   : chance_ratio(reading, share) <= kChanceRatioFt4;
    };
    // Ordered statistics over every set read and over their mean, taking
    // only the nearest codeword of each search. The sets weigh the symbols
    // differently, and where one leaves the sent codeword out of reach
    // another, or the mean, often brings it within two flips.
    auto search_sets = [&](int window, float bound, bool steady, uint8_t bits[FTX_LDPC_N]) {
        // A codeword that is also the nearest of all tried may lie as far
        // as a clear, steady station's: noise never gave one there.
        constexpr float kNearestShare = 0.07f;
        const float earned = bound;
        bound = std::max(bound, kNearestShare);
        int searched = read;
        if (read > 1) {
            for (int i = 0; i < FTX_LDPC_N; ++i) {
                float sum = 0.0f;
                for (int k = 0; k < read; ++k)
                    sum += sets[k][i];
                sets[read][i] = sum / static_cast<float>(read);
            }
            ++searched;
        }
        float share = 0.0f;
        for (int k = 0; k < searched; ++k)
            if (osd_decode_nearest(sets[k], window, bound, bits, &share) &&
                osd_accepted(bits, steady, 0.0f, sets[k], share, share > earned))
                return true;
        return false;
    };
    auto attempt = [&](const refined_position &at, line_trust line, int count) {
        const bool steady = line != line_trust::none;
        int fewest = FTX_LDPC_M + 1;
        read = 0;
        bool decoded = false;
        // A steady signal is read coherently first: alone it decodes most
        // of what the groups would, and more.
        if (steady) {
            coherent_likelihood(values, present, ft8, llr);
            decoded = try_set(&fewest, false);
        }
        // Without a trusted phase line the signal may be fading: its groups
        // are read as a fading signal's. A steady one loses nothing by it.
        fade_scale fade;
        const bool faded = !steady && fade_estimate(values, present, ft8, &fade);
        if (!decoded)
            decoded = try_groups(&fewest, faded ? &fade : nullptr, count);
        // Beside a signal heard already, part of the tones hold that
        // signal: likelihoods that look reliable, read from another
        // transmission, and codewords near them with a matching CRC turn
        // up far more often than in noise.
        const float bound = osd_bound(pos.sync, clear, line);
        if (!decoded && (!extra || steady) && bound > 0.0f && fewest <= FTX_LDPC_M &&
            every_data_symbol_read(present, ft8) && !baseband_band_heard(bb, at.freq)) {
            const int window = pair_window(line, bound);
            uint8_t bits[FTX_LDPC_N];
            float share = 0.0f;
            // The reading that came nearest of a signal whose phase line
            // was trusted where it refined is searched for the best
            // codeword within the share (one found only at a probed time,
            // the best of several tries, once took another message's there
            // from a station fading over two paths); every reading, steady
            // or fading, then for the nearest codeword only. A fading
            // signal's likelihoods put nearly all their weight on the
            // symbols out of a fade, so a codeword of another message can
            // stay within the share by agreeing with those alone (about one
            // fading slot in two hundred took one at 0.024-0.055, none the
            // nearest codeword tried). Failing that, its groups are read by
            // their magnitudes, as for a steady signal, and the nearest of
            // them searched again, for the nearest codeword only: the best
            // codeword within the share, taken from noise whose Costas
            // contrast came out at 3.8, once printed a message.
            decoded =
                (line == line_trust::refined && osd_decode(sets[closest], window, bound, bits, &share) &&
                 (share <= kMiddleShare ? checked_payload(bits, ft8, message, status)
                                        : osd_accepted(bits, steady, share, sets[closest], share))) ||
                search_sets(window, bound, steady, bits);
            if (!decoded && faded) {
                fewest = FTX_LDPC_M + 1;
                read = 0;
                decoded =
                    try_groups(&fewest, nullptr, count) ||
                    (fewest <= FTX_LDPC_M && osd_decode_nearest(sets[closest], window, bound, bits, &share) &&
                     osd_accepted(bits, false, 0.0f, sets[closest], share));
            }
        }
        if (!decoded)
            return false;
        status->refined = true;
        status->time = at.time;
        status->freq = at.freq;
        baseband_mark_decoded(bb, at);
        return true;
    };
    constexpr int kAllGroups = 4;
    if (attempt(pos, trust, kAllGroups))
        return true;
    // A fading signal can still show a phase line good enough to be
    // trusted and yet wrong for its groups: it is read again as a fading
    // signal's where it was aligned, FT8 only; the full build by its first
    // two groups, to stay the quicker one. The deep build reads it once
    // more at the position as refined.
    if (trust == line_trust::none)
        return false;
    if (ft8 && attempt(pos, line_trust::none, BRISA64_DEEP ? kAllGroups : 2))
        return true;
    if (!BRISA64_DEEP)
        return false;
    baseband_symbols(bb, refined, values, present);
    return attempt(refined, line_trust::none, kAllGroups);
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

float ftx_decoded_snr(monitor_state *mon, const sync_candidate *c, const decode_status &status,
                      const payload77 &message)
{
    baseband_state *bb = mon->bb;
    if (!status.refined || !bb)
        return ftx_candidate_snr(&mon->wf, c);
    const bool ft8 = mon->wf.protocol != 0;
    const int tones = ft8 ? FT8_TONES : FT4_TONES;
    const int symbols = ft8 ? FT8_NUM_SYMBOLS : FT4_NUM_SYMBOLS;
    uint8_t sent[kMaxSymbols];
    sent_tones(ft8, message, sent);
    refined_position pos;
    pos.time = status.time;
    pos.freq = status.freq;
    cpx values[kMaxValues];
    bool present[kMaxSymbols];
    baseband_symbols(bb, pos, values, present);
    float power = 0.0f;
    int counted = 0;
    for (int s = 0; s < symbols; ++s) {
        if (!on_line(present, ft8, s))
            continue;
        power += std::norm(values[s * tones + sent[s]]);
        ++counted;
    }
    const float noise = baseband_tone_noise(bb, pos.freq);
    if (counted == 0 || !(noise > 0.0f))
        return ftx_candidate_snr(&mon->wf, c);
    // A tone value holds the signal's power plus a bin of noise; a bin of
    // noise is the power in 1 / period Hz, so 2500 Hz hold 2500 x period of
    // them. (The smooth tone changes leave about 0.1 dB of a symbol's
    // energy outside its tone's value.)
    const float period = ft8 ? FT8_SYMBOL_PERIOD : FT4_SYMBOL_PERIOD;
    const float signal = power / static_cast<float>(counted) - noise;
    const float ratio = signal / (noise * 2500.0f * period);
    if (!(ratio > 0.0f))
        return -24.0f;
    return std::clamp(10.0f * std::log10(ratio), -24.0f, 30.0f);
}

float ftx_candidate_time(const monitor_state *mon, const sync_candidate *c)
{
    // A row is the FFT of the freq_osr blocks that end with its sub-block, so
    // the row that best matches a symbol lies this many blocks after the
    // symbol's start (1 block with 2 time sub-steps, 1.25 with 4). Taking it
    // off makes the offset that of the first symbol itself, the same in both
    // builds.
    const float latency = 0.5f * mon->wf.freq_osr + 0.5f - 1.0f / mon->wf.time_osr;
    return (c->time_offset + static_cast<float>(c->time_sub) / mon->wf.time_osr - latency) *
           mon->symbol_period;
}

float ftx_candidate_freq(const monitor_state *mon, const sync_candidate *c)
{
    return (mon->min_bin + c->freq_offset + static_cast<float>(c->freq_sub) / mon->wf.freq_osr) /
           mon->symbol_period;
}

float ftx_decoded_time(const monitor_state *mon, const sync_candidate *c, const decode_status &status)
{
    return status.refined ? status.time : ftx_candidate_time(mon, c);
}

float ftx_decoded_freq(const monitor_state *mon, const sync_candidate *c, const decode_status &status)
{
    return status.refined ? status.freq : ftx_candidate_freq(mon, c);
}
