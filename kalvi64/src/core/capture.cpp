// The carrier capture.
#include "core/capture.h"

#include <algorithm>
#include <cmath>

#include "core/capture_bpsk.h"
#include "core/capture_qpsk.h"
#include "core/modes.h"
#include "core/rx_set.h"
#include "core/spectrum_bins.h"

namespace
{

constexpr double kCaptureMinStep = 5.0; // Hz the loop may not pull by itself
constexpr int kCaptureLevel = 1000;     // peak over average, level units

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
    const int lo = std::max(Bin(kLowestHz, p), Bin(f - kCaptureHz - half - beyond, p));
    const int hi = std::min(p.bins - 1, Bin(f + kCaptureHz + half + beyond, p) + 1);
    if (hi - lo < 4)
        return 0.0;
    int max = 0;
    long long sum = 0;
    for (int k = lo; k <= hi; k++) {
        max = std::max(max, sp[k]);
        sum += sp[k];
    }
    const int avg = static_cast<int>(sum / (hi - lo + 1));
    if (SpectrumLevel(max, p.logScale) - SpectrumLevel(avg, p.logScale) < kCaptureLevel)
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
    return std::fabs(hz - rx.m_SetFreq) <= kCaptureHz + kCaptureAgree;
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

// Brings the carrier onto a signal found near it when blocks in a row agree
// on where it is: two for QPSK, GMSK and FSK, three for BPSK, whose
// estimate reads the blocks before too (the first blocks of a signal, mixed
// with the noise before it, disagree), two when its idle stands well out of
// the noise or both blocks showed the idle's two lines a few hertz off, one
// when the idle a few hertz off shows in this block as in the average.
// True when BPSK's idle shows off the carrier and the carrier has not been
// moved onto it yet.
bool CaptureCarrier(CRxSet &rx, const int *sp, const StgFFTParams &p, int f, int open)
{
    const bool bpsk = IsBPSK(rx.m_Mode);
    const bool qpsk = IsQPSK(rx.m_Mode);
    BpskEstimate e;
    if (bpsk)
        e = BpskCaptureFreq(rx, sp, p, f);
    const double c = bpsk ? e.hz : (qpsk ? QpskCaptureFreq(sp, p, rx, f) : CaptureFreq(sp, p, rx, f));
    // A PSK signal further than the capture's reach from where the channel
    // was set is another station: nothing moves the carrier towards it (a
    // QPSK station 40 Hz away, read a quarter of the symbol rate off, took
    // the carrier in turns and moves).
    const bool within = WithinReach(rx, c);
    if (qpsk)
        QpskNoteOther(rx, c);
    // The decoder's reading of a quarter or an eighth off is not asked for
    // the side of a signal among neighbours: in a crowd it reads them. Nor,
    // from 62.5 Bd, towards a station seen beyond the capture's reach:
    // after a station's over, among neighbours and noise, a quarter turn
    // took the carrier off it towards one. Nor a quarter turn, from 62.5
    // Bd, while the capture remembers the station it named among
    // neighbours (its idle's lines or the signal nearest the click placed
    // it within an eighth): after a QPSK63 over between BPSK31 stations 60
    // Hz below and 50 Hz above, with only the one above remembered, a turn
    // took the carrier 16 Hz off the station towards the one below.
    const bool fast = qpsk && rx.m_Speed >= kQpskEarlyTrackBaud;
    const bool towardsOther = fast && rx.m_NeighbourSide * (c - rx.m_pDem->m_Carrier) > 0.0;
    const bool named = fast && rx.m_NearestBlocks > 0;
    if (qpsk && open && c != 0.0 && within && rx.m_NearestRun == 0 && !towardsOther &&
        ((!named && QpskTurn(rx, c)) || QpskEighth(rx, c)))
        return false;
    const double previous = rx.m_CaptureFreq;
    const double prior = rx.m_CapturePrior;
    rx.m_CapturePrior = bpsk ? previous : 0.0;
    rx.m_CaptureFreq = c;
    rx.m_CaptureIdle = e.idle ? rx.m_CaptureIdle + 1 : 0;
    if (bpsk)
        TrackDrift(rx, c, e.others, p);
    // A signal beside the station the loop reads (locked for blocks, not in
    // one) is remembered as its neighbour.
    if (bpsk && c != 0.0 && e.others && rx.m_LockedBlocks >= kBpskLockedOpen)
        rx.m_NeighbourBlocks = kNeighbourBlocks;
    else if (bpsk && rx.m_NeighbourBlocks > 0)
        rx.m_NeighbourBlocks--;
    // A strong idle needs only the block before to agree, and so does an idle
    // both blocks showed near enough to slide onto: its two lines place it
    // well enough, and a short preamble is over before a third block reads it.
    // So does the idle nearest the click among neighbours, however far: the
    // search names it only with the others well clear of the click, and in
    // their beats its lines miss a block in three now and then (waiting for
    // three in a row, the station's first words went by first).
    // An idle near enough that this block confirms needs no other.
    const double off = std::fabs(c - rx.m_pDem->m_Carrier);
    const bool oneBlock = e.confirmed && off <= kBpskSlideHz;
    const bool twoBlocks =
        e.strong || oneBlock || (e.idle && rx.m_CaptureIdle >= 2 && (off <= kBpskSlideHz || e.nearest));
    // A signal near enough for the carrier to slide onto it is read while
    // it does: keeping the squelch shut would lose a short preamble's first word.
    const bool pending = e.idle && off > kBpskSlideHz && off <= kCaptureHz + kCaptureAgree;
    // QPSK's signal nearest the click among neighbours, two blocks in a
    // row: placed within what its decoder pulls in by itself, it needs no
    // closer agreement.
    const bool nearest = qpsk && rx.m_NearestRun >= 2;
    const double agree = nearest ? rx.m_Speed / 16.0 : kCaptureAgree;
    if (!oneBlock && (c == 0.0 || previous == 0.0 || std::fabs(c - previous) > agree)) {
        if (qpsk)
            rx.m_pDem->m_DecPSK.m_CaptureRun = 0;
        return pending;
    }
    if (bpsk && !twoBlocks &&
        (prior == 0.0 || std::fabs(c - prior) > kCaptureAgree || std::fabs(previous - prior) > kCaptureAgree))
        return pending;
    // BPSK's latest estimate has read the most of the signal.
    const double est = bpsk ? c : (c + previous) / 2.0;
    // A signal further off shows only its near side in the window: the
    // search by agreeing blocks brings it in.
    double minStep =
        bpsk ? (rx.m_CaptureIdle >= 2 || oneBlock ? kBpskIdleMinStep : kBpskDataMinStep) : kCaptureMinStep;
    // That one moves the carrier from beyond an eighth of the symbol rate
    // (the decoder's own pull), unless the decoder reads well where it is.
    if (qpsk && nearest)
        minStep = rx.m_pDem->m_DecPSK.ReadsWell() ? 0.0 : rx.m_Speed / 8.0;
    else if (qpsk)
        minStep = QpskCaptureStep(rx, est);
    const double d = std::fabs(est - rx.m_pDem->m_Carrier);
    // A confirmed idle near enough to slide onto is slid onto while the
    // squelch is still closed: a weak signal opens it late in a short
    // preamble, and the loop would still be pulling in at the first word.
    if ((!open && !oneBlock) || minStep <= 0.0 || d < minStep || d > kCaptureHz + kCaptureAgree)
        return pending;
    // BPSK follows the clicked signal only. A signal the loop is locked on at the
    // carrier is that one: a station beside it (its nearer line, or both
    // signals' spectra read as one) moves the carrier only as near as the
    // loop would pull by itself. Nor does the capture go further from where
    // the channel was set than its range: a station 30 Hz from a weaker
    // wanted one took the carrier, and its text was printed.
    // Nor, further than a slide, onto a signal with another beside it in the
    // window: of two, the capture cannot tell the clicked one (a weak wanted
    // station took the stronger one's idle 30 Hz away for its own); nor
    // while it still remembers another beside it.
    if ((bpsk || qpsk) && !WithinReach(rx, est))
        return false;
    if (bpsk && d > kBpskSlideHz && (rx.m_pDem->BpskLocked() || !e.alone || rx.m_NeighbourBlocks > 0))
        return false;
    // Nor a QPSK carrier towards a station seen beyond its reach (unless
    // towards the signal nearest the click, which lies between).
    if (qpsk && !nearest && rx.m_NeighbourSide * (est - rx.m_pDem->m_Carrier) > 0.0)
        return false;
    // Nor, while a station seen moving is within reach, further than a
    // slide, nor towards where it is now.
    if (bpsk && rx.m_DriftFreq != 0.0 &&
        (d > kBpskSlideHz || std::fabs(est - rx.m_DriftFreq) <= kBpskDriftKeep))
        return false;
    // A move the carrier loop could pull in by itself is made without a
    // jump of the loop's frequency: a jump breaks the word under way, and
    // with a short preamble that is the first word.
    if (bpsk && d <= kBpskSlideHz) {
        rx.m_pDem->SlideBpskCarrier(est);
    } else {
        rx.m_pDem->SetCarrierFreq(est);
        if (bpsk)
            rx.m_pDem->m_Dec.SkipFraming(kBpskSettleBits + CBpskSequence::kDepth);
    }
    CarrierMoved(rx, est);
    return false;
}

} // namespace stg
