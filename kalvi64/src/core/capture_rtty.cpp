// RTTY's side of the carrier capture.
#include "core/capture_rtty.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/capture_reach.h"
#include "core/capture_rules.h"
#include "core/rx_set.h"
#include "core/spectrum_bins.h"

namespace stg
{

double RttyPairFreq(CRxSet &rx, const int *sp, const StgFFTParams &p, bool &held)
{
    held = false;
    std::vector<double> &avg = rx.m_RttyPower;
    const size_t n = static_cast<size_t>(p.bins);
    if (avg.size() != n) {
        avg.assign(n, 0.0);
        rx.m_RttyBlocks = 0;
    }
    const double k = 1.0 / kRtty.captureBlocks;
    for (size_t i = 0; i < n; i++) {
        const double now = SpectrumPower(sp[i], p.logScale);
        avg[i] = rx.m_RttyBlocks == 0 ? now : avg[i] + k * (now - avg[i]);
    }
    if (++rx.m_RttyBlocks < kRtty.captureBlocks)
        return 0.0;
    const double binHz = p.fftRate / p.fftSize;
    const double half = rx.m_pDem->m_Shift / 2.0;
    const double width = kRtty.toneHalfWidthHz / binHz; // bins either side of a tone
    // The noise: the median bin round the pair. The channel's noise level
    // is the mean of the bins beside the signal, which a station there
    // raises; half the bins or more hold noise only.
    std::vector<double> around;
    const int lo = std::max(Bin(kLowestHz, p), Bin(rx.m_SetFreq - half - kRtty.noiseBesideHz, p));
    const int hi = std::min(p.bins - 1, Bin(rx.m_SetFreq + half + kRtty.noiseBesideHz, p));
    for (int i = lo; i <= hi; i++)
        around.push_back(avg[static_cast<size_t>(i)]);
    if (around.size() < 8)
        return 0.0;
    std::nth_element(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2),
                     around.end());
    const double noise = around[around.size() / 2];
    const double least = kRtty.toneOverNoise * noise * (2.0 * width + 1.0);
    // The power standing out of the noise round a tone at hz.
    const auto tone = [&](double hz) {
        const double at = hz / binHz;
        double e = 0.0;
        for (int i = static_cast<int>(at - width) - 1; i <= static_cast<int>(at + width) + 1; i++) {
            if (i < Bin(kLowestHz, p) || i >= p.bins)
                continue;
            const double w = std::clamp(width + 0.5 - std::fabs(i - at), 0.0, 1.0);
            e += w * std::max(0.0, avg[static_cast<size_t>(i)] - noise);
        }
        return e;
    };
    // Whether the power about hz centres on hz: a tone there, not the
    // skirt of one beside it (another station's, or the pair's own tone
    // seen from a middle that is not the pair's).
    const auto centred = [&](double hz) {
        const double at = hz / binHz;
        const int from = std::max(Bin(kLowestHz, p), static_cast<int>(at - width) - 2);
        const int to = std::min(p.bins - 1, static_cast<int>(at + width) + 3);
        double weight = 0.0, moment = 0.0;
        for (int i = from; i <= to; i++) {
            const double w = std::max(0.0, avg[static_cast<size_t>(i)] - noise);
            weight += w;
            moment += w * i;
        }
        return weight > 0.0 && std::fabs(moment / weight - at) <= kRtty.tonePeakBins;
    };
    // The pair's score at each middle within the pull: its weaker tone.
    const double reach = kRtty.toneAfcReach + kReach.agreeHz;
    const double step = kRtty.captureStepHz;
    const int steps = static_cast<int>(2.0 * reach / step);
    std::vector<double> score(static_cast<size_t>(steps + 1));
    for (int s = 0; s <= steps; s++) {
        const double c = rx.m_SetFreq - reach + s * step;
        const double lower = tone(c - half), upper = tone(c + half);
        // Text keys both tones alike: a pair whose one tone stands far over
        // the other is one tone and a skirt, or another station's tone.
        const bool alike = std::min(lower, upper) >= kRtty.toneBalance * std::max(lower, upper);
        score[static_cast<size_t>(s)] = alike ? std::min(lower, upper) : 0.0;
    }
    double best = 0.0, bestAway = 0.0;
    for (int s = 0; s <= steps; s++) {
        const double v = score[static_cast<size_t>(s)];
        const bool top = (s == 0 || v >= score[static_cast<size_t>(s - 1)]) &&
                         (s == steps || v > score[static_cast<size_t>(s + 1)]);
        // A top at the edge of the pull may be the flank of a pair beyond it.
        const double c = rx.m_SetFreq - reach + s * step;
        if (!top || v < least || s == 0 || s == steps || !centred(c - half) || !centred(c + half))
            continue;
        held = held || std::fabs(c - rx.m_pDem->m_Carrier) < kRtty.captureMinStep;
        const double away = std::fabs(c - rx.m_SetFreq);
        if (best == 0.0 || away < bestAway) {
            best = c;
            bestAway = away;
        }
    }
    return best;
}

void CaptureRtty(CRxSet &rx, const int *sp, const StgFFTParams &p)
{
    bool held = false;
    const double c = RttyPairFreq(rx, sp, p, held);
    const double previous = rx.m_RttyCapture, prior = rx.m_RttyPrior;
    rx.m_RttyPrior = previous;
    rx.m_RttyCapture = c;
    CDEMFSK &dem = *rx.m_pDem;
    // A carrier on a pair holds it: a station beside it lends one of its
    // tones to a pair that is none (an RTTY station 200 Hz away puts its
    // upper tone 30 Hz under the clicked one's lower tone).
    // Three blocks in a row agree on it: as a pair's first tone comes on
    // beside a station's, two blocks can agree on a place between them.
    const auto agree = [](double a, double b) {
        return a != 0.0 && b != 0.0 && std::fabs(a - b) <= kRtty.captureAgreeHz;
    };
    if (held || !agree(c, previous) || !agree(c, prior) || !agree(previous, prior))
        return;
    const double est = (c + previous + prior) / 3.0;
    if (std::fabs(est - dem.m_Carrier) < kRtty.captureMinStep ||
        std::fabs(est - rx.m_SetFreq) > kRtty.toneAfcReach + kReach.agreeHz)
        return;
    dem.SetCarrierFreq(est);
    CarrierMoved(rx, est);
    rx.m_RttyCapture = rx.m_RttyPrior = 0.0;
}

} // namespace stg
