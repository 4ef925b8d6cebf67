// QPSK31's move onto a station that a reader fixed near the click reads.
#include "core/capture_probe.h"

#include <cmath>
#include <cstdlib>

#include "core/capture_qpsk.h"
#include "core/capture_reach.h"
#include "core/capture_rules.h"
#include "core/rx_set.h"

namespace stg
{

// Clicked 4-20 Hz off a QPSK31 station among neighbours, the block
// spectrum placed it nowhere (the station and a stronger neighbour 30-45 Hz
// away read as one hump, or as a crowd with no estimate), its idle's lines
// were not told from a neighbour's, and the carrier stayed at the click,
// or its decoder's tracking took it a quarter of the symbol rate off the
// station, for the whole over: nothing of it was printed, or garbage, where
// the receiver with its frequency control off clicked on the station read
// it whole. A reader with its carrier fixed within a couple of hertz of the
// station reads it as well as one on it, whatever the spectrum shows; the
// carrier goes to the nearest such reader that has read text for a while.
// Not while the click reads code: a station clicked on reads there, and
// the readers beside it read it too (a reader half the symbol rate from
// it, each bit inverted, as well as one on it until its bits show no text).
bool QpskProbePull(CRxSet &rx)
{
    CDEMFSK &dem = *rx.m_pDem;
    CQpskProbes &probes = dem.m_QpskProbes;
    const double step = kQpsk.probeStep * rx.m_Speed;
    if (probes.Click() != rx.m_SetFreq)
        probes.Start(rx.m_SetFreq, step, kQpsk.probeCount, dem.m_SampleFreq, rx.m_Speed, dem.m_BpfTaps,
                     dem.m_DecPSK.m_Mirror);
    if (probes.Size() == 0)
        return false;
    probes.BlockRead(kQpsk.probeCost);
    const CDecPSK &dec = dem.m_DecPSK;
    const CDecPSK &ref = dem.m_QpskAtClick.Decoder();
    // Once the channel has read text for a while, at the carrier or at
    // the click, the station is found and the readers are done: nothing
    // they read later (a neighbour coming on mid-over garbles the station)
    // takes the carrier off it, and they cost many times the channel's own
    // decoder.
    const auto readsText = [](const CDecPSK &d) {
        return d.ReadsWell() && !d.ReadsNoText() && !d.ReadsHalfOff();
    };
    probes.m_Settled = readsText(dec) || readsText(ref) ? probes.m_Settled + 1 : 0;
    if (probes.m_Settled >= kQpsk.probeSettled) {
        probes.Finish();
        return false;
    }
    // Not before the carrier's own decoder has read long enough where it
    // is to tell (a carrier just moved onto the station reads it a couple
    // of seconds later), nor while the click reads code better than noise
    // does: clicked on a QPSK31 station beside a BPSK31 station 25 Hz
    // away, the click read it less than well and the reader half the
    // symbol rate below, its band-pass centred away from the neighbour,
    // read it (inverted) well; the carrier went there and lost the over.
    if (dem.m_QpskKeep != 0.0 || dec.m_QualitySymbols < CDecPSK::kQualitySymbols || !ref.ReadsBadly())
        return false;
    const int count = kQpsk.probeCount;
    const int half = static_cast<int>(std::lround(0.5 / kQpsk.probeStep));
    // The reader k steps from the click (0: the click's own): -1 beyond the
    // readers, else 1 when it reads code better than noise does (a station
    // among neighbours may read less than well where its image, its
    // band-pass centred away from them, reads well).
    const auto index = [&](int k) { return static_cast<size_t>(k < 0 ? k + count : k + count - 1); };
    const bool carrierAtClick = std::fabs(dem.m_Carrier - rx.m_SetFreq) <= rx.m_Speed / 8.0;
    const auto reads = [&](int k) {
        if (k < -count || k > count)
            return -1;
        if (k == 0)
            return !ref.ReadsBadly() || (carrierAtClick && !dec.ReadsBadly()) ? 1 : 0;
        return probes.Decoder(index(k)).ReadsBadly() ? 0 : 1;
    };
    // A station reads as code half the symbol rate either side of it too,
    // each bit inverted, until its bits show no text: a reader with such a
    // reading on one side and none on the other, where a reader stands,
    // is that image.
    const auto image = [&](int k) {
        const int up = reads(k + half), down = reads(k - half);
        return (up == 1 && down == 0) || (down == 1 && up == 0);
    };
    int best = 0;
    for (int k = -count; k <= count; k++) {
        if (k == 0 || probes.Run(index(k)) < kQpsk.probeBlocks || image(k))
            continue;
        const double cost = probes.Decoder(index(k)).ReadCost();
        if (best == 0 || std::abs(k) < std::abs(best) ||
            (std::abs(k) == std::abs(best) && cost < probes.Decoder(index(best)).ReadCost()))
            best = k;
    }
    if (best == 0)
        return false;
    const double f = probes.Freq(index(best));
    const double carrier = dem.m_Carrier;
    const double click = rx.m_SetFreq;
    const double pull = rx.m_Speed / 8.0;
    const double from = std::fabs(carrier - click);
    const double to = std::fabs(f - click);
    // Within the decoder's own pull it reads that station already.
    if (std::fabs(carrier - f) <= pull)
        return false;
    // A carrier the capture took off the click is not taken further from
    // it: a neighbour's text reads at the readers beyond.
    if (from > pull && to > from)
        return false;
    // Nor from a carrier reading code well to that station's image half the
    // symbol rate off it: a QPSK31 station clicked 20 Hz off and read, its
    // image 5 Hz from the click read as well (each bit inverted, its bits
    // not yet showing it), and the carrier went there and lost the over.
    if (dec.ReadsWell() && !dec.ReadsHalfOff() &&
        std::fabs(std::fabs(f - carrier) - rx.m_Speed / 2.0) <= pull)
        return false;
    // A carrier reading code well leaves it only for text nearer the click
    // by more than the image of its own station half the symbol rate off,
    // across the click, may lie.
    if (dec.ReadsWell() && !dec.ReadsHalfOff() && to > from - rx.m_Speed / 4.0)
        return false;
    dem.SetCarrierFreq(f);
    CarrierMoved(rx, f);
    CarrierPlaced(rx, carrier, f);
    rx.m_HeldFreq = 0.0;
    rx.m_HeldBlocks = 0;
    rx.m_NearestBlocks = kReach.neighbourBlocks;
    rx.m_IdleSearch.named = f;
    return true;
}

} // namespace stg
