// The carrier capture.
#include "core/capture.h"

#include <algorithm>
#include <cmath>

#include "core/bpsk_carriers.h"
#include "core/capture_blind.h"
#include "core/capture_bpsk.h"
#include "core/capture_click.h"
#include "core/capture_qpsk.h"
#include "core/capture_reach.h"
#include "core/capture_rules.h"
#include "core/modes.h"
#include "core/rx_set.h"
#include "core/spectrum_bins.h"

namespace
{

// BPSK and QPSK: the over the carrier holds. Held once the loop has been
// locked on it for a few blocks (`locked`; QPSK: or its decoder reads it
// well), at the carrier, which it then follows as far as a slide
// (the loop tracks its own signal's drift; a carrier the capture moved
// further is not that over). On the air while the loop holds it or its own
// power shows on both sides of where it was held as it did while held; it
// ends when neither has been so for a bounded time.
void HoldOver(CRxSet &rx, bool locked, double held, bool clear)
{
    const bool near =
        rx.m_HeldFreq == 0.0 || std::fabs(rx.m_pDem->m_Carrier - rx.m_HeldFreq) <= stg::kBpsk.slideHz;
    if (locked && near) {
        rx.m_HeldLevel =
            rx.m_HeldFreq == 0.0 ? held : rx.m_HeldLevel + (held - rx.m_HeldLevel) / stg::kBpsk.heldAverage;
        // BPSK: where the loop reads it, which a loop not yet narrowed
        // holds a few hertz off the carrier.
        rx.m_HeldFreq = IsBPSK(rx.m_Mode) ? rx.m_pDem->m_MeasFreq : rx.m_pDem->m_Carrier;
        rx.m_HeldBlocks = stg::kBpsk.overEndBlocks;
    } else if (rx.m_HeldBlocks > 0 && clear && held >= stg::kBpsk.heldShare * rx.m_HeldLevel) {
        rx.m_HeldBlocks = stg::kBpsk.overEndBlocks;
    } else if (rx.m_HeldBlocks > 0 && --rx.m_HeldBlocks == 0) {
        rx.m_HeldFreq = 0.0;
    }
}

} // namespace

namespace stg
{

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
    if (bpsk) {
        BpskCarriersFeed(rx, p);
        e = BpskCaptureFreq(rx, sp, p, f);
        rx.m_pDem->m_BpskCrowd = e.others ? kReach.neighbourBlocks : std::max(rx.m_pDem->m_BpskCrowd - 1, 0);
        if (BpskTakeNearest(rx))
            return false;
    }
    double c = bpsk ? e.hz : (qpsk ? QpskCaptureFreq(sp, p, rx, f) : CaptureFreq(sp, p, rx, f));
    // Of data or an idle named among others, the carrier nearest the click
    // as the squared band shows them: the window may read two stations as
    // one hump, or pair one's idle line with the other's, between them (an
    // equal station 30 Hz beyond one clicked 10-20 Hz off took the carrier
    // there, and the over was lost). Named among carriers it stands apart
    // from, it is the one the click names, whatever else the window shows.
    if (bpsk && c != 0.0 && (!e.idle || e.nearest) && BpskCarrierNearest(rx, c))
        e.alone = true;
    // A PSK signal further than the capture's reach from where the channel
    // was set is another station: nothing moves the carrier towards it (a
    // QPSK station 40 Hz away, read a quarter of the symbol rate off, took
    // the carrier in turns and moves).
    const bool within = WithinReach(rx, c);
    if (bpsk) {
        HoldOver(rx, rx.m_LockedBlocks >= kBpsk.lockedOpen, e.held, e.heldClear);
    } else if (qpsk) {
        double held = 0.0;
        bool clear = false;
        HeldSide(rx, p, rx.m_HeldFreq != 0.0 ? rx.m_HeldFreq : rx.m_pDem->m_Carrier, held, clear);
        HoldOver(rx, rx.m_LockedBlocks >= kBpsk.lockedOpen || rx.m_pDem->m_DecPSK.ReadsWell(), held, clear);
    }
    if (qpsk)
        QpskNoteOther(rx, c);
    // A QPSK carrier the capture moved off the click onto a signal its
    // decoder then reads badly, blocks in a row and not once well, holds
    // another mode's signal: a BPSK station's idle is QPSK's, but its data
    // is no QPSK code. The mode's detector does not confirm it: a signal
    // nearer the click beside it is sought as beside a tentative BPSK
    // carrier, and the station left for it is not taken again for that
    // click (a BPSK31 station 28-33 Hz from a QPSK31 one, on the air before
    // its over and nearest a click 5-10 Hz toward it, was taken and held
    // while the clicked over went by: the window read the two as one).
    // (From 62.5 Bd the signal's own width reaches its neighbours: the
    // search by the mirror image does not part them.)
    const bool offClick = qpsk && rx.m_Speed < kQpsk.earlyTrackBaud &&
                          std::fabs(rx.m_pDem->m_Carrier - rx.m_SetFreq) > kBpsk.slideHz;
    if (offClick) {
        const CDecPSK &dec = rx.m_pDem->m_DecPSK;
        if (dec.ReadsWell())
            rx.m_ReadBadlyBlocks = -1;
        else if (rx.m_ReadBadlyBlocks >= 0)
            rx.m_ReadBadlyBlocks = dec.ReadsBadly() ? rx.m_ReadBadlyBlocks + 1 : 0;
    } else {
        rx.m_ReadBadlyBlocks = 0;
    }
    // (Counted off the click only: on it, the count is 0.)
    const bool otherMode = ReadsAnotherMode(rx);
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
    const bool fast = qpsk && rx.m_Speed >= kQpsk.earlyTrackBaud;
    const bool towardsOther = fast && rx.m_NeighbourSide * (c - rx.m_pDem->m_Carrier) > 0.0;
    const bool named = fast && rx.m_NearestBlocks > 0;
    // A turn the decoder at the click asks for where the capture has no
    // estimate to say which way, and the way back from a wrong one.
    if (qpsk && (QpskBlindBack(rx) || QpskBlindTurn(rx, c)))
        return false;
    if (qpsk && QpskHalfTurn(rx, c))
        return false;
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
    // While the window still shows it beside a signal, it is remembered on:
    // the over the loop held goes on beside it (a station 10 dB stronger
    // 28 Hz away, come on in the middle of the over, loosened the loop's
    // lock, and ten seconds later the carrier went to it and printed its
    // text while the clicked station still sent).
    if (bpsk && c != 0.0 && e.others && (rx.m_LockedBlocks >= kBpsk.lockedOpen || rx.m_NeighbourBlocks > 0))
        rx.m_NeighbourBlocks = kReach.neighbourBlocks;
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
    const bool oneBlock = e.confirmed && off <= kBpsk.slideHz;
    const bool twoBlocks =
        e.strong || oneBlock || (e.idle && rx.m_CaptureIdle >= 2 && (off <= kBpsk.slideHz || e.nearest));
    // A signal near enough for the carrier to slide onto it is read while
    // it does: keeping the squelch shut would lose a short preamble's first word.
    const bool pending = e.idle && off > kBpsk.slideHz && off <= kReach.pullHz + kReach.agreeHz;
    // QPSK's signal nearest the click among neighbours, two blocks in a
    // row: placed within what its decoder pulls in by itself, it needs no
    // closer agreement.
    const bool nearest = qpsk && rx.m_NearestRun >= 2;
    const double agree = otherMode ? kBpsk.besideAgreeHz : nearest ? rx.m_Speed / 16.0 : kReach.agreeHz;
    if (!oneBlock && (c == 0.0 || previous == 0.0 || std::fabs(c - previous) > agree)) {
        if (qpsk)
            rx.m_pDem->m_DecPSK.m_CaptureRun = 0;
        return pending;
    }
    if (bpsk && !twoBlocks &&
        (prior == 0.0 || std::fabs(c - prior) > kReach.agreeHz ||
         std::fabs(previous - prior) > kReach.agreeHz))
        return pending;
    // BPSK's latest estimate has read the most of the signal.
    double est = bpsk ? c : (c + previous) / 2.0;
    // A signal further off shows only its near side in the window: the
    // search by agreeing blocks brings it in.
    double minStep =
        bpsk ? (rx.m_CaptureIdle >= 2 || oneBlock ? kBpsk.idleMinStep : kBpsk.dataMinStep) : kReach.minStepHz;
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
    // (Off another mode's signal, the one beside it may lie further from
    // the carrier: within the reach of the click is what counts.)
    if ((!open && !oneBlock) || minStep <= 0.0 || d < minStep ||
        (d > kReach.pullHz + kReach.agreeHz && !otherMode))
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
    // Nor, while the over the loop held is on the air, onto another
    // signal: one whose middle lies beyond that over's own idle line (half
    // the symbol rate from where it was held), unless it is nearer the
    // click: a station 8-12 dB stronger 25-32 Hz away, coming on in the
    // middle of the over, took the loop's lock and then the carrier, and
    // its text was printed while the clicked station still sent; moved
    // half way, onto the two signals read as one, the loop then pulled in
    // the stronger.
    // At 31.25 Bd a station coming on inside the over's width (25 Hz
    // away) and the over, read as one signal between them, lie a little
    // nearer a click towards the other than the over: nearer by more.
    // A BPSK31 over held where it is confirmed (not tentatively, off the
    // click before the clicked station showed) is the clicked one, nearer
    // or not: a station 10 dB stronger coming on 25 Hz from an over pulled
    // in from a click 15-20 Hz off, on the click's side, lay 5 Hz nearer
    // the click, took the carrier and its text was printed.
    const double nearer =
        qpsk && rx.m_Speed < kQpsk.earlyTrackBaud ? kQpsk.heldNearer * rx.m_Speed : kReach.agreeHz;
    // A BPSK over's carrier stays within its held reach: a station coming
    // on 25-30 Hz beyond it read with it as one signal its way, and slides
    // within half the symbol rate walked the carrier toward it.
    const double another = bpsk ? HeldReach(rx) : rx.m_Speed / 2.0;
    const bool confirmed = bpsk && rx.m_TentativeBlocks == 0;
    if ((bpsk || qpsk) && rx.m_HeldBlocks > 0 && std::fabs(est - rx.m_HeldFreq) > another &&
        (confirmed || std::fabs(est - rx.m_SetFreq) > std::fabs(rx.m_HeldFreq - rx.m_SetFreq) - nearer))
        return false;
    if (bpsk && d > kBpsk.slideHz && (rx.m_pDem->BpskLocked() || !e.alone || rx.m_NeighbourBlocks > 0))
        return false;
    // Nor onto a station it has already left for a signal nearer the click,
    // after the clicked station's over too (it is another station).
    if ((bpsk || qpsk) && rx.m_OtherStation != 0.0 && std::fabs(est - rx.m_OtherStation) <= rx.m_Speed / 2.0)
        return false;
    // Nor a QPSK carrier towards a station seen beyond its reach (unless
    // towards the signal nearest the click, which lies between).
    if (qpsk && !nearest && rx.m_NeighbourSide * (est - rx.m_pDem->m_Carrier) > 0.0)
        return false;
    // Nor, at 31.25 Bd, further from the click than a station its idle
    // named (the idle search in the fine spectrum) while the carrier is
    // still on it and it is remembered: the window read that station and
    // an equal one 30 Hz beyond it as one signal between them, and the
    // carrier left the station for it.
    if (qpsk && OnNamedStation(rx, rx.m_pDem->m_Carrier) &&
        std::fabs(est - rx.m_SetFreq) > std::fabs(rx.m_pDem->m_Carrier - rx.m_SetFreq))
        return false;
    // Nor, while a station seen moving is within reach, further than a
    // slide, nor towards where it is now.
    if (bpsk && rx.m_DriftFreq != 0.0 &&
        (d > kBpsk.slideHz || std::fabs(est - rx.m_DriftFreq) <= kBpsk.driftKeep))
        return false;
    // A move the carrier loop could pull in by itself is made without a
    // jump of the loop's frequency: a jump breaks the word under way, and
    // with a short preamble that is the first word.
    // Nor further than a slide from a signal that reads at the click.
    // An idle named nearest the click goes onto its own line, if it
    // stands there as a station does.
    if (bpsk && !ClickAllows(rx, est)) {
        const double line = e.idle && e.strong && e.nearest ? IdleLineBesideRising(rx, est) : 0.0;
        if (line == 0.0)
            return false;
        est = line;
    }
    if (qpsk && !QpskKeepAllows(rx, est))
        return false;
    // Nor, at 31.25 Bd, a carrier still at the click further than a slide
    // to a place the fine band does not show as a signal's middle: the
    // block spectrum reads a station and a neighbour 30 Hz from it as one
    // hump between them (the clicked over sent no idle to name it, and its
    // decoder, beside the other's data, did not read it well for seconds).
    if (qpsk && rx.m_Speed < kQpsk.earlyTrackBaud && CarrierAtClick(rx) &&
        std::fabs(est - rx.m_SetFreq) > kBpsk.slideHz && !QpskHumpAbout(rx, est))
        return false;
    const double from = rx.m_pDem->m_Carrier;
    if (bpsk) {
        MoveBpskCarrier(rx, est);
    } else {
        rx.m_pDem->SetCarrierFreq(est);
        CarrierMoved(rx, est);
        CarrierPlaced(rx, from, est);
    }
    if (otherMode) {
        rx.m_OtherStation = from;
        rx.m_ReadBadlyBlocks = 0;
    }
    return false;
}

} // namespace stg
