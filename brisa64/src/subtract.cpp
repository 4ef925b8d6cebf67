// Subtraction of a decoded signal, from the byte spectrogram or from the
// audio itself.
#include "subtract.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <new>
#include <vector>

#include "ftx_encode.h"
#include "gfsk.h"

void ftx_subtract_signal(spectrogram *wf, const sync_candidate *c, const payload77 *message)
{
    const bool ft8 = wf->protocol != 0;
    const int tones = ft8 ? FT8_TONES : FT4_TONES;
    const int num_symbols = ft8 ? FT8_NUM_SYMBOLS : FT4_NUM_SYMBOLS;
    uint8_t seq[FT4_NUM_SYMBOLS > FT8_NUM_SYMBOLS ? FT4_NUM_SYMBOLS : FT8_NUM_SYMBOLS];
    if (ft8)
        ft8_encode(message->payload, seq);
    else
        ft4_encode(message->payload, seq);

    // Tones of the range that lie inside the row.
    const int range = std::min(tones, wf->num_bins - c->freq_offset);
    constexpr int kToneDivisor = 32;
    constexpr int kNeighbourDivisor[4] = {0, 2, 4, 8}; // by distance from the sent tone
    for (int i = 0; i < num_symbols; ++i) {
        const int t = seq[i];
        const int b = c->time_offset + i;
        if (b < 0 || b >= wf->num_blocks || t >= tones || c->freq_offset + t >= wf->num_bins)
            continue;
        for (int s = 0; s < wf->time_osr; ++s) {
            for (int f = 0; f < wf->freq_osr; ++f) {
                const long row_index =
                    ((static_cast<long>(b) * wf->time_osr + s) * wf->freq_osr + f) * wf->num_bins +
                    c->freq_offset;
                uint8_t *row = wf->mag + row_index;
                int mn = 255;
                for (int k = 0; k < range; ++k)
                    mn = std::min(mn, static_cast<int>(row[k]));
                if (row[t] <= mn)
                    continue;
                row[t] = static_cast<uint8_t>(mn + (row[t] - mn) / kToneDivisor);
                for (int d = 1; d <= 3; ++d) {
                    for (int k : {t - d, t + d}) {
                        if (k >= 0 && k < range && row[k] > mn)
                            row[k] = static_cast<uint8_t>(mn + (row[k] - mn) / kNeighbourDivisor[d]);
                    }
                }
            }
        }
    }
}

namespace
{

using cfloat = std::complex<float>;
constexpr double kTwoPi = 6.283185307179586;

// cos and sin of a phase in cycles (0 to 1) by table with linear
// interpolation (error below 3e-7): a signal needs a few hundred thousand of
// them.
constexpr int kCisSize = 4096;
// Entry k holds cos and sin at k and their steps to k + 1, side by side so
// that one look-up touches one cache line.
struct CisTable {
    std::array<std::array<float, 4>, kCisSize> e;
};

const CisTable &cis_table()
{
    static const CisTable table = [] {
        CisTable t{};
        for (int i = 0; i < kCisSize; ++i) {
            const double a = kTwoPi * i / kCisSize, b = kTwoPi * (i + 1) / kCisSize;
            t.e[static_cast<size_t>(i)] = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)),
                                           static_cast<float>(std::cos(b) - std::cos(a)),
                                           static_cast<float>(std::sin(b) - std::sin(a))};
        }
        return t;
    }();
    return table;
}

inline cfloat cis(const CisTable &t, float cycles)
{
    const float x = cycles * kCisSize;
    const int i = std::min(static_cast<int>(x), kCisSize - 1);
    const float f = x - static_cast<float>(i);
    const auto &e = t.e[static_cast<size_t>(i)];
    return {e[0] + f * e[2], e[1] + f * e[3]};
}

// Keeps a phase in cycles within 0..1 after a step of less than a cycle
// either way.
inline float wrap(float u)
{
    return u >= 1.0f ? u - 1.0f : (u < 0.0f ? u + 1.0f : u);
}

// Products and powers written out: the library's versions check for
// infinities or take square roots on every call.
inline cfloat mul(cfloat a, cfloat b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

template <typename T> inline T power(std::complex<T> a)
{
    return a.real() * a.real() + a.imag() * a.imag();
}

struct Shape {
    int nsps;    // samples per symbol
    int symbols; // channel symbols of a transmission
    double k;    // Gaussian pulse constant
};

// Frequency pulse of one symbol over three symbol periods, sample by
// sample, as the transmitter shapes it.
const std::vector<double> &pulse_of(bool ft8)
{
    static const auto make = [](int nsps, double k) {
        std::vector<double> p(static_cast<size_t>(3 * nsps));
        for (int i = 0; i < 3 * nsps; ++i)
            p[static_cast<size_t>(i)] = gfsk_pulse(k, static_cast<double>(i) / nsps - 1.5);
        return p;
    };
    static const std::vector<double> ft8_pulse = make(FT8_SYMBOL_SAMPLES, FT8_GFSK_K);
    static const std::vector<double> ft4_pulse = make(FT4_SYMBOL_SAMPLES, FT4_GFSK_K);
    return ft8 ? ft8_pulse : ft4_pulse;
}

// The transmission at baseband (tone 0 at 0 Hz), unit amplitude: the
// transmitter's phase path in cycles (0..1) per sample, and the gain of its
// raised-cosine ramps at either end.
struct Reference {
    std::vector<float> phase;
    std::vector<float> ramp; // gain of the first (and, mirrored, the last) samples
    int n = 0;

    // The ramps of a transmission of nsps samples a symbol, as sent.
    void set_ramp(int nsps)
    {
        const int r = nsps / 8;
        ramp.resize(static_cast<size_t>(r));
        for (int i = 0; i < r; ++i)
            ramp[static_cast<size_t>(i)] = static_cast<float>(gfsk_ramp(i, r));
    }

    float gain(int m) const
    {
        const int r = static_cast<int>(ramp.size());
        if (m < r)
            return ramp[static_cast<size_t>(m)];
        if (m >= n - r)
            return ramp[static_cast<size_t>(n - 1 - m)];
        return 1.0f;
    }
};

void baseband(const uint8_t *tones, const Shape &sh, const std::vector<double> &pulse, Reference &ref)
{
    const int nsps = sh.nsps;
    ref.n = sh.symbols * nsps;
    ref.phase.resize(static_cast<size_t>(ref.n));
    // Sample j of symbol i turns by the pulses of symbols i + 1, i and
    // i - 1 (the first and last tones stand in beyond the ends).
    const double *p0 = pulse.data();
    const double *p1 = p0 + nsps;
    const double *p2 = p1 + nsps;
    const double peak = 1.0 / nsps;
    double phi = 0.0;
    for (int i = 0; i < sh.symbols; ++i) {
        const double next = peak * tones[std::min(i + 1, sh.symbols - 1)];
        const double cur = peak * tones[i];
        const double prev = peak * tones[std::max(i - 1, 0)];
        float *out = ref.phase.data() + static_cast<size_t>(i) * nsps;
        for (int j = 0; j < nsps; ++j) {
            out[j] = static_cast<float>(phi);
            phi += next * p0[j] + cur * p1[j] + prev * p2[j];
            if (phi >= 1.0)
                phi -= 1.0;
        }
    }
    ref.set_ramp(nsps);
}

// Vertex offset (-0.5..0.5) of the parabola through three equally spaced
// values around a maximum.
double parabola_peak(double left, double mid, double right)
{
    const double den = left - 2.0 * mid + right;
    if (!(den < 0.0))
        return 0.0;
    return std::clamp(0.5 * (left - right) / den, -0.5, 0.5);
}

// Phase in cycles (0..1) of a carrier of f Hz at sample m.
float carrier_phase(double f, int64_t m)
{
    double u = f * static_cast<double>(m) / FTX_SAMPLE_RATE;
    u -= std::floor(u);
    return static_cast<float>(u);
}

// Steps of the time alignment in a symbol.
constexpr int kStepsPerSymbol = 48;

// Start sample of the transmission: the delay within `half` steps of a
// 48th of a symbol of t0 that best matches the audio, symbol by symbol
// without phase (the frequency is not refined yet), on sums of D samples
// mixed down by f0.
double align_time(const float *audio, int32_t count, const Shape &sh, const Reference &ref, int64_t t0,
                  double f0, int half, const CisTable &t)
{
    const int d = sh.nsps / kStepsPerSymbol;
    const int nref = sh.symbols * kStepsPerSymbol;
    const int nz = nref + 2 * half;
    const int64_t first = t0 - static_cast<int64_t>(half) * d;
    std::vector<cfloat> z(static_cast<size_t>(nz), cfloat(0));
    const float step = wrap(static_cast<float>(-f0 / FTX_SAMPLE_RATE - std::floor(-f0 / FTX_SAMPLE_RATE)));
    const int64_t lo = std::max<int64_t>(first, 0);
    const int64_t hi = std::min<int64_t>(first + static_cast<int64_t>(nz) * d, count);
    if (lo < hi) {
        float u = carrier_phase(-f0, lo - t0);
        int64_t k = (lo - first) / d;
        int64_t left = d - (lo - first) % d; // samples left in step k
        cfloat acc = 0;
        for (int64_t a = lo; a < hi; ++a) {
            acc += audio[a] * cis(t, u);
            u = wrap(u + step);
            if (--left == 0) {
                z[static_cast<size_t>(k++)] += acc;
                acc = 0;
                left = d;
            }
        }
        if (left != d)
            z[static_cast<size_t>(k)] += acc;
    }
    // The reference summed the same way, from four points of each step
    // (it turns by at most a sixth of a cycle in one).
    std::vector<cfloat> rd(static_cast<size_t>(nref));
    const float quarter = static_cast<float>(d) / 4.0f;
    for (int j = 0; j < nref; ++j) {
        cfloat acc = 0;
        for (int i = 0; i < 4; ++i) {
            const int m = j * d + (d * (2 * i + 1)) / 8;
            acc += ref.gain(m) * cis(t, ref.phase[static_cast<size_t>(m)]);
        }
        rd[static_cast<size_t>(j)] = std::conj(quarter * acc);
    }
    std::vector<double> metric(static_cast<size_t>(2 * half + 1));
    for (int k = 0; k <= 2 * half; ++k) {
        double sum = 0.0;
        for (int s = 0; s < sh.symbols; ++s) {
            cfloat acc = 0;
            const cfloat *zz = z.data() + k + s * kStepsPerSymbol;
            const cfloat *rr = rd.data() + s * kStepsPerSymbol;
            for (int j = 0; j < kStepsPerSymbol; ++j)
                acc += mul(zz[j], rr[j]);
            sum += power(acc);
        }
        metric[static_cast<size_t>(k)] = sum;
    }
    const int best = static_cast<int>(std::max_element(metric.begin(), metric.end()) - metric.begin());
    double frac = 0.0;
    if (best > 0 && best < 2 * half)
        frac = parabola_peak(metric[static_cast<size_t>(best - 1)], metric[static_cast<size_t>(best)],
                             metric[static_cast<size_t>(best + 1)]);
    return static_cast<double>(t0) + (best - half + frac) * d;
}

// Four lanes of floats, for the loops that run over every sample of a
// transmission.
typedef float v4 __attribute__((vector_size(16)));
typedef int v4i __attribute__((vector_size(16)));

inline v4 splat(float x)
{
    return v4{x, x, x, x};
}

inline v4 load(const float *p)
{
    v4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float *p, v4 v)
{
    std::memcpy(p, &v, sizeof v);
}

inline float lanes_sum(v4 v)
{
    return (v[0] + v[1]) + (v[2] + v[3]);
}

// cos and sin of 2 pi x (x in cycles, |x| well below 2^23), error below
// 1e-4 (far below what a subtraction leaves): the angle is taken to the half turn around zero and its half
// evaluated by short series.
inline void cis_cycles(v4 x, v4 &c, v4 &s)
{
    v4 fl = __builtin_convertvector(__builtin_convertvector(x, v4i), v4);
    fl += __builtin_convertvector(fl > x, v4); // comparison: -1 where true
    const v4 r = x - fl - splat(0.5f);         // -0.5..0.5; 2 pi x = 2 pi r + pi
    const v4 a = r * splat(3.14159265358979f); // half of 2 pi r, within +-pi/2
    const v4 a2 = a * a;
    const v4 sn =
        a * (splat(1.0f) +
             a2 * (splat(-1.0f / 6) +
                   a2 * (splat(1.0f / 120) + a2 * (splat(-1.0f / 5040) + a2 * splat(1.0f / 362880)))));
    const v4 cs =
        splat(1.0f) +
        a2 * (splat(-0.5f) + a2 * (splat(1.0f / 24) + a2 * (splat(-1.0f / 720) + a2 * splat(1.0f / 40320))));
    // Double angle, and the half turn: cos(2a + pi), sin(2a + pi).
    c = splat(2.0f) * sn * sn - splat(1.0f);
    s = splat(-2.0f) * sn * cs;
}

// The transmitter's phase within a symbol is the sum of the pulses of the
// symbol and its two neighbours, so it is held per protocol as their
// running sums: cum[k][j] is the phase (in units of one tone step) that
// pulse k adds over the symbol's first j samples.
struct PulseSums {
    int nsps = 0;
    std::vector<float> cum[3]; // next, current, previous symbol's pulse; nsps + 1 values
    double total[3] = {};      // the same over the whole symbol, exactly
};

const PulseSums &pulse_sums(bool ft8)
{
    static const auto make = [](bool is_ft8) {
        const std::vector<double> &pulse = pulse_of(is_ft8);
        PulseSums ps;
        ps.nsps = is_ft8 ? FT8_SYMBOL_SAMPLES : FT4_SYMBOL_SAMPLES;
        for (int k = 0; k < 3; ++k) {
            ps.cum[k].resize(static_cast<size_t>(ps.nsps + 1));
            double sum = 0.0;
            for (int j = 0; j <= ps.nsps; ++j) {
                ps.cum[k][static_cast<size_t>(j)] = static_cast<float>(sum);
                if (j < ps.nsps)
                    sum += pulse[static_cast<size_t>(k * ps.nsps + j)];
            }
            ps.total[k] = sum;
        }
        return ps;
    };
    static const PulseSums ft8_sums = make(true);
    static const PulseSums ft4_sums = make(false);
    return ft8 ? ft8_sums : ft4_sums;
}

// The transmission rendered symbol by symbol at a carrier: phase of the
// first sample of each symbol and the tone weights of its pulses.
struct SymbolPhases {
    std::vector<double> start; // cycles, carrier included, 0..1
    std::vector<float> weight; // 3 per symbol: next, current, previous tone over nsps
};

void symbol_phases(const uint8_t *tones, const Shape &sh, const PulseSums &ps, double freq, SymbolPhases &out)
{
    out.start.resize(static_cast<size_t>(sh.symbols));
    out.weight.resize(static_cast<size_t>(3 * sh.symbols));
    const double peak = 1.0 / sh.nsps;
    const double carrier = freq * sh.nsps / FTX_SAMPLE_RATE;
    double phi = 0.0;
    for (int i = 0; i < sh.symbols; ++i) {
        const double next = peak * tones[std::min(i + 1, sh.symbols - 1)];
        const double cur = peak * tones[i];
        const double prev = peak * tones[std::max(i - 1, 0)];
        double c = phi + carrier * i;
        out.start[static_cast<size_t>(i)] = c - std::floor(c);
        out.weight[static_cast<size_t>(3 * i)] = static_cast<float>(next);
        out.weight[static_cast<size_t>(3 * i + 1)] = static_cast<float>(cur);
        out.weight[static_cast<size_t>(3 * i + 2)] = static_cast<float>(prev);
        phi += next * ps.total[0] + cur * ps.total[1] + prev * ps.total[2];
        phi -= std::floor(phi);
    }
}

// cos and sin of the reference over symbol i (nsps samples, a multiple of
// four), times its gain (none when gain is null).
void symbol_reference(const SymbolPhases &ph, const PulseSums &ps, int i, float step, const float *gain,
                      float *cs, float *sn)
{
    const float base = static_cast<float>(ph.start[static_cast<size_t>(i)]);
    const float *w = ph.weight.data() + 3 * i;
    const v4 w0 = splat(w[0]), w1 = splat(w[1]), w2 = splat(w[2]), st = splat(step), b = splat(base);
    const float *c0 = ps.cum[0].data(), *c1 = ps.cum[1].data(), *c2 = ps.cum[2].data();
    // Sample numbers as floats (exact): the carrier's phase is taken from
    // them afresh at every sample rather than summed step by step.
    v4 jj = v4{0.0f, 1.0f, 2.0f, 3.0f};
    for (int j = 0; j < ps.nsps; j += 4) {
        const v4 x = b + st * jj + w0 * load(c0 + j) + w1 * load(c1 + j) + w2 * load(c2 + j);
        v4 c, s;
        cis_cycles(x, c, s);
        if (gain) {
            const v4 g = load(gain + j);
            c *= g;
            s *= g;
        }
        store(cs + j, c);
        store(sn + j, s);
        jj += splat(4.0f);
    }
}

// Gain of the reference over symbol i: the raised-cosine ramps of the
// first and last symbols, and zero for samples outside the audio. Returns
// `ones` when the whole symbol has full gain.
const float *symbol_gain(const Reference &shape, const Shape &sh, int i, int64_t start, int32_t count,
                         const float *ones, float *buffer)
{
    const int64_t first = start + static_cast<int64_t>(i) * sh.nsps;
    const bool inside = first >= 0 && first + sh.nsps <= count;
    if (inside && i > 0 && i + 1 < sh.symbols)
        return ones;
    for (int j = 0; j < sh.nsps; ++j) {
        const int64_t a = first + j;
        buffer[j] = a >= 0 && a < count ? shape.gain(i * sh.nsps + j) : 0.0f;
    }
    return buffer;
}

// Segments of an eighth of a symbol: the amplitude is measured on them.
constexpr int kSegmentsPerSymbol = 8;
// Sums taken this close to the start found (in symbols) need not be taken
// again: the subtraction then moves the reference to the start found, and
// the amplitudes turn by what that move turns.
constexpr double kCloseEnough = 1.0 / 32;
// A segment whose frequency lies within this much of a tone step of its
// symbol's tone holds that tone alone.
constexpr double kSteadyTone = 0.02;

// Sums of audio times the conjugate reference over each segment (p), and
// the reference's own energy there (q), for the transmission starting at
// `start` at the carrier of `ph`. The reference's cos and sin parts, gain
// included, are left in ref_cs and ref_sn (a whole transmission each; the
// symbols outside the audio are not written).
void segment_sums(const float *audio, int32_t count, const Shape &sh, const Reference &shape,
                  const SymbolPhases &ph, const PulseSums &ps, float step, int64_t start, cfloat *p, float *q,
                  float *ref_cs, float *ref_sn, float *buf)
{
    float *gain = buf + 2 * sh.nsps, *x = buf + 3 * sh.nsps;
    const float *ones = buf + 4 * sh.nsps;
    const int seg = sh.nsps / kSegmentsPerSymbol;
    for (int i = 0; i < sh.symbols; ++i) {
        const int64_t first = start + static_cast<int64_t>(i) * sh.nsps;
        cfloat *ps_out = p + i * kSegmentsPerSymbol;
        float *qs_out = q + i * kSegmentsPerSymbol;
        float *cs = ref_cs + static_cast<size_t>(i) * static_cast<size_t>(sh.nsps);
        float *sn = ref_sn + static_cast<size_t>(i) * static_cast<size_t>(sh.nsps);
        if (first + sh.nsps <= 0 || first >= count) {
            std::fill(ps_out, ps_out + kSegmentsPerSymbol, cfloat(0));
            std::fill(qs_out, qs_out + kSegmentsPerSymbol, 0.0f);
            std::fill(cs, cs + sh.nsps, 0.0f);
            std::fill(sn, sn + sh.nsps, 0.0f);
            continue;
        }
        const float *g = symbol_gain(shape, sh, i, start, count, ones, gain);
        const float *g_or_none = g == ones ? nullptr : g;
        symbol_reference(ph, ps, i, step, g_or_none, cs, sn);
        const float *a = audio + first;
        if (first < 0 || first + sh.nsps > count) {
            for (int j = 0; j < sh.nsps; ++j) {
                const int64_t at = first + j;
                x[j] = at >= 0 && at < count ? audio[at] : 0.0f;
            }
            a = x;
        }
        for (int k = 0; k < kSegmentsPerSymbol; ++k) {
            v4 re = splat(0.0f), im = splat(0.0f), en = splat(0.0f);
            for (int j = k * seg; j < (k + 1) * seg; j += 4) {
                const v4 v = load(a + j);
                re += v * load(cs + j);
                im -= v * load(sn + j);
            }
            // The reference's energy is its gain's: a full-gain segment
            // holds one per sample.
            if (g != ones) {
                for (int j = k * seg; j < (k + 1) * seg; j += 4) {
                    const v4 w = load(g + j);
                    en += w * w;
                }
            }
            ps_out[k] = cfloat(lanes_sum(re), lanes_sum(im));
            qs_out[k] = g != ones ? lanes_sum(en) : static_cast<float>(seg);
        }
    }
}

// How steadily the sums' phase holds over groups of eight symbols once
// turned back for a start `delta` samples later and a carrier `df` Hz
// higher than the sums were taken at: a later start turns each symbol by
// its tone's frequency times the delay, a higher carrier by the offset
// times the time.
double steadiness(const std::vector<cfloat> &p, const std::vector<uint8_t> &seg_tone, double spacing, int seg,
                  double delta, double df)
{
    const int nseg = static_cast<int>(p.size());
    std::array<double, 8> tr{}, ti{};
    for (int t = 0; t < 8; ++t) {
        const double a = kTwoPi * t * spacing * delta / FTX_SAMPLE_RATE;
        tr[static_cast<size_t>(t)] = std::cos(a);
        ti[static_cast<size_t>(t)] = std::sin(a);
    }
    const int group = 8 * kSegmentsPerSymbol;
    const double w = -kTwoPi * df * seg / FTX_SAMPLE_RATE;
    const double rr = std::cos(w), ri = std::sin(w);
    double pr = std::cos(0.5 * w), pi = std::sin(0.5 * w);
    double sum = 0.0, ar = 0.0, ai = 0.0;
    for (int s = 0; s < nseg; ++s) {
        const size_t t = seg_tone[static_cast<size_t>(s)];
        const double zr = pr * tr[t] - pi * ti[t], zi = pr * ti[t] + pi * tr[t];
        const cfloat v = p[static_cast<size_t>(s)];
        ar += v.real() * zr - v.imag() * zi;
        ai += v.real() * zi + v.imag() * zr;
        const double nr = pr * rr - pi * ri;
        pi = pr * ri + pi * rr;
        pr = nr;
        if ((s + 1) % group == 0 || s + 1 == nseg) {
            sum += ar * ar + ai * ai;
            ar = ai = 0.0;
        }
    }
    return sum;
}

// The best of `steps` each side of `centre` in steps of `step`, refined by
// a parabola through the best point and its neighbours.
template <typename F> double best_on_grid(double centre, double step, int steps, F metric)
{
    std::vector<double> m(static_cast<size_t>(2 * steps + 1));
    for (int k = -steps; k <= steps; ++k)
        m[static_cast<size_t>(k + steps)] = metric(centre + k * step);
    const int best = static_cast<int>(std::max_element(m.begin(), m.end()) - m.begin());
    double frac = 0.0;
    if (best > 0 && best < 2 * steps)
        frac = parabola_peak(m[static_cast<size_t>(best - 1)], m[static_cast<size_t>(best)],
                             m[static_cast<size_t>(best + 1)]);
    return centre + (best - steps + frac) * step;
}

} // namespace

bool ftx_subtract_waveform(float *audio, int32_t count, int protocol, const payload77 *message, float start_s,
                           float freq_hz, waveform_fit *fit, bool refined)
{
    const bool ft8 = protocol != 0;
    const Shape sh = ft8 ? Shape{FT8_SYMBOL_SAMPLES, FT8_NUM_SYMBOLS, FT8_GFSK_K}
                         : Shape{FT4_SYMBOL_SAMPLES, FT4_NUM_SYMBOLS, FT4_GFSK_K};
    const int n = sh.symbols * sh.nsps;
    const int64_t t0 = std::llround(static_cast<double>(start_s) * FTX_SAMPLE_RATE);
    if (!audio || count <= 0 || t0 + n + sh.nsps <= 0 || t0 - sh.nsps >= count)
        return false;
    uint8_t tones[FT4_NUM_SYMBOLS > FT8_NUM_SYMBOLS ? FT4_NUM_SYMBOLS : FT8_NUM_SYMBOLS];
    if (ft8)
        ft8_encode(message->payload, tones);
    else
        ft4_encode(message->payload, tones);

    try {
        const PulseSums &ps = pulse_sums(ft8);
        // Kept from call to call: fresh pages for every signal cost more
        // than the work done in them.
        thread_local Reference ref;
        thread_local SymbolPhases ph;
        thread_local std::vector<float> buf;
        buf.resize(static_cast<size_t>(6 * sh.nsps));
        std::fill(buf.begin() + 4 * sh.nsps, buf.begin() + 5 * sh.nsps, 1.0f);
        const double spacing = static_cast<double>(FTX_SAMPLE_RATE) / sh.nsps;
        // A refined position lies within a low-rate sample or two of the
        // signal (a sixteenth of a symbol) and a fraction of a hertz; a grid
        // point of the spectrogram within half a symbol and about a bin,
        // which a search over the whole transmission narrows first.
        double start_exact = static_cast<double>(t0);
        if (refined) {
            ref.n = n;
            ref.set_ramp(sh.nsps);
        } else {
            baseband(tones, sh, pulse_of(ft8), ref);
            start_exact = align_time(audio, count, sh, ref, t0, freq_hz, kStepsPerSymbol / 2, cis_table());
        }
        const int64_t start = std::llround(start_exact);
        const double span = refined ? (ft8 ? 0.75 : 2.0) : (ft8 ? 2.5 : 7.0);

        // Sums at the position given.
        const int seg = sh.nsps / kSegmentsPerSymbol;
        const int nseg = sh.symbols * kSegmentsPerSymbol;
        thread_local std::vector<cfloat> p;
        thread_local std::vector<float> q;
        thread_local std::vector<uint8_t> seg_tone;
        thread_local std::vector<float> ref_cs, ref_sn;
        ref_cs.resize(static_cast<size_t>(n));
        ref_sn.resize(static_cast<size_t>(n));
        p.resize(static_cast<size_t>(nseg));
        q.resize(static_cast<size_t>(nseg));
        seg_tone.resize(static_cast<size_t>(nseg));
        for (int s = 0; s < nseg; ++s)
            seg_tone[static_cast<size_t>(s)] = tones[s / kSegmentsPerSymbol];
        // Segments where the transmitter holds one tone: its phase there
        // grows by the tone's frequency alone.
        thread_local std::vector<uint8_t> steady;
        thread_local std::vector<cfloat> steady_p;
        steady.resize(static_cast<size_t>(nseg));
        steady_p.resize(static_cast<size_t>(nseg));
        for (int i = 0; i < sh.symbols; ++i) {
            const double next = tones[std::min(i + 1, sh.symbols - 1)], cur = tones[i],
                         prev = tones[std::max(i - 1, 0)];
            const auto phase = [&](int j) {
                const size_t at = static_cast<size_t>(j);
                return next * ps.cum[0][at] + cur * ps.cum[1][at] + prev * ps.cum[2][at];
            };
            for (int k = 0; k < kSegmentsPerSymbol; ++k) {
                const double turn = (phase((k + 1) * seg) - phase(k * seg)) / seg; // in tone steps
                steady[static_cast<size_t>(i * kSegmentsPerSymbol + k)] = std::fabs(turn - cur) < kSteadyTone;
            }
        }
        const auto step_of = [](double f) {
            const double u = f / FTX_SAMPLE_RATE;
            return static_cast<float>(u - std::floor(u));
        };
        // Carrier and start from how steadily the sums' phase holds: first
        // the carrier, then the start, then both once more, finer. The
        // start is read from each symbol's turn by its tone's frequency.
        // Sums taken far off the start found are taken again there, and
        // both are refined once more from those.
        const double fstep = ft8 ? 0.05 : 0.125;
        const double dstep = sh.nsps / 96.0;
        int64_t from = start;
        double sums_freq = freq_hz, df = 0.0, delta = 0.0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            symbol_phases(tones, sh, ps, sums_freq, ph);
            segment_sums(audio, count, sh, ref, ph, ps, step_of(sums_freq), from, p.data(), q.data(),
                         ref_cs.data(), ref_sn.data(), buf.data());
            // Only segments that hold one tone alone: in a tone change the
            // frequency lies between the two, which the turn by the tone's
            // frequency does not follow.
            for (int k = 0; k < nseg; ++k)
                steady_p[static_cast<size_t>(k)] =
                    steady[static_cast<size_t>(k)] ? p[static_cast<size_t>(k)] : cfloat(0);
            const auto metric = [&](double d, double f) {
                return steadiness(steady_p, seg_tone, spacing, seg, d, f);
            };
            if (attempt == 0) {
                const double dmax = refined ? sh.nsps / 8.0 : sh.nsps / static_cast<double>(kStepsPerSymbol);
                const int fsteps = static_cast<int>(std::lround(span / (2.0 * fstep)));
                const int dsteps = static_cast<int>(std::lround(dmax / (2.0 * dstep)));
                df = best_on_grid(0.0, 2.0 * fstep, fsteps, [&](double f) { return metric(0.0, f); });
                delta = best_on_grid(0.0, 2.0 * dstep, dsteps, [&](double d) { return metric(d, df); });
                delta = best_on_grid(delta, dstep / 4.0, 2, [&](double d) { return metric(d, df); });
            } else {
                df = 0.0;
                delta = 0.0;
            }
            df = best_on_grid(df, fstep, 3, [&](double f) { return metric(delta, f); });
            delta = best_on_grid(delta, 1.0, 3, [&](double d) { return metric(d, df); });
            if (attempt == 1 || std::fabs(delta) < kCloseEnough * sh.nsps)
                break;
            from += std::llround(delta);
            sums_freq += df;
        }
        const double freq = sums_freq + df;
        const int64_t shift = std::llround(delta);

        // The complex amplitude of each segment: the sums turned back by
        // the start's and carrier's offsets, smoothed over eight symbols
        // (Hann): steady enough to leave a neighbour a few hertz away alone,
        // quick enough to follow fading. The offsets are then turned in
        // again, so that the reference of the sums serves for the
        // subtraction as it is, moved by the whole samples of the start's
        // offset (which turns each segment by its frequency times the
        // move).
        thread_local std::vector<cfloat> turned, amp;
        thread_local std::vector<cfloat> offset_turn;
        turned.resize(static_cast<size_t>(nseg));
        amp.resize(static_cast<size_t>(nseg));
        offset_turn.resize(static_cast<size_t>(nseg));
        for (int s = 0; s < nseg; ++s) {
            const double cycles = seg_tone[static_cast<size_t>(s)] * spacing * delta / FTX_SAMPLE_RATE -
                                  df * (s + 0.5) * seg / FTX_SAMPLE_RATE;
            const double a = kTwoPi * (cycles - std::floor(cycles));
            const cfloat turn(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
            const double moved = (seg_tone[static_cast<size_t>(s)] * spacing + freq) *
                                 static_cast<double>(shift) / FTX_SAMPLE_RATE;
            const double b = kTwoPi * (moved - std::floor(moved));
            offset_turn[static_cast<size_t>(s)] = mul(
                std::conj(turn), cfloat(static_cast<float>(std::cos(b)), static_cast<float>(std::sin(b))));
            turned[static_cast<size_t>(s)] = mul(p[static_cast<size_t>(s)], turn);
        }
        constexpr int kHalfWidth = 4 * kSegmentsPerSymbol; // segments each side: four symbols
        std::array<float, kHalfWidth + 1> hann{};
        for (int k = 0; k <= kHalfWidth; ++k)
            hann[static_cast<size_t>(k)] =
                static_cast<float>(0.5 * (1.0 + std::cos(kTwoPi * 0.5 * k / (kHalfWidth + 1))));
        for (int s = 0; s < nseg; ++s) {
            cfloat num = 0;
            float den = 0;
            for (int k = -kHalfWidth; k <= kHalfWidth; ++k) {
                const int j = s + k;
                if (j < 0 || j >= nseg)
                    continue;
                const float h = hann[static_cast<size_t>(std::abs(k))];
                num += h * turned[static_cast<size_t>(j)];
                den += h * q[static_cast<size_t>(j)];
            }
            amp[static_cast<size_t>(s)] =
                den > 0 ? mul(2.0f * num / den, offset_turn[static_cast<size_t>(s)]) : cfloat(0);
        }

        // Subtraction with the reference of the sums, the amplitude between
        // segment centres by straight lines, flat before the first centre
        // and after the last.
        const int64_t at = from + shift;
        float *v = buf.data() + 3 * sh.nsps;
        constexpr int kMaxHalf = FT8_SYMBOL_SAMPLES / kSegmentsPerSymbol / 2;
        v4 ramp_up[kMaxHalf / 4];
        const int half = seg / 2;
        for (int j = 0; j < half; j += 4) {
            // Weight of the neighbour segment over a half segment: from 0.5
            // at its edge down to 0 at the centre.
            const v4 jj = splat(static_cast<float>(j)) + v4{0.0f, 1.0f, 2.0f, 3.0f};
            ramp_up[j / 4] = (jj + splat(0.5f)) * splat(1.0f / static_cast<float>(seg));
        }
        double removed = 0.0;
        int64_t inside = 0;
        for (int i = 0; i < sh.symbols; ++i) {
            const int64_t first = at + static_cast<int64_t>(i) * sh.nsps;
            if (first + sh.nsps <= 0 || first >= count)
                continue;
            const float *cs = ref_cs.data() + static_cast<size_t>(i) * static_cast<size_t>(sh.nsps);
            const float *sn = ref_sn.data() + static_cast<size_t>(i) * static_cast<size_t>(sh.nsps);
            v4 energy = splat(0.0f);
            for (int k = 0; k < kSegmentsPerSymbol; ++k) {
                const int s = i * kSegmentsPerSymbol + k;
                const cfloat a0 = amp[static_cast<size_t>(s)];
                const cfloat before = amp[static_cast<size_t>(std::max(s - 1, 0))];
                const cfloat after = amp[static_cast<size_t>(std::min(s + 1, nseg - 1))];
                for (int h = 0; h < 2; ++h) {
                    // First half: towards the segment before, fading in to
                    // the centre; second half: towards the one after.
                    const cfloat a1 = h == 0 ? before : after;
                    const v4 r0 = splat(a0.real()), i0 = splat(a0.imag());
                    const v4 dr = splat(a1.real() - a0.real()), di = splat(a1.imag() - a0.imag());
                    const int from = k * seg + h * half;
                    for (int j = 0; j < half; j += 4) {
                        const v4 w = h == 0 ? splat(0.5f) - ramp_up[j / 4] : ramp_up[j / 4];
                        const v4 re = r0 + w * dr, im = i0 + w * di;
                        const v4 x = re * load(cs + from + j) - im * load(sn + from + j);
                        store(v + from + j, x);
                    }
                }
            }
            if (first >= 0 && first + sh.nsps <= count) {
                float *a = audio + first;
                for (int j = 0; j < sh.nsps; j += 4) {
                    const v4 x = load(v + j);
                    store(a + j, load(a + j) - x);
                    energy += x * x;
                }
                inside += sh.nsps;
            } else {
                for (int j = 0; j < sh.nsps; ++j) {
                    const int64_t x = first + j;
                    if (x >= 0 && x < count) {
                        audio[x] -= v[j];
                        energy[0] += v[j] * v[j];
                        ++inside;
                    }
                }
            }
            removed += lanes_sum(energy);
        }
        if (fit) {
            fit->start = static_cast<double>(from) + delta;
            fit->freq = freq;
            fit->power = inside > 0 ? removed / static_cast<double>(inside) : 0.0;
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}
