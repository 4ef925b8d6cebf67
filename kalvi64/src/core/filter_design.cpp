// Filter design routines: Kaiser-windowed sinc FIR, Hilbert transformer and
// bilinear-transform Butterworth/Chebyshev IIR (frequencies in Hz, dB).
#include "core/filter_design.h"

#include <cmath>
#include <numbers>

namespace
{

constexpr double kPi = std::numbers::pi;

} // namespace

double BesselI0(double x)
{
    // Power series: the sum of ((x/2)^k / k!)^2, until a term is negligible.
    double sum = 1.0;
    double term = 1.0;
    const double half = x / 2.0;
    for (int k = 1; k < 500; k++) {
        const double t = half / k;
        term *= t * t;
        sum += term;
        if (term < 1e-8 * sum)
            break;
    }
    return sum;
}

double KaiserAlpha(double att)
{
    if (att >= 50.0)
        return 0.1102 * (att - 8.7);
    if (att >= 21.0)
        return 0.5842 * std::pow(att - 21.0, 0.4) + 0.07886 * (att - 21.0);
    return -1.0;
}

void MakeFilter(double *hp, FIR *fp)
{
    const int n = fp->n;
    if (n <= 1) {
        hp[0] = 1.0;
        return;
    }
    if (fp->typ < kFirLowPass || fp->typ > kFirBandStop)
        return;
    switch (fp->typ) {
    case kFirLowPass:
        fp->fc = fp->fcl;
        break;
    case kFirHighPass:
        // The prototype is later shifted up to fs / 2, so its width is measured down from there:
        // an edge of 3000 Hz at 8000 Hz gives 1000.
        fp->fc = 0.5 * fp->fs - fp->fcl;
        break;
    default:
        fp->fc = (fp->fch - fp->fcl) / 2.0;
        break;
    }
    const int half = n / 2;
    double *h = fp->hp;
    const double alpha = KaiserAlpha(fp->att);
    // A negative alpha means a plain truncated sinc; the window branch below is then skipped.
    const double i0alpha = alpha >= 0.0 ? BesselI0(alpha) : 1.0;
    const double w = 2.0 * kPi * fp->fc / fp->fs;
    h[0] = 2.0 * fp->fc / fp->fs;
    for (int j = 1; j <= half; j++) {
        double v = std::sin(j * w) / (kPi * j);
        if (alpha >= 0.0) {
            const double r = 2.0 * j / n;
            v *= BesselI0(alpha * std::sqrt(1.0 - r * r)) / i0alpha;
        }
        h[j] = v;
    }
    // Unit gain at 0 Hz.
    double sum = h[0];
    // h holds the centre tap and one side of a symmetric filter, so the side taps count twice.
    // This must precede the shift, after which a band-pass sums to nearly zero.
    for (int j = 1; j <= half; j++)
        sum += 2.0 * h[j];
    if (sum > 0.0) {
        for (int j = 0; j <= half; j++)
            h[j] /= sum;
    }
    // Move the low-pass prototype to the wanted band.
    const double w0 = kPi * (fp->fcl + fp->fch) / fp->fs;
    switch (fp->typ) {
    case kFirHighPass:
        for (int j = 0; j <= half; j++)
            h[j] *= std::cos(j * kPi);
        break;
    case kFirBandPass:
        // The cosine splits the response into two half-height images around +-w0; the factor 2
        // restores the gain.
        for (int j = 0; j <= half; j++)
            h[j] *= 2.0 * std::cos(j * w0);
        break;
    case kFirBandStop:
        // Unit impulse minus the band-pass, so only the centre tap gets the 1.
        h[0] = 1.0 - 2.0 * h[0];
        for (int j = 1; j <= half; j++)
            h[j] *= -2.0 * std::cos(j * w0);
        break;
    default:
        break;
    }
    for (int i = 0; i <= half; i++)
        hp[i] = h[half - i] * fp->gain;
    for (int j = 1; j <= half; j++)
        hp[half + j] = h[j] * fp->gain;
}

void MakeHilbert(double *hp, int tap, double fs, double fc1, double fc2)
{
    const int half = tap / 2;
    for (int i = 0; i <= tap; i++) {
        const int k = i - half;
        double v = 0.0;
        // The centre tap stays 0, which avoids dividing by k = 0; the others are odd in k.
        if (k != 0) {
            v = (std::cos(2.0 * kPi * fc1 * k / fs) - std::cos(2.0 * kPi * fc2 * k / fs)) / (kPi * k);
            v *= 0.54 - 0.46 * std::cos(2.0 * kPi * i / tap);
        }
        hp[i] = v;
    }
}

void MakeIIR(int kind, double *a, double *b, double fc, double fs, int order, int bc, double rp)
{
    if ((kind != 0 && kind != 1) || order <= 0)
        return;
    double u = 0.0;
    if (bc) {
        // Needs rp above 0: at 0 dB eps is 0 and 1 / eps has no finite value.
        const double eps = std::sqrt(std::pow(10.0, 0.1 * rp) - 1.0);
        u = std::asinh(1.0 / eps) / order;
    }
    // Prewarps the edge so that the bilinear transform puts it exactly at fc; fc = fs / 4 gives 1.
    // fc must stay below fs / 2.
    const double wa = std::tan(kPi * fc / fs);
    const int sections = order / 2;
    for (int j = 1; j <= sections; j++) {
        // Odd orders use even k, leaving the real pole to the first-order section: order 4 takes k
        // = 1 and 3, order 3 takes k = 2, an angle of 60 degrees.
        const int k = (order % 2) + 2 * j - 1;
        const double theta = k * kPi / (2.0 * order);
        double zeta = std::cos(theta);
        double r = 1.0;
        if (bc) {
            const double re = std::sinh(u) * std::cos(theta);
            const double im = std::cosh(u) * std::sin(theta);
            r = std::sqrt(im * im + re * re);
            zeta = re / r;
        }
        // A high-pass replaces s by 1 / s, so the pole radius divides instead of multiplying.
        const double w = kind == 0 ? wa * r : wa / r;
        const double t = 2.0 * w * zeta;
        const double w2 = w * w;
        const double d = 1.0 + t + w2;
        // Feedback coefficients are stored negated, to be added to the output sum. A Butterworth
        // low-pass of order 2 at fs / 4 gives 0 and about -0.172.
        a[2 * j - 2] = 2.0 * (1.0 - w2) / d;
        a[2 * j - 1] = -(1.0 - t + w2) / d;
        double *bs = b + 3 * j - 3;
        if (kind == 0) {
            bs[0] = w2 / d;
            bs[1] = 2.0 * w2 / d;
            bs[2] = w2 / d;
        } else {
            bs[0] = 1.0 / d;
            bs[1] = -2.0 / d;
            bs[2] = 1.0 / d;
        }
    }
    // The loss is shared equally among the sections: order 4 with 1 dB ripple needs 0.891 in all,
    // about 0.944 each.
    if (bc && (order % 2) == 0 && sections > 0) {
        // An even-order Chebyshev starts at the bottom of its ripple.
        const double g = std::pow(std::pow(10.0, -rp / 20.0), 1.0 / sections);
        for (int i = 0; i < 3 * sections; i++)
            b[i] *= g;
    }
    // The real pole's section follows the pairs but fills just one feedback and two feed-forward
    // places: for order 3 a[2], b[3] and b[4].
    if (order % 2) {
        const double r = bc ? std::sinh(u) : 1.0;
        const double w = kind == 0 ? wa * r : wa / r;
        a[2 * sections] = (1.0 - w) / (1.0 + w);
        if (kind == 0) {
            b[3 * sections] = w / (1.0 + w);
            b[3 * sections + 1] = w / (1.0 + w);
        } else {
            b[3 * sections] = 1.0 / (1.0 + w);
            b[3 * sections + 1] = -1.0 / (1.0 + w);
        }
    }
}
