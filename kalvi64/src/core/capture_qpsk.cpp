// QPSK's side of the carrier capture.
#include "core/capture_qpsk.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/capture_bpsk.h"
#include "core/capture_reach.h"
#include "core/idle_pair.h"
#include "core/modes.h"
#include "core/rx_set.h"
#include "core/spectrum_bins.h"

namespace
{

using stg::kQpsk;
using stg::kReach;

// A station beyond the capture's reach, at hz: its side is remembered for
// a while.
void RememberNeighbour(CRxSet &rx, double hz)
{
    rx.m_NeighbourBlocks = stg::kReach.neighbourBlocks;
    rx.m_NeighbourSide = hz > rx.m_SetFreq ? 1 : -1;
}

// A signal at hz lies half the symbol rate from the carrier (within what
// the decoder's own tracking pulls in, an eighth of the rate), a distance
// within the capture's reach: the code reads a half turn a symbol as none,
// so the decoder reads such a signal as well as one at its carrier, garbled.
bool HalfRateOff(const CRxSet &rx, double hz)
{
    const double half = rx.m_Speed / 2.0;
    return hz != 0.0 && half <= stg::kReach.pullHz + stg::kReach.agreeHz &&
           std::fabs(std::fabs(hz - rx.m_pDem->m_Carrier) - half) <= rx.m_Speed / 8.0;
}

} // namespace

namespace stg
{

void MoveByTurn(CRxSet &rx, double f)
{
    const bool turned = CarrierAtClick(rx) || rx.m_IdleSearch.turned;
    rx.m_pDem->SetCarrierFreq(f);
    CarrierMoved(rx, f);
    rx.m_IdleSearch.turned = turned;
}

// QPSK's estimate: the window a symbol rate wider must show the same signal.
// A station just beyond the capture's reach shows only its near side (or
// one line of its idle) in the window, which reads as a signal within it:
// the carrier moved off the clicked station to sit between the two, where
// the decoder read neither, until the other station's over ended.
double QpskCaptureFreq(const int *sp, const StgFFTParams &p, CRxSet &rx, int f)
{
    // Among neighbours the window holds more than one signal: the one
    // nearest the click, when the others are far enough from it.
    double beyond = 0.0;
    const double nearest = NearestCaptureFreq(rx, sp, p, f, beyond);
    const auto plain = [&](double none) {
        const double c = CaptureFreq(sp, p, rx, f);
        if (c == 0.0)
            return none;
        const double wide = CaptureFreq(sp, p, rx, f, rx.m_Speed);
        return wide != 0.0 && std::fabs(wide - c) <= rx.m_Speed / 8.0 ? c : 0.0;
    };
    CDecPSK &dec = rx.m_pDem->m_DecPSK;
    const bool atClick = CarrierAtClick(rx);
    if (atClick && dec.ReadsWell())
        rx.m_ReadAtClick++;
    if (rx.m_Speed < kQpsk.earlyTrackBaud) {
        // A station the idle search named is remembered until the decoder
        // has read it well for a while or lost it.
        if (rx.m_NearestBlocks > 0 && !dec.ReadsWell())
            rx.m_NearestBlocks--;
        // Off another mode's signal, only the signal beside it nearer the click.
        if (ReadsAnotherMode(rx))
            return nearest;
        const double c = plain(nearest);
        if (atClick && HalfRateOff(rx, c))
            rx.m_HalfRateSeen++;
        return c;
    }
    // From 62.5 Bd the signal's own width reaches as far as its neighbours
    // lie: the window read as one signal put it between them, and a QPSK63
    // station clicked 10-20 Hz off with BPSK31 stations 50-60 Hz away was
    // never pulled in. A station found further off than the capture's
    // reach is remembered as the plain estimate's are.
    if (beyond != 0.0)
        RememberNeighbour(rx, beyond);
    // The signal nearest the click among neighbours, seen lately or read
    // well since, keeps the band-centre step waiting.
    if (nearest != 0.0)
        rx.m_NearestBlocks = kReach.neighbourBlocks;
    else if (rx.m_NearestBlocks > 0 && !dec.ReadsWell())
        rx.m_NearestBlocks--;
    // The estimate is the signal nearest the click only while the carrier
    // is still there, and only until the decoder has read a signal well
    // there: the station was clicked on, and the spectrum of its first
    // data, mixed with its idle's lines in the blocks averaged, placed it
    // 15 Hz off (a BPSK31 station 45 Hz away made the window a crowd).
    if (atClick && rx.m_ReadAtClick < kQpsk.readAtClickBlocks && nearest != 0.0) {
        rx.m_NearestRun++;
        return nearest;
    }
    rx.m_NearestRun = 0;
    return plain(0.0);
}

// QPSK's side of the capture, once two blocks agreed on a signal at est:
// the smallest move (Hz) it takes now, or 0 for none.
double QpskCaptureStep(CRxSet &rx, double est)
{
    CDecPSK &dec = rx.m_pDem->m_DecPSK;
    // While the decoder reads the signal at its carrier the spectrum has
    // nothing to add: in noise two blocks can agree on a stretch of noise
    // beside the signal and throw the carrier off a signal it was reading.
    // Not a signal half the symbol rate from a carrier still at the click,
    // which the decoder reads as well as one at its carrier, unless the
    // decoder has read at the click for longer than the capture has seen
    // that signal there (by the blocks that show a click on the station):
    // a QPSK31 station clicked 14-17 Hz off among neighbours was never
    // moved onto while it read well there, until the band-centre step took
    // the carrier a quarter of the rate off it for good; beside an equal
    // QPSK31 station 40 Hz away, clicked on frequency, two blocks agreed
    // half the rate towards it after a dozen seconds of reading.
    const bool halfOff = CarrierAtClick(rx) && HalfRateOff(rx, est) && !ClickedOnStation(rx);
    if (dec.ReadsWell() && !halfOff) {
        dec.m_CaptureRun = 0;
        return 0.0;
    }
    // A move on a weak signal beyond what the decoder's own tracking pulls
    // in takes one agreeing block more: before the decoder has shown that
    // it reads it, noise has time to agree with itself that far off (at
    // -14 dB six hertz beside a signal on frequency, where the carrier
    // then lost it for the rest of the over).
    const double away = std::fabs(est - rx.m_pDem->m_Carrier);
    const bool doubt = away >= rx.m_Speed / 6.0 && rx.m_SN < kQpsk.clearSN;
    if (++dec.m_CaptureRun < (doubt ? kQpsk.longCaptureRun : 1))
        return 0.0;
    // The decoder's own tracking reaches an eighth of the symbol rate (3.9
    // Hz at 31.25 Bd); further off it settles a quarter of the rate away,
    // where its measurement holds steady (locked) but its symbols do not
    // decode. Once it is locked on the signal, the spectrum of data (wider and less
    // steady than the idle's two lines) moves it only from that far, unless
    // what it reads there is no code.
    double minStep = dec.AfcLocked() && !dec.ReadsBadly() ? rx.m_Speed / 4.0 : rx.m_Speed / 6.0;
    // Between an eighth and a sixth of the symbol rate off, the decoder's
    // measurement folds over and reads the error on the wrong side: it
    // would pull the carrier away, to a quarter of the rate off, and the
    // first words would be lost. When it reads a clear error against the
    // spectrum's side, the spectrum is right.
    const double toward = est - rx.m_pDem->m_Carrier;
    if (std::fabs(toward) >= rx.m_Speed / 10.0 && dec.m_AfcAvg * toward < 0.0 &&
        std::fabs(dec.m_AfcAvg) >= rx.m_Speed / 16.0)
        minStep = rx.m_Speed / 10.0;
    // Just after a move the signal sits within a few Hz and the decoder
    // pulls in the rest; the spectrum's centre wanders as the idle turns
    // into data, and only a far estimate moves it again.
    if (dec.m_CaptureSettle > 0)
        minStep = rx.m_Speed / 4.0;
    return minStep;
}

// A QPSK decoder that reads the signal with its carrier a quarter of the
// symbol rate away and not at it has settled where its frequency
// measurement folds over: the carrier moves that quarter towards the side
// where the spectrum shows the signal (a weak signal's spectrum places it
// within a few hertz at best, but on the right side of a quarter away).
// Not when it shows the signal further than three eighths of the rate
// away: the turn would leave the carrier more than an eighth from it,
// beyond the decoder's own pull, where its measurement folds over and
// carries the carrier on to a quarter off. Among neighbours a QPSK31
// station clicked 13 Hz above was turned that way while the fine spectrum
// was still finding its idle, and held a quarter of the rate off for the
// rest of the over (the crowded window gave the capture no estimate to
// turn it back by); the capture's own move onto the signal brings it in.
bool QpskTurn(CRxSet &rx, double est)
{
    CDecPSK &dec = rx.m_pDem->m_DecPSK;
    const double toward = est - rx.m_pDem->m_Carrier;
    const double away = std::fabs(toward);
    const double f = rx.m_pDem->m_Carrier + std::copysign(rx.m_Speed / 4.0, toward);
    if (!dec.TurnWanted() || away < rx.m_Speed / 8.0 || away > 3.0 * rx.m_Speed / 8.0 || !WithinHeld(rx, f) ||
        !QpskKeepAllows(rx, f))
        return false;
    dec.TakeTurn();
    MoveByTurn(rx, f);
    return true;
}

// A QPSK decoder that reads the signal with its carrier an eighth of the
// symbol rate away and not at it: the carrier moves that eighth, the way
// the reading says, unless the spectrum shows the signal clearly on the
// other side or the move takes it beyond the capture's reach from where the
// channel was set.
bool QpskEighth(CRxSet &rx, double est)
{
    CDecPSK &dec = rx.m_pDem->m_DecPSK;
    const int side = dec.EighthWanted();
    if (!side)
        return false;
    const double step = side * rx.m_Speed / 8.0;
    const double toward = est - rx.m_pDem->m_Carrier;
    const double f = rx.m_pDem->m_Carrier + step;
    if ((std::fabs(toward) >= rx.m_Speed / 16.0 && toward * step < 0.0) || !WithinReach(rx, f) ||
        !WithinHeld(rx, f) || !QpskKeepAllows(rx, f))
        return false;
    dec.TakeEighth(side);
    MoveByTurn(rx, f);
    return true;
}

// A QPSK decoder that reads code at the click but no text reads a signal
// half the symbol rate off (each bit inverted): the carrier moves that
// half towards the side where the spectrum shows the signal. Beside an
// equal QPSK31 station 30 Hz below, a click 15 Hz above the wanted one sat
// on its idle's upper line, read its idle and text as code, held that over
// and printed nothing of it (or garbage with the squelch open): the window
// read the two stations as one signal between them, and nothing named the
// wanted one. The over held there was that reading.
bool QpskHalfTurn(CRxSet &rx, double est)
{
    CDecPSK &dec = rx.m_pDem->m_DecPSK;
    const double toward = est - rx.m_pDem->m_Carrier;
    const double f = rx.m_pDem->m_Carrier + std::copysign(rx.m_Speed / 2.0, toward);
    if (rx.m_Speed >= kQpsk.earlyTrackBaud || !CarrierAtClick(rx) || !dec.ReadsHalfOff() || est == 0.0 ||
        std::fabs(toward) < rx.m_Speed / 8.0 || !WithinReach(rx, f) || !QpskKeepAllows(rx, f))
        return false;
    rx.m_HeldFreq = 0.0;
    rx.m_HeldBlocks = 0;
    MoveByTurn(rx, f);
    return true;
}

// A QPSK estimate beyond the capture's reach is another station, and the
// side it stands on is remembered for a while: once the clicked station
// starts, the window reads both spectra as one signal between them, and the
// capture moved the carrier 20 Hz towards the other (a QPSK63 over beside a
// BPSK31 station 50 Hz below, on the air before it, was lost). Only beyond
// a quarter of the symbol rate past the reach: a lone station at the
// reach's edge, read in noise, is placed that far out now and then, and was
// taken for a neighbour on its own side and never pulled in.
void QpskNoteOther(CRxSet &rx, double c)
{
    if (c != 0.0 && std::fabs(c - rx.m_SetFreq) > kReach.pullHz + kReach.agreeHz + rx.m_Speed / 4.0) {
        RememberNeighbour(rx, c);
    } else if (rx.m_NeighbourBlocks > 0 && --rx.m_NeighbourBlocks == 0) {
        rx.m_NeighbourSide = 0;
    }
}

bool CarrierAtClick(const CRxSet &rx)
{
    return std::fabs(rx.m_pDem->m_Carrier - rx.m_SetFreq) <= rx.m_Speed / 10.0;
}

bool ClickedOnStation(const CRxSet &rx)
{
    return rx.m_ReadAtClick >= rx.m_HalfRateSeen + kQpsk.readAtClickBlocks;
}

namespace
{

// An over the capture holds beyond the decoder's own pull from the click:
// the station read there is the one clicked near, and a station coming on
// half the symbol rate from the click reads there as well as at its own
// carrier until its bits show no text (taken back to the click, the
// carrier then went on to that station and printed its text).
bool HeldAway(const CRxSet &rx)
{
    return rx.m_HeldBlocks > 0 && std::fabs(rx.m_HeldFreq - rx.m_SetFreq) > rx.m_Speed / 8.0;
}

} // namespace

void ReturnQpskToClick(CRxSet &rx)
{
    CDEMFSK &dem = *rx.m_pDem;
    if (std::fabs(dem.m_Carrier - rx.m_SetFreq) < rx.m_Speed / 8.0) {
        // Within the decoder's own pull: the same signal, its reading
        // carries on.
        dem.TrackQpskTo(rx.m_SetFreq);
    } else {
        // Another signal: what the carrier read there is not the station's.
        if (dem.Tentative())
            dem.DropTentative();
        rx.m_TentativeBlocks = 0;
        dem.SetCarrierFreq(rx.m_SetFreq);
        CarrierMoved(rx, rx.m_SetFreq);
    }
    dem.m_QpskKeep = rx.m_SetFreq;
}

// Clicked on a QPSK31 station beside others, the AFC read worse than the
// AFC off: the decoder's tracking followed the neighbours' beats in its
// measurement a fraction of a hertz at a time, the capture's roads took
// the carrier towards them, and either cost words the fixed carrier read.
// While the decoder reads the station well at the click and measures it
// there within a hertz, its tracking waits; once it has so read it for a
// few seconds (not a signal half the symbol rate off), the carrier is put
// back on the click and stays, whatever its neighbours do. A road that
// moved it all the same ends the keep, and so do bits that then show no
// text: a click half the symbol rate off a station read its text, each bit
// inverted, as well as at its carrier until their shape told (a few
// seconds into the over).
// The keep needed the carrier still within a tenth of a hertz of the click
// when the decoder came to read there, and among neighbours it seldom was:
// before the station came on the idle search or the capture took a
// neighbour's idle 25-27 Hz away, and the carrier came back a few tenths
// of a hertz to 17 Hz from the click; or the decoder's tracking, biased by
// the neighbours' beats, walked it one or two hertz off while the idle
// still read badly. There it read 10-45 points worse than the AFC off,
// which read at the click all along. So the channel is also read with its
// carrier fixed at the click, as with the AFC off: once that reading has
// read a station well, with text, for as long as the keep waits, and the
// carrier's own decoder reads badly where the carrier went, the carrier
// goes back to the click and is kept there.
void KeepQpskAtClick(CRxSet &rx)
{
    CDEMFSK &dem = *rx.m_pDem;
    const CDecPSK &dec = dem.m_DecPSK;
    if (dem.m_QpskAtClick.Freq() != rx.m_SetFreq) {
        dem.m_QpskAtClick.Start(rx.m_SetFreq, dem.m_SampleFreq, rx.m_Speed, dem.m_BpfTaps, dec.m_Mirror);
        dem.m_QpskRefRun = 0;
        dem.m_QpskBack = false;
        dem.m_QpskCrowd = 0;
        dem.m_QpskCrowdPower.clear();
    }
    dem.ReadQpskAtClick();
    const bool atClick = std::fabs(dem.m_Carrier - rx.m_SetFreq) <= kQpsk.clickNearHz;
    // The reading at the click: a station read there well, with text (not
    // one half the symbol rate off, each bit inverted).
    const CDecPSK &ref = dem.m_QpskAtClick.Decoder();
    const bool refReads = ref.ReadsWell() && !ref.ReadsNoText();
    dem.m_QpskRefRun = refReads ? dem.m_QpskRefRun + 1 : 0;
    if (dem.m_QpskKeep != 0.0 && dem.m_Carrier == dem.m_QpskKeep && !dec.ReadsHalfOff())
        return;
    dem.m_QpskKeep = 0.0;
    // Not from a carrier whose decoder has not read long enough where it
    // is to tell. A carrier whose decoder reads text well is left only for
    // a reading at the click that reads better and measures its station
    // within a hertz of the click: a station's idle reads as well a few
    // hertz off, and a click 2.5 Hz off a station, taken back there as the
    // carrier was pulled in, lost its text. One that does not read text is
    // taken back whatever that measurement says (the neighbours' beats bias
    // it by up to three and a half hertz) once the reading at the click has
    // read a station with text as long as the keep waits; but not from an
    // over held away from the click, where the reading at the click is as
    // often a station coming on half the symbol rate from it.
    // Half the symbol rate off the click, a carrier reading text stays: the
    // reading at the click is then the carrier's own signal, each bit
    // inverted (a click 16 Hz off a station was taken back off it). One
    // reading code with no text reads a station half the rate from it the
    // same way, the one at the click, and goes back there by that alone,
    // unless the reading at the click is itself the inverted one. Among
    // neighbours a click on a QPSK31 station lost the whole over so: a
    // neighbour's idle took the carrier before the station came on, and it
    // came back on the station's idle's other line, where it read the
    // station inverted (its band-pass, centred away from the neighbours,
    // cleaner than the one at the click) while the AFC off read it at the
    // click.
    const bool judged = dec.m_QualitySymbols >= CDecPSK::kQualitySymbols;
    const bool readsText = dec.ReadsWell() && !dec.ReadsNoText();
    const bool halfOff =
        std::fabs(std::fabs(dem.m_Carrier - rx.m_SetFreq) - rx.m_Speed / 2.0) <= rx.m_Speed / 8.0;
    const bool inverted = halfOff && dec.ReadsHalfOff() && !ref.ReadsNoText();
    if (!atClick && judged &&
        (inverted || (dem.m_QpskRefRun >= kQpsk.keepBlocks && !HeldAway(rx) &&
                      (!readsText || (!halfOff && dec.ReadCost() > ref.ReadCost() &&
                                      std::fabs(ref.m_AfcAvg) < kQpsk.clickWaitHz))))) {
        ReturnQpskToClick(rx);
        return;
    }
    // Beside other stations their beats bias the measurement by up to three
    // and a half hertz while the station comes on, and its first clear
    // error, read before the neighbours' beats averaged out, walked the
    // carrier off a station the AFC off read at the click: words were lost
    // until the keep took it back. Alone it is the station's own offset (a
    // sender's clock off by a thousandth), which the tracking follows.
    // Among them the wait also holds while the decoder reads less than well
    // (never badly), before it has first read well as after: the tracking,
    // let go there, walked the carrier a tenth of a hertz at a time while
    // the carrier still counted as at the click, where nothing takes it
    // back (a station clicked on beside a stronger one on first, the
    // carrier back at the click from that one's idle, was walked one to
    // four hertz off as it came on, and read 5-18 points worse than the AFC
    // off for the rest of the over). A click a few hertz off a station
    // reads badly once its decoder has read enough to tell, and is pulled
    // in; nor does it hold a decoder that reads a signal a quarter or an
    // eighth of the symbol rate off (a station with no idle clicked 6-10 Hz
    // off, which the turns take the carrier to). Only a measurement within
    // the click's own wait counts towards the keep: one biased three hertz
    // off kept the carrier there for a station half a hertz off and read
    // worse.
    dem.m_QpskWaitHz = dem.m_QpskCrowd > 0 ? kQpsk.crowdWaitHz : kQpsk.clickWaitHz;
    const bool near = std::fabs(dec.m_AfcAvg) < dem.m_QpskWaitHz;
    const bool reads = atClick && dec.ReadsWell() && !dec.ReadsHalfOff() && near;
    const bool still = dem.m_QpskCrowd > 0 && atClick && !dec.ReadsBadly() && !dec.ReadsHalfOff() &&
                       !dec.TurnWanted() && !dec.EighthWanted() && near;
    dem.m_QpskWait = reads || still;
    dem.m_QpskReadRun = reads && std::fabs(dec.m_AfcAvg) < kQpsk.clickWaitHz ? dem.m_QpskReadRun + 1 : 0;
    if (dem.m_QpskReadRun >= kQpsk.keepBlocks && ClickedOnStation(rx)) {
        dem.TrackQpskTo(rx.m_SetFreq);
        dem.m_QpskKeep = rx.m_SetFreq;
    }
}

void NoteQpskCrowd(CRxSet &rx, const int *sp, const StgFFTParams &p)
{
    CDEMFSK &dem = *rx.m_pDem;
    const int lo = std::max(Bin(rx.m_SetFreq - kQpsk.crowdSpanHz, p), 0);
    const int hi = std::min(Bin(rx.m_SetFreq + kQpsk.crowdSpanHz, p), p.bins - 1);
    if (hi - lo < 8) {
        dem.m_QpskCrowd = 0;
        dem.m_QpskCrowdPower.clear();
        return;
    }
    // The spectrum around the click averaged over a few blocks: one block
    // of a station's data shows its sidebands lopsided by chance.
    std::vector<double> &power = dem.m_QpskCrowdPower;
    const size_t n = static_cast<size_t>(hi - lo + 1);
    const bool fresh = power.size() != n || dem.m_QpskCrowdFrom != lo;
    if (fresh) {
        power.assign(n, 0.0);
        dem.m_QpskCrowdFrom = lo;
    }
    for (size_t i = 0; i < n; i++) {
        const double v = SpectrumPower(sp[lo + static_cast<int>(i)], p.logScale);
        power[i] = fresh ? v : power[i] + (v - power[i]) / kQpsk.crowdAverage;
    }
    // The band's noise: the median of the bins around the click, which a
    // station or two among them barely moves.
    std::vector<double> sorted = power;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(n / 2), sorted.end());
    const double noise = sorted[n / 2];
    // The station's own middle: the centroid of the power about the carrier
    // out to the station's idle lines (a click lands to the whole hertz, a
    // bin is five; a bin's middle lies half a bin above its start).
    const double perBin = static_cast<double>(p.fftRate) / p.fftSize;
    const double carrier = dem.m_Carrier / perBin - 0.5 - lo;
    double sum = 0.0, moment = 0.0;
    for (size_t i = 0; i < n; i++) {
        if (std::fabs(static_cast<double>(i) - carrier) * perBin > kQpsk.crowdNearHz)
            continue;
        const double v = std::max(power[i] - noise, 0.0);
        sum += v;
        moment += v * static_cast<double>(i);
    }
    const double middle = sum > 0.0 ? moment / sum : carrier;
    const auto at = [&](double bin) {
        if (bin <= 0.0 || bin >= static_cast<double>(n - 1))
            return noise;
        const size_t k = static_cast<size_t>(bin);
        const double f = bin - static_cast<double>(k);
        return power[k] * (1.0 - f) + power[k + 1] * f;
    };
    double centre = 0.0;
    for (size_t i = 0; i < n; i++)
        if (std::fabs(static_cast<double>(i) - middle) * perBin <= kQpsk.crowdInnerHz)
            centre = std::max(centre, power[i]);
    // Another station beside the click: a line or hump 22-60 Hz from the
    // station's middle that stands over the noise, and either outdoes the
    // station itself or outdoes its own mirror image across the station's
    // middle by far. A station's own sidebands are as strong either side of
    // it and weaker than its middle, however clean the band.
    bool others = false;
    for (size_t i = 0; i < n && !others; i++) {
        const double away = std::fabs(static_cast<double>(i) - middle) * perBin;
        if (away < kQpsk.crowdNearHz || away > kQpsk.crowdFarHz)
            continue;
        const double v = power[i];
        // The mirror's strongest within a bin: the middle is known to a bin,
        // and a station's skirt falls ten decibels a bin there.
        const double m = 2.0 * middle - static_cast<double>(i);
        const double mirror = std::max({at(m - 1.0), at(m), at(m + 1.0)});
        others = v >= kQpsk.crowdOverNoise * noise && v >= kQpsk.crowdShare * centre &&
                 (v >= centre || v >= kQpsk.crowdMirror * mirror);
    }
    dem.m_QpskCrowd = others ? kReach.neighbourBlocks : std::max(dem.m_QpskCrowd - 1, 0);
}

double QpskBackTo(const CRxSet &rx, double hz)
{
    const bool near = std::fabs(hz - rx.m_SetFreq) <= kQpsk.backToClick * rx.m_Speed;
    return IsQPSK(rx.m_Mode) && rx.m_Speed < kQpsk.earlyTrackBaud && near ? rx.m_SetFreq : hz;
}

bool QpskKeepAllows(const CRxSet &rx, double hz)
{
    const double keep = rx.m_pDem->m_QpskKeep;
    return keep == 0.0 || hz == keep;
}

bool OnNamedStation(const CRxSet &rx, double carrier)
{
    return rx.m_Speed < kQpsk.earlyTrackBaud && rx.m_NearestBlocks > 0 &&
           std::fabs(carrier - rx.m_IdleSearch.named) <= rx.m_Speed / 4.0;
}

bool QpskHumpAbout(const CRxSet &rx, double hz)
{
    const CFineBand &band = rx.m_IdleSearch.band;
    std::vector<double> power;
    double binHz = 0.0;
    if (band.Centre() != rx.m_SetFreq || !band.Spectrum(power, binHz))
        return true;
    const double mid = (static_cast<double>(power.size()) - 1.0) / 2.0;
    const double at = hz - rx.m_SetFreq;
    double side[2] = {0.0, 0.0};
    for (size_t i = 0; i < power.size(); i++) {
        const double x = (static_cast<double>(i) - mid) * binHz - at;
        if (std::fabs(x) >= kQpsk.humpInner * rx.m_Speed && std::fabs(x) <= kQpsk.humpOuter * rx.m_Speed)
            side[x > 0.0 ? 1 : 0] += power[i];
    }
    return std::max(side[0], side[1]) <= kQpsk.humpBalance * std::min(side[0], side[1]);
}

} // namespace stg
