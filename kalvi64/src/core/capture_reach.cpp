// The reach of a click and the capture's shared steps.
#include "core/capture_reach.h"

#include <algorithm>
#include <cmath>

#include "core/capture_rules.h"
#include "core/modes.h"
#include "core/rx_set.h"
#include "core/spectrum_bins.h"

namespace
{

} // namespace

namespace stg
{

// The centre of a BPSK signal near f: the power centroid of the band that
// stands out of the window f +- (capture width + the signal's half width),
// with sub-bin resolution (the idle's two lines weigh alike); 0 when no
// signal stands out or what does is wider than the signal.
double CaptureFreq(const int *sp, const StgFFTParams &p, const CRxSet &rx, int f, double beyond)
{
    const double half = rx.m_Speed * 0.6;
    const int lo = std::max(Bin(kLowestHz, p), Bin(f - kReach.pullHz - half - beyond, p));
    const int hi = std::min(p.bins - 1, Bin(f + kReach.pullHz + half + beyond, p) + 1);
    if (hi - lo < 4)
        return 0.0;
    int max = 0;
    long long sum = 0;
    for (int k = lo; k <= hi; k++) {
        max = std::max(max, sp[k]);
        sum += sp[k];
    }
    const int avg = static_cast<int>(sum / (hi - lo + 1));
    if (SpectrumLevel(max, p.logScale) - SpectrumLevel(avg, p.logScale) < kReach.levelOverAverage)
        return 0.0;
    const int m = (max + 2 * avg) / 3;
    int first = -1, last = -1;
    for (int k = lo; k <= hi; k++) {
        if (sp[k] >= m) {
            if (first < 0)
                first = k;
            last = k;
        }
    }
    // The idle's two lines, spread by the window, span a little more than
    // the symbol rate.
    if (last - first > static_cast<int>(2.0 * rx.m_Speed * p.fftSize / p.fftRate))
        return 0.0;
    double weight = 0.0, moment = 0.0;
    for (int k = first; k <= last; k++) {
        const double w = std::max(0, sp[k] - avg);
        weight += w;
        moment += w * k;
    }
    return weight > 0.0 ? moment / weight * p.fftRate / p.fftSize : 0.0;
}

bool WithinReach(const CRxSet &rx, double hz)
{
    return std::fabs(hz - rx.m_SetFreq) <= kReach.pullHz + kReach.agreeHz;
}

double HeldReach(const CRxSet &rx)
{
    return (IsBPSK(rx.m_Mode) ? kBpsk.heldReach : kQpsk.heldReach) * rx.m_Speed;
}

bool WithinHeld(const CRxSet &rx, double hz)
{
    return !(IsQPSK(rx.m_Mode) || IsBPSK(rx.m_Mode)) || rx.m_HeldBlocks <= 0 || rx.m_HeldFreq == 0.0 ||
           std::fabs(hz - rx.m_HeldFreq) <= HeldReach(rx);
}

bool ReadsAnotherMode(const CRxSet &rx)
{
    return rx.m_ReadBadlyBlocks >= kQpsk.otherModeBlocks;
}

// The carrier has been moved to f: the frequency control and the capture
// start again from there, and a QPSK decoder gets its symbols to pull in.
void CarrierMoved(CRxSet &rx, double f)
{
    rx.m_FAVG.Reset(f);
    rx.m_AvgAFC = static_cast<int>(f);
    rx.m_AgreeCount = 0;
    rx.m_CaptureFreq = rx.m_CapturePrior = 0.0;
    rx.m_CaptureIdle = 0;
    rx.m_IdleSearch.turned = false;
    if (IsQPSK(rx.m_Mode)) {
        rx.m_pDem->m_DecPSK.m_CaptureRun = 0;
        rx.m_pDem->m_DecPSK.m_CaptureSettle = CDecPSK::kQualitySymbols;
    }
}

void CarrierPlaced(CRxSet &rx, double from, double to)
{
    // BPSK31 and QPSK31: from 62.5 Bd a QPSK signal's own width reaches
    // its neighbours, and the image beside it does not part them.
    if (!IsBPSK(rx.m_Mode) && !(IsQPSK(rx.m_Mode) && rx.m_Speed < kQpsk.earlyTrackBaud))
        return;
    CDEMFSK &dem = *rx.m_pDem;
    if (dem.Tentative() && std::fabs(to - from) > kBpsk.slideHz)
        dem.DropTentative();
    if (std::fabs(to - rx.m_SetFreq) <= kBpsk.slideHz) {
        // At the click: confirmed by where it is.
        if (dem.Tentative())
            dem.ReleaseTentative();
        rx.m_TentativeBlocks = 0;
        rx.m_FartherHeld = false;
        // Back from another signal (further than the decoder's own pull):
        // what was read at the click meanwhile carries on.
        if (IsQPSK(rx.m_Mode) && std::fabs(to - from) > rx.m_Speed / 8.0) {
            dem.m_QpskBack = true;
            dem.ReadQpskAtClick();
        }
        return;
    }
    rx.m_TentativeBlocks = kBpsk.tentativeBlocks;
    rx.m_FartherHeld = false;
    rx.m_CameLeast.clear();
    rx.m_BesideAt = 0.0;
    rx.m_BesideMissed = 0;
    dem.HoldTentative();
}

double JumpBpskCarrier(CRxSet &rx, double to)
{
    CDEMFSK &dem = *rx.m_pDem;
    const double from = dem.m_Carrier;
    dem.SetCarrierFreq(to);
    // Read again from before the over's start where nothing of it was
    // given out yet; otherwise the jump's stray bits are let pass.
    if (!dem.ReplayBpsk(rx.m_ClockTrack))
        dem.m_Dec.SkipFraming(kBpsk.settleBits + CBpskSequence::kDepth);
    CarrierMoved(rx, to);
    CarrierPlaced(rx, from, to);
    return from;
}

void MoveBpskCarrier(CRxSet &rx, double to)
{
    CDEMFSK &dem = *rx.m_pDem;
    if (std::fabs(to - dem.m_Carrier) > kBpsk.slideHz) {
        JumpBpskCarrier(rx, to);
        return;
    }
    const double from = dem.m_Carrier;
    dem.SlideBpskCarrier(to);
    CarrierMoved(rx, to);
    CarrierPlaced(rx, from, to);
}

} // namespace stg
