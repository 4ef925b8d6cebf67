// Slot transform, mixing down by moving a band of the slot's spectrum to
// zero and transforming it back at a low rate, Costas correlation search,
// and per-symbol tone measurement.
#include "baseband.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <kiss_fft.h>
#include <kiss_fftr.h>

#include "ftx_tables.h"

namespace
{

using cpx = std::complex<float>;

// Sizes of one protocol. The slot transform is a little longer than a full
// slot and a multiple of the decimation, so that the band moved to zero
// transforms back at exactly samples_per_symbol samples a symbol.
struct protocol_params {
    int block;       // samples per symbol at 12000 Hz
    int decim;       // decimation to the low rate
    int sps;         // low-rate samples per symbol
    int nfft;        // slot transform length
    int max_blocks;  // blocks of a slot
    int tones;       // tones of the alphabet
    int num_symbols; // channel symbols of a transmission
    float spacing;   // tone spacing, Hz
};

constexpr protocol_params kFt8{
    FT8_SYMBOL_SAMPLES,      60, 32, 180000, FT8_SLOT_BLOCKS, FT8_TONES, FT8_NUM_SYMBOLS,
    1.0f / FT8_SYMBOL_PERIOD};
constexpr protocol_params kFt4{
    FT4_SYMBOL_SAMPLES, 36, 16, 90000, FT4_SLOT_BLOCKS, FT4_TONES, FT4_NUM_SYMBOLS, 1.0f / FT4_SYMBOL_PERIOD};

constexpr double kTwoPi = 6.283185307179586;

// Hertz on either side of a transmission whose slot bins give its noise.
constexpr float kNoiseReach = 400.0f;

struct costas_symbol {
    int symbol;
    int tone;
};

} // namespace

struct baseband_state {
    protocol_params p{};
    float rate = 0;   // low sample rate, Hz
    float bin_hz = 0; // slot transform bin width
    int nb = 0;       // low-rate samples of the slot transform
    int blocks = 0;   // audio blocks held
    int spectrum_blocks = -1;
    std::vector<float> audio;   // nfft samples, zero past the fed audio
    std::vector<float> work;    // nfft samples: the audio with decoded signals taken out
    bool cleaned = false;       // refinement and demodulation read `work`
    std::vector<cpx> spectrum;  // nfft / 2 + 1 bins of the slot
    std::vector<cpx> low;       // the band of the current candidate at the low rate
    std::vector<cpx> scratch;   // transform input
    std::vector<cpx> tone_ref;  // tones x sps: exp(-j 2 pi t m / sps)
    std::vector<cpx> corr_ref;  // tones x sps for the current frequency
    std::vector<cpx> corr_swap; // the same with real and imaginary parts swapped
    std::vector<costas_symbol> costas;
    int low_bin = -1; // slot bin moved to zero in `low`
    kiss_fftr_cfg forward = nullptr;
    kiss_fft_cfg inverse = nullptr;
    std::vector<refined_position> tried;
    std::vector<refined_position> decoded;
    std::vector<float> noise_bins; // mean powers of groups of slot bins around a signal
    std::vector<float> heard;      // tone 0 of every signal decoded in the call, Hz

    ~baseband_state()
    {
        kiss_fftr_free(forward);
        kiss_fft_free(inverse);
    }
};

namespace
{

// Transforms the slot once per change of the held audio.
void prepare_spectrum(baseband_state &bb)
{
    if (bb.spectrum_blocks == bb.blocks)
        return;
    const size_t fed = static_cast<size_t>(bb.blocks) * static_cast<size_t>(bb.p.block);
    std::vector<float> &source = bb.cleaned ? bb.work : bb.audio;
    std::fill(source.begin() + static_cast<long>(fed), source.end(), 0.0f);
    kiss_fftr(bb.forward, source.data(), reinterpret_cast<kiss_fft_cpx *>(bb.spectrum.data()));
    bb.spectrum_blocks = bb.blocks;
    bb.low_bin = -1;
}

// Moves the band around tone 0 at slot bin k0 to zero and transforms it
// back at the low rate. The band holds the tones with a tone spacing to
// spare on each side, and falls off smoothly over one more spacing.
void mix_down(baseband_state &bb, int k0)
{
    if (bb.low_bin == k0)
        return;
    const float sp = bb.p.spacing;
    const int lo = static_cast<int>(std::floor(-2.0f * sp / bb.bin_hz));
    const int hi = static_cast<int>(std::ceil((bb.p.tones + 1.0f) * sp / bb.bin_hz));
    const int last = static_cast<int>(bb.spectrum.size()) - 1;
    std::fill(bb.scratch.begin(), bb.scratch.end(), cpx{});
    for (int i = lo; i <= hi; ++i) {
        const int k = k0 + i;
        if (k < 0 || k > last)
            continue;
        const float f = static_cast<float>(i) * bb.bin_hz;
        float w = 1.0f;
        if (f < -sp)
            w = 0.5f - 0.5f * std::cos(static_cast<float>(kTwoPi) * 0.5f * (f + 2.0f * sp) / sp);
        else if (f > bb.p.tones * sp)
            w = 0.5f + 0.5f * std::cos(static_cast<float>(kTwoPi) * 0.5f * (f - bb.p.tones * sp) / sp);
        bb.scratch[static_cast<size_t>((i % bb.nb + bb.nb) % bb.nb)] =
            w * bb.spectrum[static_cast<size_t>(k)];
    }
    kiss_fft(bb.inverse, reinterpret_cast<const kiss_fft_cpx *>(bb.scratch.data()),
             reinterpret_cast<kiss_fft_cpx *>(bb.low.data()));
    bb.low_bin = k0;
}

// Low-rate samples that hold fed audio.
int valid_samples(const baseband_state &bb)
{
    return bb.blocks * bb.p.block / bb.p.decim;
}

// The slot transformed and the band around freq mixed down: returns the
// frequency of the slot bin moved to zero, which the references are set
// relative to.
float mix_around(baseband_state &bb, float freq)
{
    prepare_spectrum(bb);
    const int k0 = static_cast<int>(std::lround(freq / bb.bin_hz));
    mix_down(bb, k0);
    return static_cast<float>(k0) * bb.bin_hz;
}

// The slot transform and the band mixed down no longer match the audio read.
void forget_transforms(baseband_state &bb)
{
    bb.spectrum_blocks = -1;
    bb.low_bin = -1;
}

// Correlation references of every tone for tone 0 at `base` Hz in `low`.
void set_reference(baseband_state &bb, float base)
{
    const int sps = bb.p.sps;
    // The carrier turned sample by sample from a single sin and cos: over
    // a symbol's few dozen samples the rounding stays far below what
    // matters here.
    const cpx turn = std::polar(1.0f, static_cast<float>(-kTwoPi * base / bb.rate));
    cpx e(1.0f, 0.0f);
    for (int m = 0; m < sps; ++m) {
        for (int t = 0; t < bb.p.tones; ++t) {
            const size_t at = static_cast<size_t>(t * sps + m);
            const cpx r = e * bb.tone_ref[at];
            bb.corr_ref[at] = r;
            bb.corr_swap[at] = cpx(r.imag(), r.real());
        }
        e *= turn;
    }
}

typedef float v4 __attribute__((vector_size(16)));

inline v4 load4(const cpx *p)
{
    v4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Sum of the symbol's samples times the tone's reference, two complex
// samples at a time: with x and r interleaved, x * r holds the products
// that make the real part, x * (r swapped) those of the imaginary part.
cpx correlate(const baseband_state &bb, int start, int tone)
{
    const cpx *x = bb.low.data() + start;
    const size_t at = static_cast<size_t>(tone * bb.p.sps);
    const cpx *r = bb.corr_ref.data() + at;
    const cpx *w = bb.corr_swap.data() + at;
    v4 a{}, b{};
    for (int m = 0; m < bb.p.sps; m += 2) {
        const v4 xv = load4(x + m);
        a += xv * load4(r + m);
        b += xv * load4(w + m);
    }
    return {(a[0] - a[1]) + (a[2] - a[3]), (b[0] + b[1]) + (b[2] + b[3])};
}

// Costas power at start sample n (the references set beforehand); with
// others, also the mean power of the other tones in the Costas symbols.
float costas_power(const baseband_state &bb, int n, float *others = nullptr, int *counted = nullptr)
{
    const int valid = valid_samples(bb);
    float sum = 0, rest = 0;
    int count = 0;
    for (const costas_symbol &c : bb.costas) {
        const int start = n + c.symbol * bb.p.sps;
        if (start < 0 || start + bb.p.sps > valid)
            continue;
        sum += std::norm(correlate(bb, start, c.tone));
        ++count;
        if (others)
            for (int t = 0; t < bb.p.tones; ++t)
                if (t != c.tone)
                    rest += std::norm(correlate(bb, start, t));
    }
    if (others)
        *others = count > 0 ? rest / static_cast<float>(bb.p.tones - 1) : 0.0f;
    if (counted)
        *counted = count;
    return sum;
}

// Energy of the whole transmission at start n (the references set
// beforehand): the Costas tone of each Costas symbol and the strongest tone
// of each other symbol.
float transmission_power(const baseband_state &bb, int n)
{
    const int valid = valid_samples(bb);
    float sum = 0;
    size_t next = 0;
    for (int s = 0; s < bb.p.num_symbols; ++s) {
        const int start = n + s * bb.p.sps;
        const bool is_costas = next < bb.costas.size() && bb.costas[next].symbol == s;
        const int costas_tone = is_costas ? bb.costas[next++].tone : -1;
        if (start < 0 || start + bb.p.sps > valid)
            continue;
        if (is_costas) {
            sum += std::norm(correlate(bb, start, costas_tone));
            continue;
        }
        float best = 0;
        for (int t = 0; t < bb.p.tones; ++t)
            best = std::max(best, std::norm(correlate(bb, start, t)));
        sum += best;
    }
    return sum;
}

// Stores of handles destroyed, kept for the next handles of the process:
// the host makes a handle for every slot, and a slot's store (its audio,
// transform plans and buffers, some megabytes) costs more to set up than a
// decode of a quiet slot. Each store serves one handle at a time.
struct StorePool {
    std::mutex lock;
    std::vector<std::unique_ptr<baseband_state>> free[2]; // by protocol: 0 FT4, 1 FT8
};
constexpr size_t kStoresKept = 2;

// Null when memory ran out: stores are then not kept.
StorePool *store_pool()
{
    // Never destroyed: a handle may still be freed while the process ends,
    // after this library's statics are gone.
    static StorePool *pool = new (std::nothrow) StorePool;
    return pool;
}

baseband_state *new_store(int protocol)
{
    baseband_state *bb = new (std::nothrow) baseband_state();
    if (!bb)
        return nullptr;
    try {
        bb->p = protocol ? kFt8 : kFt4;
        bb->nb = bb->p.nfft / bb->p.decim;
        bb->rate = static_cast<float>(FTX_SAMPLE_RATE) / static_cast<float>(bb->p.decim);
        bb->bin_hz = static_cast<float>(FTX_SAMPLE_RATE) / static_cast<float>(bb->p.nfft);
        bb->audio.assign(static_cast<size_t>(bb->p.nfft), 0.0f);
        bb->work.assign(static_cast<size_t>(bb->p.nfft), 0.0f);
        bb->spectrum.assign(static_cast<size_t>(bb->p.nfft / 2 + 1), cpx{});
        bb->low.assign(static_cast<size_t>(bb->nb), cpx{});
        bb->scratch.assign(static_cast<size_t>(bb->nb), cpx{});
        const size_t refs = static_cast<size_t>(bb->p.tones * bb->p.sps);
        bb->tone_ref.resize(refs);
        bb->corr_ref.resize(refs);
        bb->corr_swap.resize(refs);
        for (int t = 0; t < bb->p.tones; ++t)
            for (int m = 0; m < bb->p.sps; ++m)
                bb->tone_ref[static_cast<size_t>(t * bb->p.sps + m)] =
                    std::polar(1.0f, static_cast<float>(-kTwoPi * t * m / bb->p.sps));
        for (int s = 0; s < bb->p.num_symbols; ++s) {
            const int tone = ftx_costas_tone(protocol != 0, s);
            if (tone >= 0)
                bb->costas.push_back({s, tone});
        }
        bb->tried.reserve(512);
        bb->decoded.reserve(256);
        bb->noise_bins.reserve(static_cast<size_t>(2.0f * kNoiseReach / bb->p.spacing) + 2);
        bb->heard.reserve(256);
    } catch (const std::bad_alloc &) {
        delete bb;
        return nullptr;
    }
    bb->forward = kiss_fftr_alloc(bb->p.nfft, 0, nullptr, nullptr);
    bb->inverse = kiss_fft_alloc(bb->nb, 1, nullptr, nullptr);
    if (!bb->forward || !bb->inverse) {
        delete bb;
        return nullptr;
    }
    return bb;
}

} // namespace

baseband_state *baseband_create(int protocol)
{
    if (StorePool *pool = store_pool()) {
        try {
            std::lock_guard<std::mutex> guard(pool->lock);
            auto &list = pool->free[protocol ? 1 : 0];
            if (!list.empty()) {
                baseband_state *bb = list.back().release();
                list.pop_back();
                baseband_reset(bb);
                baseband_begin_pass(bb);
                baseband_begin_call(bb);
                return bb;
            }
        } catch (...) {
            // The lock failed: a new store serves as well.
        }
    }
    return new_store(protocol);
}

void baseband_free(baseband_state *bb)
{
    if (!bb)
        return;
    std::unique_ptr<baseband_state> store(bb);
    StorePool *pool = store_pool();
    if (!pool)
        return;
    try {
        std::lock_guard<std::mutex> guard(pool->lock);
        auto &list = pool->free[bb->p.tones == FT8_TONES ? 1 : 0];
        if (list.size() < kStoresKept)
            list.push_back(std::move(store));
    } catch (...) {
        // Not kept: freed as any other.
    }
}

void baseband_reset(baseband_state *bb)
{
    bb->blocks = 0;
    bb->cleaned = false;
    forget_transforms(*bb);
}

void baseband_store(baseband_state *bb, int index, const float *block)
{
    if (index < 0 || index >= bb->p.max_blocks)
        return;
    std::memcpy(bb->audio.data() + static_cast<size_t>(index) * static_cast<size_t>(bb->p.block), block,
                sizeof(float) * static_cast<size_t>(bb->p.block));
    bb->blocks = index + 1;
    bb->cleaned = false;
    // New audio: the slot transform and the band mixed down are stale, even
    // when a reset handle has been fed as many blocks as before.
    forget_transforms(*bb);
}

int baseband_blocks(const baseband_state *bb)
{
    return bb->blocks;
}

int baseband_samples_per_symbol(const baseband_state *bb)
{
    return bb->p.sps;
}

float *baseband_begin_cleaning(baseband_state *bb)
{
    const size_t fed = static_cast<size_t>(bb->blocks) * static_cast<size_t>(bb->p.block);
    std::copy(bb->audio.begin(), bb->audio.begin() + static_cast<long>(fed), bb->work.begin());
    return bb->work.data();
}

void baseband_use_cleaned(baseband_state *bb)
{
    bb->cleaned = true;
    forget_transforms(*bb);
    baseband_begin_pass(bb);
}

void baseband_use_fed(baseband_state *bb)
{
    if (!bb->cleaned)
        return;
    bb->cleaned = false;
    forget_transforms(*bb);
}

bool baseband_refine(baseband_state *bb, float time, float freq, refined_position *pos)
{
    if (bb->blocks == 0)
        return false;
    const float shift = mix_around(*bb, freq);
    const int sps = bb->p.sps;
    const float sp = bb->p.spacing;

    int best_n = static_cast<int>(std::lround(time * bb->rate));
    float best_f = freq;
    float best = -1;
    auto try_time = [&](int from, int to, int step) {
        set_reference(*bb, best_f - shift);
        const int centre = best_n;
        for (int n = centre + from; n <= centre + to; n += step) {
            const float v = costas_power(*bb, n);
            if (v > best) {
                best = v;
                best_n = n;
            }
        }
    };
    auto try_freq = [&](float span, int steps) {
        const float centre = best_f;
        for (int i = -steps; i <= steps; ++i) {
            const float f = centre + span * static_cast<float>(i) / static_cast<float>(steps);
            set_reference(*bb, f - shift);
            const float v = costas_power(*bb, best_n);
            if (v > best) {
                best = v;
                best_f = f;
            }
        }
    };
    try_time(-3 * sps / 4, 3 * sps / 4, sps / 8);
    try_freq(sp / 3.0f, 4);
    try_time(-(sps / 8 - 1), sps / 8 - 1, 1);
    try_freq(sp / 16.0f, 3);

    set_reference(*bb, best_f - shift);
    float others = 0;
    int counted = 0;
    const float power = costas_power(*bb, best_n, &others, &counted);
    pos->time = static_cast<float>(best_n) / bb->rate;
    pos->freq = best_f;
    pos->sync = others > 0 ? power / others : 0.0f;
    const int valid = valid_samples(*bb);
    int present = 0;
    for (int s = 0; s < bb->p.num_symbols; ++s) {
        const int start = best_n + s * sps;
        present += start >= 0 && start + sps <= valid ? 1 : 0;
    }
    pos->present = present;
    return true;
}

void baseband_polish(baseband_state *bb, refined_position *pos)
{
    const float shift = mix_around(*bb, pos->freq);
    int best_n = static_cast<int>(std::lround(pos->time * bb->rate));
    float best_f = pos->freq;
    set_reference(*bb, best_f - shift);
    float best = transmission_power(*bb, best_n);
    // Frequency in steps of a fiftieth of the tone spacing, then time in
    // single low-rate samples.
    const float centre = best_f;
    for (int i = -4; i <= 4; ++i) {
        if (i == 0)
            continue;
        const float f = centre + bb->p.spacing * 0.02f * static_cast<float>(i);
        set_reference(*bb, f - shift);
        const float v = transmission_power(*bb, best_n);
        if (v > best) {
            best = v;
            best_f = f;
        }
    }
    set_reference(*bb, best_f - shift);
    const int n0 = best_n;
    for (int dn = -2; dn <= 2; ++dn) {
        if (dn == 0)
            continue;
        const float v = transmission_power(*bb, n0 + dn);
        if (v > best) {
            best = v;
            best_n = n0 + dn;
        }
    }
    pos->time = static_cast<float>(best_n) / bb->rate;
    pos->freq = best_f;
}

float baseband_tone_noise(baseband_state *bb, float freq)
{
    if (bb->blocks == 0)
        return 0.0f;
    prepare_spectrum(*bb);
    // The transmission's tones and two spacings on either side, where its
    // skirts and the subtraction's leftovers lie, are not noise.
    const float sp = bb->p.spacing;
    const float below = freq - 2.0f * sp;
    const float above = freq + (static_cast<float>(bb->p.tones) + 1.0f) * sp;
    // The slot bins on either side in groups a tone spacing wide: a group's
    // mean power varies little over noise alone, and a lower quartile of the
    // groups passes over those that other stations fill, up to half of
    // them in a busy band, where a quantile of single bins would rise.
    const int group = static_cast<int>(std::lround(sp / bb->bin_hz));
    const int top = static_cast<int>(bb->spectrum.size()) - 1;
    std::vector<float> &means = bb->noise_bins;
    means.clear();
    auto add_groups = [&](float from, float to) {
        const int first = static_cast<int>(std::ceil(std::max(200.0f, from) / bb->bin_hz));
        const int last = std::min(static_cast<int>(std::floor(std::min(3000.0f, to) / bb->bin_hz)), top);
        for (int k = first; k + group - 1 <= last; k += group) {
            float sum = 0.0f;
            for (int i = k; i < k + group; ++i)
                sum += std::norm(bb->spectrum[static_cast<size_t>(i)]);
            means.push_back(sum / static_cast<float>(group));
        }
    };
    add_groups(below - kNoiseReach, below);
    add_groups(above, above + kNoiseReach);
    if (means.empty())
        return 0.0f;
    const auto quartile = means.begin() + static_cast<long>(means.size() / 4);
    std::nth_element(means.begin(), quartile, means.end());
    // Over noise alone a group's mean is nearly normal, its spread the mean
    // over the square root of its bins; the lower quartile lies 0.674 of
    // that spread below the mean. A tone value sums the bins mixed down,
    // sps samples long: nb x sps times the mean power of one.
    const float mean = *quartile / (1.0f - 0.674f / std::sqrt(static_cast<float>(group)));
    return mean * static_cast<float>(bb->nb) * static_cast<float>(bb->p.sps);
}

namespace
{

// The band mixed down around a position, ready for its symbols' values.
struct SymbolFrame {
    float base; // position's frequency above the mixed-down bin, Hz
    int n0;     // first sample of the first symbol
    int valid;  // samples of the mixed-down band that hold audio
};

SymbolFrame frame_at(baseband_state *bb, const refined_position &pos)
{
    const float base = pos.freq - mix_around(*bb, pos.freq);
    set_reference(*bb, base);
    return {base, static_cast<int>(std::lround(pos.time * bb->rate)), valid_samples(*bb)};
}

// The references restart at every symbol; this turns symbol s's values back
// to the phase of the first, so that consecutive symbols of the
// phase-continuous signal add up coherently.
cpx symbol_turn(const baseband_state &bb, const SymbolFrame &f, int s)
{
    return std::polar(1.0f, static_cast<float>(-kTwoPi * f.base * s * bb.p.sps / bb.rate));
}

} // namespace

void baseband_symbols(baseband_state *bb, const refined_position &pos, cpx *values, bool *present)
{
    const SymbolFrame f = frame_at(bb, pos);
    const int sps = bb->p.sps;
    for (int s = 0; s < bb->p.num_symbols; ++s) {
        cpx *v = values + s * bb->p.tones;
        const int start = f.n0 + s * sps;
        present[s] = start >= 0 && start + sps <= f.valid;
        const cpx turn = symbol_turn(*bb, f, s);
        for (int t = 0; t < bb->p.tones; ++t)
            v[t] = present[s] ? turn * correlate(*bb, start, t) : cpx{};
    }
}

void baseband_symbol_tones(baseband_state *bb, const refined_position &pos, const uint8_t *tone, cpx *values)
{
    const SymbolFrame f = frame_at(bb, pos);
    const int sps = bb->p.sps;
    for (int s = 0; s < bb->p.num_symbols; ++s) {
        const int start = f.n0 + s * sps;
        values[s] = start >= 0 && start + sps <= f.valid
                        ? symbol_turn(*bb, f, s) * correlate(*bb, start, tone[s])
                        : cpx{};
    }
}

void baseband_begin_pass(baseband_state *bb)
{
    bb->tried.clear();
    bb->decoded.clear();
}

namespace
{

bool close_to(const baseband_state &bb, const refined_position &a, float time, float freq, float dt_symbols,
              float df_spacings)
{
    const float period = static_cast<float>(bb.p.block) / static_cast<float>(FTX_SAMPLE_RATE);
    return std::fabs(a.time - time) <= dt_symbols * period &&
           std::fabs(a.freq - freq) <= df_spacings * bb.p.spacing;
}

} // namespace

bool baseband_seen(baseband_state *bb, const refined_position &pos)
{
    for (const refined_position &t : bb->tried)
        if (close_to(*bb, t, pos.time, pos.freq, 0.125f, 0.1f))
            return true;
    bb->tried.push_back(pos);
    return false;
}

bool baseband_near_decoded(const baseband_state *bb, float time, float freq)
{
    for (const refined_position &d : bb->decoded)
        if (close_to(*bb, d, time, freq, 0.5f, 0.5f))
            return true;
    return false;
}

void baseband_mark_decoded(baseband_state *bb, const refined_position &pos)
{
    bb->decoded.push_back(pos);
    bb->heard.push_back(pos.freq);
}

void baseband_begin_call(baseband_state *bb)
{
    bb->heard.clear();
}

bool baseband_band_heard(const baseband_state *bb, float freq)
{
    const float reach = static_cast<float>(bb->p.tones + 1) * bb->p.spacing;
    for (float f : bb->heard)
        if (std::fabs(f - freq) < reach)
            return true;
    return false;
}
