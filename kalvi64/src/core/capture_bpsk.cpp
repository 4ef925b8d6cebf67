// BPSK's side of the carrier capture.
#include "core/capture_bpsk.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "core/capture.h"
#include "core/rx_set.h"
#include "core/spectrum_bins.h"

namespace
{

using stg::Bin;
using stg::SpectrumPower;

// BPSK's estimate reads the power spectrum averaged over this many blocks
// (the last one and those before it): noise spreads less, the idle's two
// lines stay where they are, so a weak signal is found in its preamble and
// noise alone does not stand out of the window.
constexpr int kBpskCaptureBlocks = 3;
// Power of the strongest averaged bin over the channel's noise level, level
// units: a signal at -12 dB in 2500 Hz still shows its idle lines this
// high, noise alone practically never.
constexpr int kBpskCaptureLevel = 900;
// The idle's weaker line: at least this share of the stronger one's power
// and this many times the noise.
constexpr double kBpskLineShare = 0.1;
constexpr double kBpskLineOverNoise = 4.0;
// An idle whose weaker line stands this many times over the noise in one
// block (17 dB) is placed well enough by that block, and one before it that
// agrees, so a short preamble is caught before the first word.
constexpr double kBpskStrongLine = 50.0;
// Share of the power standing out of the noise in the window that the
// idle's two lines (with their neighbour bins) hold.
constexpr double kBpskIdleShare = 0.7;
// A peak beside the signal found that holds this share of its strongest
// bin's power (and stands out of the noise) is another signal's. At a tenth,
// a lone signal 10 Hz off coming out of the noise showed one in a block and
// was caught a block too late for its first character.
constexpr double kBpskOtherShare = 0.2;
// One block's noise spreads more than the average's: there a bin counts from
// this many times the noise (one in 20 000 of noise alone reaches it).
constexpr double kBpskOtherOverNoiseNow = 10.0;
// Share of the power standing out of the noise that must lie within the
// signal's width around the centre of data: one signal, not two or a wide one.
constexpr double kBpskCaptureShare = 0.6;
// An idle the averaged spectrum shows and this block alone shows within
// this many hertz of it is placed well enough to slide onto at once: noise
// practically never puts two lines a symbol rate apart into the average,
// and the block's own lines agreeing says it is no leftover of blocks past.
// Our own preamble is over in three blocks and a half; a slide a block
// later leaves the loop pulling in during the first character.
constexpr double kBpskConfirmHz = 1.0;
// A BPSK signal whose estimate moves steadily block after block is a
// station sweeping across the band, not the clicked one (a clicked station
// a clock's error off stays put): blocks (six seconds) of estimates, the
// rate (Hz/s) and how far (RMS) they may stray from a straight line that
// tell it; the rate must also stand this many times its own uncertainty
// (a weak signal's estimates scatter). One drifting through the click,
// already on the air before the wanted one, had its idle taken for the
// clicked signal, and the carrier followed it across the band printing its
// text.
constexpr int kBpskDriftBlocks = 32;
constexpr double kBpskDriftRate = 0.5;
constexpr double kBpskDriftRest = 2.5; // Hz, RMS about the fit
constexpr double kBpskDriftSure = 4.0;

// Position of a spectral line whose strongest bin is i, in bins, from the
// ratio of its larger neighbour to it as the block's Hann window shapes a
// line (noise taken off first).
double LinePosition(const std::vector<double> &power, int i, double noise)
{
    const auto amp = [&](int k) { return std::sqrt(std::max(0.0, power[static_cast<size_t>(k)] - noise)); };
    const double a0 = amp(i), below = amp(i - 1), above = amp(i + 1);
    if (a0 <= 0.0)
        return i;
    const double alpha = std::min(1.0, std::max(below, above) / a0);
    const double delta = std::max(0.0, (2.0 * alpha - 1.0) / (alpha + 1.0));
    return above >= below ? i + delta : i - delta;
}

struct IdleLines {
    bool found = false;
    double centre = 0.0; // bins
    double weaker = 0.0; // power of the weaker line
};

// BPSK's idle in a window of bin powers: the strongest line and a partner a
// symbol rate ('sep' bins) away, holding nearly all the power that stands
// out of the noise (data spreads it around them); the centre midway between
// their measured positions, whatever noise does to their powers.
IdleLines FindIdle(const std::vector<double> &power, double noise, double sep)
{
    const int count = static_cast<int>(power.size());
    const int strongest = static_cast<int>(std::max_element(power.begin(), power.end()) - power.begin());
    if (strongest <= 0 || strongest >= count - 1 ||
        power[static_cast<size_t>(strongest)] < noise * std::pow(10.0, kBpskCaptureLevel / 1090.0))
        return {};
    int partner = -1;
    for (int side : {-1, 1}) {
        const int mid = strongest + side * static_cast<int>(std::lround(sep));
        for (int i = mid - 1; i <= mid + 1; i++) {
            if (i < 1 || i > count - 2)
                continue;
            const double v = power[static_cast<size_t>(i)];
            if (v < power[static_cast<size_t>(i - 1)] || v < power[static_cast<size_t>(i + 1)])
                continue;
            if (partner < 0 || v > power[static_cast<size_t>(partner)])
                partner = i;
        }
    }
    if (partner < 0)
        return {};
    const double v = power[static_cast<size_t>(partner)];
    const double x1 = LinePosition(power, strongest, noise);
    const double x2 = LinePosition(power, partner, noise);
    double lines = 0.0, total = 0.0;
    for (int i = 0; i < count; i++) {
        const double x = std::max(0.0, power[static_cast<size_t>(i)] - noise);
        total += x;
        if (std::abs(i - strongest) <= 1 || std::abs(i - partner) <= 1)
            lines += x;
    }
    if (v < kBpskLineShare * power[static_cast<size_t>(strongest)] || v < kBpskLineOverNoise * noise ||
        std::fabs(std::fabs(x2 - x1) - sep) > 0.5 || lines < kBpskIdleShare * total)
        return {};
    return {true, (x1 + x2) / 2.0, v};
}

// Whether a second signal stands out of the window of bin powers beside one
// centred at `centre` (bins): a peak beyond the signal's half width
// standing `over` times the noise and not far under the signal's own
// strongest bin. A lone signal's skirt falls away from it without a peak;
// a station beside it shows its own there (at the window's edge, its near
// side), and a weak wanted signal beside a stronger one its own.
bool AnotherSignal(const std::vector<double> &power, double centre, double noise, double over, double sep)
{
    const int count = static_cast<int>(power.size());
    const double half = sep / 2.0 + 1.0;
    double peak = 0.0;
    for (int i = 0; i < count; i++)
        if (std::fabs(i - centre) <= half)
            peak = std::max(peak, power[static_cast<size_t>(i)]);
    for (int i = 0; i < count; i++) {
        const double v = power[static_cast<size_t>(i)];
        const bool top = (i == 0 || v >= power[static_cast<size_t>(i - 1)]) &&
                         (i == count - 1 || v >= power[static_cast<size_t>(i + 1)]);
        if (top && std::fabs(i - centre) > half && v > over * noise && v > kBpskOtherShare * peak)
            return true;
    }
    return false;
}

} // namespace

namespace stg
{

// The centre of a BPSK signal near f from the power spectrum averaged over
// this block and the ones before it (kept in the channel for the next
// blocks). The idle shows two lines a symbol rate apart: the centre is
// midway between their measured positions, whatever noise does to their
// powers. Data shows a spread lobe: the power standing out of the noise is
// weighed within the signal's width around the strongest stretch, the
// weighing window following the centre it finds with sub-bin resolution.
// None when nothing stands out clearly or what does is not one signal of
// the channel's width.
BpskEstimate BpskCaptureFreq(CRxSet &rx, const int *sp, const StgFFTParams &p, int f)
{
    std::vector<int> &past = rx.m_CaptureSpectra;
    const size_t n = static_cast<size_t>(p.bins);
    if (past.size() % n != 0)
        past.clear();
    const size_t blocks = past.size() / n;
    const double half = rx.m_Speed * 0.5;
    // Room for the far line of a signal kCaptureHz off and its neighbours.
    const int lo = std::max(Bin(kLowestHz, p), Bin(f - kCaptureHz - half, p) - 3);
    const int hi = std::min(p.bins - 1, Bin(f + kCaptureHz + half, p) + 3);
    std::vector<double> power, current;
    if (hi - lo >= 8) {
        for (int k = lo; k <= hi; k++) {
            const double now = SpectrumPower(sp[k], p.logScale);
            double sum = now;
            for (size_t b = 0; b < blocks; b++)
                sum += SpectrumPower(past[b * n + static_cast<size_t>(k)], p.logScale);
            current.push_back(now);
            power.push_back(sum / static_cast<double>(blocks + 1));
        }
    }
    if (blocks + 1 >= kBpskCaptureBlocks)
        past.erase(past.begin(), past.begin() + static_cast<std::ptrdiff_t>(n));
    past.insert(past.end(), sp, sp + n);
    // The first blocks of a channel have not settled its noise level yet.
    if (power.empty() || blocks + 1 < kBpskCaptureBlocks)
        return {};
    const double noise = std::pow(10.0, rx.m_NoiseLevel / 1090.0);
    const double sep = rx.m_Speed * p.fftSize / p.fftRate;
    const auto hz = [&](double bin) { return (lo + bin) * p.fftRate / p.fftSize; };
    // A strong idle is placed by this block alone, a block or two sooner.
    const IdleLines now = FindIdle(current, noise, sep);
    if (now.found && now.weaker >= kBpskStrongLine * noise)
        return {hz(now.centre), true, true, false,
                !AnotherSignal(current, now.centre, noise, kBpskOtherOverNoiseNow, sep)};

    const int count = static_cast<int>(power.size());
    const int strongest = static_cast<int>(std::max_element(power.begin(), power.end()) - power.begin());
    if (power[static_cast<size_t>(strongest)] < noise * std::pow(10.0, kBpskCaptureLevel / 1090.0))
        return {};

    const IdleLines idle = FindIdle(power, noise, sep);
    if (idle.found)
        return {hz(idle.centre), true, idle.weaker >= kBpskStrongLine * noise,
                now.found && std::fabs(now.centre - idle.centre) * p.fftRate / p.fftSize <= kBpskConfirmHz,
                !AnotherSignal(power, idle.centre, noise, kBpskLineOverNoise, sep)};

    // Data.
    const auto excess = [&](int i) { return std::max(0.0, power[static_cast<size_t>(i)] - noise); };
    const double reach = half * p.fftSize / p.fftRate + 2.0;
    const int r = static_cast<int>(reach);
    double best = -1.0, centre = 0.0;
    for (int i = 0; i < count; i++) {
        double sum = 0.0;
        for (int j = std::max(0, i - r); j <= std::min(count - 1, i + r); j++)
            sum += excess(j);
        if (sum > best) {
            best = sum;
            centre = i;
        }
    }
    double total = 0.0;
    for (int i = 0; i < count; i++)
        total += excess(i);
    double within = 0.0;
    for (int pass = 0; pass < 4; pass++) {
        double weight = 0.0, moment = 0.0;
        for (int i = 0; i < count; i++) {
            // The window's edges weigh their bins by how much of them it covers.
            const double w = std::clamp(reach + 0.5 - std::fabs(i - centre), 0.0, 1.0) * excess(i);
            weight += w;
            moment += w * i;
        }
        if (weight <= 0.0)
            return {};
        centre = moment / weight;
        within = weight;
    }
    if (within < kBpskCaptureShare * total)
        return {};
    return {hz(centre), false, false, false, !AnotherSignal(power, centre, noise, kBpskLineOverNoise, sep)};
}

// Follows the BPSK capture's estimates block by block and tells a station
// moving steadily from their straight-line fit, where the window showed
// another signal meanwhile and the loop is locked on none. While such a station is
// within the capture's reach the carrier moves no further than a slide and
// never towards it, the AFC makes no averaged steps after it, and a carrier
// the capture took off the click (the moving station's idle was all there
// was) goes back to where the channel was set.
void TrackDrift(CRxSet &rx, double c, bool others, const StgFFTParams &p)
{
    const double block = p.blockSize / p.sampleRate;
    std::vector<double> &track = rx.m_CaptureTrack;
    if (c != 0.0 && others)
        rx.m_TwoSignalBlocks = kBpskDriftBlocks;
    else if (rx.m_TwoSignalBlocks > 0)
        rx.m_TwoSignalBlocks--;
    if (c == 0.0) {
        track.clear();
    } else {
        track.push_back(c);
        if (track.size() > static_cast<size_t>(kBpskDriftBlocks))
            track.erase(track.begin());
    }
    if (rx.m_DriftFreq != 0.0) {
        rx.m_DriftFreq += rx.m_DriftRate;
        if (std::fabs(rx.m_DriftFreq - rx.m_SetFreq) > kCaptureHz + kBpskDriftKeep + rx.m_Speed)
            rx.m_DriftFreq = rx.m_DriftRate = 0.0;
    }
    rx.m_pDem->m_BpskStill = rx.m_DriftFreq != 0.0;
    if (track.size() < static_cast<size_t>(kBpskDriftBlocks))
        return;
    const double n = static_cast<double>(track.size());
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (size_t i = 0; i < track.size(); i++) {
        const double x = static_cast<double>(i);
        sx += x;
        sy += track[i];
        sxx += x * x;
        sxy += x * track[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx); // Hz per block
    const double mean = sy / n, xm = sx / n;
    double rest = 0.0;
    for (size_t i = 0; i < track.size(); i++) {
        const double r = track[i] - mean - slope * (static_cast<double>(i) - xm);
        rest += r * r;
    }
    const double spread = std::sqrt(rest / (n - 2.0) / (sxx - sx * sx / n)); // the rate's uncertainty
    if (std::fabs(slope) < kBpskDriftRate * block || std::sqrt(rest / n) > kBpskDriftRest ||
        std::fabs(slope) < kBpskDriftSure * spread)
        return;
    // A lone signal drifting is the clicked one, and the loop locked on it
    // takes the carrier along.
    if (rx.m_TwoSignalBlocks == 0 || rx.m_pDem->BpskLocked())
        return;
    rx.m_DriftFreq = mean + slope * (n - 1.0 - xm);
    rx.m_DriftRate = slope;
    CDEMFSK &dem = *rx.m_pDem;
    if (std::fabs(dem.m_Carrier - rx.m_SetFreq) > kBpskSlideHz) {
        dem.SetCarrierFreq(rx.m_SetFreq);
        dem.m_Dec.SkipFraming(kBpskSettleBits + CBpskSequence::kDepth);
        CarrierMoved(rx, rx.m_SetFreq);
    }
    track.clear();
}

} // namespace stg
