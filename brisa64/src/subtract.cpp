// Subtraction of a decoded signal, from the byte spectrogram or from the
// audio itself.
#include "subtract.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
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

// Frequency pulse of one symbol over three symbol periods, as the
// transmitter shapes it.
const std::vector<double> &pulse_of(bool ft8)
{
    static const auto make = [](int nsps, double k) {
        std::vector<double> p(static_cast<size_t>(3 * nsps));
        for (int i = 0; i < 3 * nsps; ++i) {
            const double t = static_cast<double>(i) / nsps - 1.5;
            p[static_cast<size_t>(i)] = (std::erf(k * (t + 0.5)) - std::erf(k * (t - 0.5))) / 2;
        }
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
    const int r = nsps / 8;
    ref.ramp.resize(static_cast<size_t>(r));
    for (int i = 0; i < r; ++i)
        ref.ramp[static_cast<size_t>(i)] = static_cast<float>((1.0 - std::cos(kTwoPi * i / (2.0 * r))) / 2.0);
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

// Frequency offset of tone 0 from the frequency of the sums (within
// `span` Hz): the offset that makes the transmission's phase steadiest over
// groups of eight symbols, from the sums of audio times the conjugate
// reference over segments of seg samples.
double align_freq(const std::vector<cfloat> &sums, int seg, bool ft8, double span)
{
    const int nseg = static_cast<int>(sums.size());
    const int group = 8 * (ft8 ? FT8_SYMBOL_SAMPLES : FT4_SYMBOL_SAMPLES) / seg;
    const double step = ft8 ? 0.05 : 0.125;
    const int steps = static_cast<int>(std::lround(span / step));
    std::vector<double> metric(static_cast<size_t>(2 * steps + 1));
    for (int k = -steps; k <= steps; ++k) {
        const double df = k * step;
        const double w = -kTwoPi * df * seg / FTX_SAMPLE_RATE;
        const double rr = std::cos(w), ri = std::sin(w);
        double pr = std::cos(0.5 * w), pi = std::sin(0.5 * w);
        double sum = 0.0, ar = 0.0, ai = 0.0;
        int in_group = 0;
        for (int s = 0; s < nseg; ++s) {
            const cfloat v = sums[static_cast<size_t>(s)];
            ar += v.real() * pr - v.imag() * pi;
            ai += v.real() * pi + v.imag() * pr;
            const double nr = pr * rr - pi * ri;
            pi = pr * ri + pi * rr;
            pr = nr;
            if (++in_group == group || s + 1 == nseg) {
                in_group = 0;
                sum += ar * ar + ai * ai;
                ar = ai = 0.0;
            }
        }
        metric[static_cast<size_t>(k + steps)] = sum;
    }
    const int best = static_cast<int>(std::max_element(metric.begin(), metric.end()) - metric.begin());
    double frac = 0.0;
    if (best > 0 && best < 2 * steps)
        frac = parabola_peak(metric[static_cast<size_t>(best - 1)], metric[static_cast<size_t>(best)],
                             metric[static_cast<size_t>(best + 1)]);
    return (best - steps + frac) * step;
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
        const CisTable &t = cis_table();
        // Kept from call to call: fresh pages for every signal cost more
        // than the work done in them.
        thread_local Reference ref;
        baseband(tones, sh, pulse_of(ft8), ref);
        // A grid point of the spectrogram lies within half a symbol and
        // about a bin of the signal; a refined position within a sample or
        // two of the refinement's low rate (a few steps here) and a fraction
        // of a hertz.
        const int half = refined ? 6 : kStepsPerSymbol / 2;
        const double span = refined ? (ft8 ? 0.75 : 2.0) : (ft8 ? 2.5 : 7.0);
        const double start_exact = align_time(audio, count, sh, ref, t0, freq_hz, half, t);
        const int64_t start = std::llround(start_exact);
        // Samples of the transmission inside the audio.
        const int m_lo = static_cast<int>(std::clamp<int64_t>(-start, 0, n));
        const int m_hi = static_cast<int>(std::clamp<int64_t>(count - start, 0, n));

        // Audio times the conjugate reference at freq_hz, over segments of
        // an eighth of a symbol, with the reference's own energy there.
        const int seg = sh.nsps / 8;
        const int nseg = n / seg;
        std::vector<cfloat> p(static_cast<size_t>(nseg), cfloat(0));
        std::vector<float> q(static_cast<size_t>(nseg), 0.0f);
        {
            const double fstep = static_cast<double>(freq_hz) / FTX_SAMPLE_RATE;
            const float step = static_cast<float>(fstep - std::floor(fstep));
            float u = carrier_phase(freq_hz, m_lo);
            for (int s = m_lo / seg; s * seg < m_hi; ++s) {
                cfloat acc = 0;
                float energy = 0;
                for (int m = std::max(s * seg, m_lo); m < std::min((s + 1) * seg, m_hi); ++m) {
                    const float g = ref.gain(m);
                    // conj(reference) = cis(-phase): 1 - phase in cycles.
                    const cfloat r = cis(t, wrap(1.0f - wrap(ref.phase[static_cast<size_t>(m)] + u)));
                    acc += (audio[start + m] * g) * r;
                    energy += g * g;
                    u = wrap(u + step);
                }
                p[static_cast<size_t>(s)] = acc;
                q[static_cast<size_t>(s)] = energy;
            }
        }
        const double df = align_freq(p, seg, ft8, span);
        const double freq = freq_hz + df;
        // The same sums at the refined frequency (the phase turns little
        // within a segment).
        {
            const double w = -kTwoPi * df * seg / FTX_SAMPLE_RATE;
            for (int s = 0; s < nseg; ++s)
                p[static_cast<size_t>(s)] =
                    mul(p[static_cast<size_t>(s)], cfloat(static_cast<float>(std::cos(w * (s + 0.5))),
                                                          static_cast<float>(std::sin(w * (s + 0.5)))));
        }

        // The complex amplitude, smoothed over eight symbols (Hann): steady
        // enough to leave a neighbour a few hertz away alone, quick enough to
        // follow fading.
        constexpr int kHalfWidth = 32; // segments each side: four symbols
        std::array<float, kHalfWidth + 1> hann{};
        for (int k = 0; k <= kHalfWidth; ++k)
            hann[static_cast<size_t>(k)] =
                static_cast<float>(0.5 * (1.0 + std::cos(kTwoPi * 0.5 * k / (kHalfWidth + 1))));
        std::vector<cfloat> amp(static_cast<size_t>(nseg));
        for (int s = 0; s < nseg; ++s) {
            cfloat num = 0;
            float den = 0;
            for (int k = -kHalfWidth; k <= kHalfWidth; ++k) {
                const int j = s + k;
                if (j < 0 || j >= nseg)
                    continue;
                const float h = hann[static_cast<size_t>(std::abs(k))];
                num += h * p[static_cast<size_t>(j)];
                den += h * q[static_cast<size_t>(j)];
            }
            amp[static_cast<size_t>(s)] = den > 0 ? 2.0f * num / den : cfloat(0);
        }

        // Amplitude between segment centres by straight lines, flat before
        // the first centre and after the last.
        double removed = 0.0;
        {
            const double fstep = freq / FTX_SAMPLE_RATE;
            const float step = static_cast<float>(fstep - std::floor(fstep));
            float u = carrier_phase(freq, m_lo);
            const float inv = 1.0f / static_cast<float>(seg);
            for (int s = m_lo / seg; s * seg < m_hi; ++s) {
                const cfloat a0 = amp[static_cast<size_t>(s)];
                const cfloat before = amp[static_cast<size_t>(std::max(s - 1, 0))];
                const cfloat after = amp[static_cast<size_t>(std::min(s + 1, nseg - 1))];
                float part = 0.0f; // energy taken out of this segment
                for (int m = std::max(s * seg, m_lo); m < std::min((s + 1) * seg, m_hi); ++m) {
                    const float f = (static_cast<float>(m - s * seg) + 0.5f) * inv - 0.5f; // from centre s
                    const cfloat a1 = f < 0 ? before : after;
                    const float g = std::fabs(f);
                    const cfloat av(a0.real() + g * (a1.real() - a0.real()),
                                    a0.imag() + g * (a1.imag() - a0.imag()));
                    const cfloat r = cis(t, wrap(ref.phase[static_cast<size_t>(m)] + u));
                    const float v = ref.gain(m) * (av.real() * r.real() - av.imag() * r.imag());
                    audio[start + m] -= v;
                    part += v * v;
                    u = wrap(u + step);
                }
                removed += part;
            }
        }
        if (fit) {
            fit->start = start_exact;
            fit->freq = freq;
            fit->power = m_hi > m_lo ? removed / (m_hi - m_lo) : 0.0;
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}
