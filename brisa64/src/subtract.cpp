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

// cos and sin by table with linear interpolation (error below 3e-7): the
// reference waveform needs a few hundred thousand of them per signal.
constexpr int kCisSize = 4096;
struct CisTable {
    std::array<float, kCisSize + 1> c, s;
};

const CisTable &cis_table()
{
    static const CisTable table = [] {
        CisTable t{};
        for (int i = 0; i <= kCisSize; ++i) {
            t.c[static_cast<size_t>(i)] = static_cast<float>(std::cos(kTwoPi * i / kCisSize));
            t.s[static_cast<size_t>(i)] = static_cast<float>(std::sin(kTwoPi * i / kCisSize));
        }
        return t;
    }();
    return table;
}

inline cfloat cis(const CisTable &t, double phase)
{
    double u = phase * (1.0 / kTwoPi);
    u -= std::floor(u);
    const double x = u * kCisSize;
    const int i = std::min(static_cast<int>(x), kCisSize - 1);
    const float f = static_cast<float>(x - i);
    const size_t k = static_cast<size_t>(i);
    return {t.c[k] + f * (t.c[k + 1] - t.c[k]), t.s[k] + f * (t.s[k + 1] - t.s[k])};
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

// Unit-amplitude complex baseband of the transmission (tone 0 at 0 Hz), with
// the transmitter's phase path and its raised-cosine ramps.
void baseband(const uint8_t *tones, const Shape &sh, const std::vector<double> &pulse, const CisTable &t,
              std::vector<cfloat> &ref)
{
    const int nsps = sh.nsps;
    const int n = sh.symbols * nsps;
    std::vector<double> dphi(static_cast<size_t>((sh.symbols + 2) * nsps), 0.0);
    const double peak = kTwoPi / nsps;
    for (int i = 0; i < sh.symbols; ++i) {
        if (tones[i] == 0)
            continue;
        const double w = peak * tones[i];
        double *d = dphi.data() + static_cast<size_t>(i) * nsps;
        for (int j = 0; j < 3 * nsps; ++j)
            d[j] += w * pulse[static_cast<size_t>(j)];
    }
    for (int j = 0; j < 2 * nsps; ++j) {
        dphi[static_cast<size_t>(j)] += peak * tones[0] * pulse[static_cast<size_t>(j + nsps)];
        dphi[static_cast<size_t>(sh.symbols * nsps + j)] +=
            peak * tones[sh.symbols - 1] * pulse[static_cast<size_t>(j)];
    }
    ref.resize(static_cast<size_t>(n));
    double phi = 0.0;
    for (int m = 0; m < n; ++m) {
        ref[static_cast<size_t>(m)] = cis(t, phi);
        phi += dphi[static_cast<size_t>(m + nsps)];
    }
    const int ramp = nsps / 8;
    for (int i = 0; i < ramp; ++i) {
        const float env = static_cast<float>((1.0 - std::cos(kTwoPi * i / (2.0 * ramp))) / 2.0);
        ref[static_cast<size_t>(i)] *= env;
        ref[static_cast<size_t>(n - 1 - i)] *= env;
    }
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

// Start sample of the transmission: the delay within half a symbol of t0
// that best matches the audio, symbol by symbol without phase (the
// frequency is not refined yet), on sums of D samples mixed down by f0.
double align_time(const float *audio, int32_t count, const Shape &sh, const std::vector<cfloat> &ref,
                  int64_t t0, double f0, const CisTable &t)
{
    const int nsps = sh.nsps;
    constexpr int kStepsPerSymbol = 48;
    const int d = nsps / kStepsPerSymbol;
    const int half = kStepsPerSymbol / 2; // steps each way
    const int nref = sh.symbols * kStepsPerSymbol;
    const int nz = nref + 2 * half;
    std::vector<cfloat> z(static_cast<size_t>(nz));
    const double w = -kTwoPi * f0 / FTX_SAMPLE_RATE;
    for (int k = 0; k < nz; ++k) {
        cfloat acc = 0;
        const int64_t q0 = static_cast<int64_t>(k) * d - static_cast<int64_t>(half) * d;
        for (int i = 0; i < d; ++i) {
            const int64_t a = t0 + q0 + i;
            if (a < 0 || a >= count)
                continue;
            acc += audio[a] * cis(t, w * static_cast<double>(q0 + i));
        }
        z[static_cast<size_t>(k)] = acc;
    }
    std::vector<cfloat> rd(static_cast<size_t>(nref));
    for (int j = 0; j < nref; ++j) {
        cfloat acc = 0;
        for (int i = 0; i < d; ++i)
            acc += ref[static_cast<size_t>(j * d + i)];
        rd[static_cast<size_t>(j)] = std::conj(acc);
    }
    std::vector<double> metric(static_cast<size_t>(2 * half + 1));
    for (int k = 0; k <= 2 * half; ++k) {
        double sum = 0.0;
        for (int s = 0; s < sh.symbols; ++s) {
            cfloat acc = 0;
            const cfloat *zz = z.data() + k + s * kStepsPerSymbol;
            const cfloat *rr = rd.data() + s * kStepsPerSymbol;
            for (int j = 0; j < kStepsPerSymbol; ++j)
                acc += zz[j] * rr[j];
            sum += std::norm(acc);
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

// Frequency of tone 0 within a bin of f0: the offset that makes the
// transmission's phase steadiest over groups of eight symbols.
double align_freq(const float *audio, int32_t count, const Shape &sh, const std::vector<cfloat> &ref,
                  int64_t start, double f0, bool ft8, const CisTable &t)
{
    const int seg = sh.nsps / 4;
    const int nseg = sh.symbols * 4;
    constexpr int kGroup = 32; // segments coherent together
    std::vector<cfloat> sums(static_cast<size_t>(nseg));
    const double w = -kTwoPi * f0 / FTX_SAMPLE_RATE;
    for (int s = 0; s < nseg; ++s) {
        cfloat acc = 0;
        for (int i = 0; i < seg; ++i) {
            const int m = s * seg + i;
            const int64_t a = start + m;
            if (a < 0 || a >= count)
                continue;
            acc += audio[a] * std::conj(ref[static_cast<size_t>(m)]) * cis(t, w * m);
        }
        sums[static_cast<size_t>(s)] = acc;
    }
    const double span = ft8 ? 2.5 : 7.0;
    const double step = ft8 ? 0.05 : 0.125;
    const int steps = static_cast<int>(std::lround(span / step));
    std::vector<double> metric(static_cast<size_t>(2 * steps + 1));
    for (int k = -steps; k <= steps; ++k) {
        const double df = k * step;
        const std::complex<double> rot = std::polar(1.0, -kTwoPi * df * seg / FTX_SAMPLE_RATE);
        std::complex<double> ph = std::polar(1.0, -kTwoPi * df * 0.5 * seg / FTX_SAMPLE_RATE);
        double sum = 0.0;
        std::complex<double> acc = 0;
        for (int s = 0; s < nseg; ++s) {
            acc += std::complex<double>(sums[static_cast<size_t>(s)]) * ph;
            ph *= rot;
            if ((s + 1) % kGroup == 0 || s + 1 == nseg) {
                sum += std::norm(acc);
                acc = 0;
            }
        }
        metric[static_cast<size_t>(k + steps)] = sum;
    }
    const int best = static_cast<int>(std::max_element(metric.begin(), metric.end()) - metric.begin());
    double frac = 0.0;
    if (best > 0 && best < 2 * steps)
        frac = parabola_peak(metric[static_cast<size_t>(best - 1)], metric[static_cast<size_t>(best)],
                             metric[static_cast<size_t>(best + 1)]);
    return f0 + (best - steps + frac) * step;
}

} // namespace

bool ftx_subtract_waveform(float *audio, int32_t count, int protocol, const payload77 *message, float start_s,
                           float freq_hz, waveform_fit *fit)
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
        std::vector<cfloat> ref;
        baseband(tones, sh, pulse_of(ft8), t, ref);
        const double start_exact = align_time(audio, count, sh, ref, t0, freq_hz, t);
        const int64_t start = std::llround(start_exact);
        const double freq = align_freq(audio, count, sh, ref, start, freq_hz, ft8, t);

        // The reference at its carrier, then its complex amplitude over
        // segments of an eighth of a symbol, smoothed over four symbols
        // (Hann): steady enough to leave a neighbour a few hertz away alone,
        // quick enough to follow fading.
        const double w = kTwoPi * freq / FTX_SAMPLE_RATE;
        for (int m = 0; m < n; ++m)
            ref[static_cast<size_t>(m)] *= cis(t, w * m);
        const int seg = sh.nsps / 8;
        const int nseg = n / seg;
        std::vector<cfloat> p(static_cast<size_t>(nseg));
        std::vector<float> q(static_cast<size_t>(nseg));
        for (int s = 0; s < nseg; ++s) {
            cfloat acc = 0;
            float energy = 0;
            for (int i = 0; i < seg; ++i) {
                const int m = s * seg + i;
                const int64_t a = start + m;
                if (a < 0 || a >= count)
                    continue;
                const cfloat r = ref[static_cast<size_t>(m)];
                acc += audio[a] * std::conj(r);
                energy += std::norm(r);
            }
            p[static_cast<size_t>(s)] = acc;
            q[static_cast<size_t>(s)] = energy;
        }
        constexpr int kHalfWidth = 16; // segments each side: two symbols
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

        double removed = 0.0;
        int64_t samples = 0;
        for (int m = 0; m < n; ++m) {
            const int64_t a = start + m;
            if (a < 0 || a >= count)
                continue;
            const float u = (static_cast<float>(m) + 0.5f) / static_cast<float>(seg) - 0.5f;
            const int s0 = std::clamp(static_cast<int>(std::floor(u)), 0, nseg - 1);
            const int s1 = std::min(s0 + 1, nseg - 1);
            const float f = std::clamp(u - static_cast<float>(s0), 0.0f, 1.0f);
            const cfloat av = amp[static_cast<size_t>(s0)] +
                              f * (amp[static_cast<size_t>(s1)] - amp[static_cast<size_t>(s0)]);
            const cfloat r = ref[static_cast<size_t>(m)];
            const float v = av.real() * r.real() - av.imag() * r.imag();
            audio[a] -= v;
            removed += static_cast<double>(v) * v;
            ++samples;
        }
        if (fit) {
            fit->start = start_exact;
            fit->freq = freq;
            fit->power = samples > 0 ? removed / static_cast<double>(samples) : 0.0;
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}
