// MFSK frequency control from the block spectrum.
#include "core/mfsk_catch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/capture_rules.h"
#include "core/dec_mfsk.h"
#include "core/rx_set.h"
#include "core/spectrum_bins.h"

using stg::Bin;
using stg::kMfsk;

namespace
{

// What stood at a peak's place (its bin and the bins beside it) in the
// blocks before this one: nothing as strong (within kMfsk.idleLone),
// something there in every block since it first showed (a station that came
// on and stays), or something that came and went again (the tones of an
// MFSK station's data).
enum class Place { Unknown, New, Stays, ComesAndGoes };

// The levels of the block `back` blocks before the newest kept (0: the
// newest, this block once it is kept).
const int *LevelsBefore(const CRxSet &rx, const StgFFTParams &p, size_t back)
{
    const size_t at = (rx.m_MfskBeforeAt + kMfsk.beforeBlocks - back) % kMfsk.beforeBlocks;
    return rx.m_MfskBefore.data() + at * static_cast<size_t>(p.bins);
}

// The strongest of a block's levels within a bin of `at` (1 to bins - 2).
int StrongestAround(const int *levels, int at)
{
    return std::max({levels[at - 1], levels[at], levels[at + 1]});
}

Place PlaceBefore(const CRxSet &rx, const int *sp, const StgFFTParams &p, int peak)
{
    const size_t bins = static_cast<size_t>(p.bins);
    if (rx.m_MfskBefore.size() != kMfsk.beforeBlocks * bins || peak < 1 || peak > p.bins - 2)
        return Place::Unknown;
    const int level = SpectrumLevel(sp[peak], p.logScale);
    bool showed = false, went = false;
    // Oldest first; the newest kept is this block.
    for (size_t b = kMfsk.beforeBlocks - 1; b >= 1; b--) {
        if (level - StrongestAround(LevelsBefore(rx, p, b), peak) < kMfsk.idleLone)
            showed = true;
        else if (showed)
            went = true;
    }
    return went ? Place::ComesAndGoes : showed ? Place::Stays : Place::New;
}

// Whether the tone set has held tones at several places in the last blocks,
// each about as strong as the strongest in it now (the data of a station,
// not the one tone of an idle, nor noise under a tone).
bool SetHops(const CRxSet &rx, const int *sp, const StgFFTParams &p, int setLo, int setHi)
{
    const size_t bins = static_cast<size_t>(p.bins);
    setLo = std::max(setLo, 0);
    setHi = std::min(setHi, p.bins - 1);
    if (rx.m_MfskBefore.size() != kMfsk.beforeBlocks * bins || setHi <= setLo)
        return false;
    int now = 0;
    for (int k = setLo; k <= setHi; k++)
        now = std::max(now, SpectrumLevel(sp[k], p.logScale));
    int places[kMfsk.beforeBlocks];
    int found = 0;
    for (size_t b = 0; b < kMfsk.beforeBlocks; b++) {
        const int *was = rx.m_MfskBefore.data() + b * bins;
        int at = setLo;
        for (int k = setLo; k <= setHi; k++)
            if (was[k] > was[at])
                at = k;
        if (now - was[at] >= kMfsk.idleLone)
            continue;
        bool known = false;
        for (int i = 0; i < found; i++)
            known = known || std::abs(places[i] - at) <= 2;
        if (!known)
            places[found++] = at;
    }
    return found >= kMfsk.hopPlaces;
}

// Whether the tones the decoder reads leave the set's lowest (or highest)
// tone out and use the other edge: the station lies a tone spacing beyond
// that other edge, where its own tone shows beside the set. A set on the
// station uses both edges as it uses every tone.
bool SetMissesEdge(const CDEMFSK &dem, bool lowest)
{
    const CDecMFSK &d = *dem.m_pMFSK;
    const int n = d.ToneUseSymbols();
    if (n < kMfsk.toneUseFrom || dem.m_MFSKTones < 2)
        return false;
    const int each = n / dem.m_MFSKTones;
    const int missed = d.ToneUse(lowest ? 0 : dem.m_MFSKTones - 1);
    const int used = d.ToneUse(lowest ? dem.m_MFSKTones - 1 : 0);
    // Data spreads over the tones; an idle (before or after the over)
    // holds one, and leaves the others out whatever the set's place.
    int most = 0;
    for (int i = 0; i < dem.m_MFSKTones; i++)
        most = std::max(most, d.ToneUse(i));
    return 4 * missed <= each && used >= each && most <= kMfsk.dataSpread * each;
}

// Bin k stands at least as high as the bins either side of it, and far
// enough from the band's ends for a line's skirt to be read (two bins).
bool LinePeak(const int *sp, const StgFFTParams &p, int k)
{
    return k >= 2 && k <= p.bins - 3 && sp[k] >= sp[k - 1] && sp[k] >= sp[k + 1];
}

// Whether bin k holds another station's text rather than a tone of the
// set: it is no tone held for a block (one falls off within a bin either
// side, kMfsk.idleSkirt two bins out, or steeply on one side,
// kMfsk.idleFreeSkirt, where another signal holds up the other), but a
// PSK station's hump 60 Hz wide, and something stood there, well over the
// band's mean level `floor`, in the block `since` blocks back (before the
// idle looked at first stood): the over's own data comes on after its
// idle. Before the blocks kept it cannot tell, and counts it as a tone.
bool HumpBefore(const CRxSet &rx, const int *sp, const StgFFTParams &p, int k, int floor, size_t since)
{
    if (k < 1 || k > p.bins - 2 || since >= kMfsk.beforeBlocks ||
        rx.m_MfskBefore.size() != kMfsk.beforeBlocks * static_cast<size_t>(p.bins))
        return false;
    const auto level = [&](int j) { return SpectrumLevel(sp[std::clamp(j, 0, p.bins - 1)], p.logScale); };
    const int l = level(k);
    const int lower = l - level(k - 2), upper = l - level(k + 2);
    if (std::min(lower, upper) >= kMfsk.idleSkirt || std::max(lower, upper) >= kMfsk.idleFreeSkirt)
        return false;
    return StrongestAround(LevelsBefore(rx, p, since), k) - floor >= kMfsk.idleOverNoise;
}

// Where the line whose strongest bin is k lies between bins, from the fall
// to the bins either side of it (k itself unless both fall).
double PeakPosition(const int *sp, int k)
{
    if (sp[k - 1] < sp[k] && sp[k + 1] < sp[k]) {
        const double a = sp[k] - sp[k - 1];
        const double b = sp[k] - sp[k + 1];
        return k + 0.5 * (a - b) / (a + b);
    }
    return k;
}

// PSK idle's two lines apart, in bins.
int PskPairBins(const StgFFTParams &p)
{
    return static_cast<int>(std::lround(kMfsk.pskPairHz * p.fftSize / p.fftRate));
}

// Whether the line at bin j came on with the line at bin k (`kept` as in
// OtherStationsLine): over the two blocks before the last one in which k
// stood weaker than now (by kMfsk.idleLone), j stood lower by
// kMfsk.idleOverTones at least. A PSK idle's two lines come on together; a
// line that stood there before (the centre of a PSK station's text, 31 Hz
// from an MFSK idle that came on beside it, or a line of its idle that came
// on a second before) is no pair of the new one, and the over's idle was
// taken for a PSK station's. The last block k stood weaker in may hold both
// lines' start in part, one already as strong as now, and is not looked
// at: a PSK station's line taken for an idle moved an on-click 28 Hz off.
// Before the blocks kept it cannot tell, and counts it as come on with it.
bool CameOnWith(const CRxSet &rx, const int *sp, const StgFFTParams &p, int k, int j, size_t kept)
{
    if (k < 1 || k > p.bins - 2 || j < 1 || j > p.bins - 2)
        return true;
    const auto most = [&](size_t back, int at) { return StrongestAround(LevelsBefore(rx, p, back), at); };
    const int lk = SpectrumLevel(sp[k], p.logScale);
    size_t weaker = kept;
    while (weaker < kMfsk.beforeBlocks && lk - most(weaker, k) < kMfsk.idleLone)
        weaker++;
    if (weaker + 3 > kMfsk.beforeBlocks)
        return true;
    return SpectrumLevel(sp[j], p.logScale) - std::max(most(weaker + 1, j), most(weaker + 2, j)) >=
           kMfsk.idleOverTones;
}

// How many blocks ago the level at bin k (`around`: the strongest within a
// bin of it) first stood kMfsk.idleOverTones over what it held in the
// oldest block kept: 1 the newest kept, and so on; 0 not before this block.
int CameUpAgo(const CRxSet &rx, const StgFFTParams &p, int k, bool around)
{
    const auto at = [&](size_t b) {
        const int *l = LevelsBefore(rx, p, b);
        return around ? StrongestAround(l, k) : l[k];
    };
    const int base = at(kMfsk.beforeBlocks - 1);
    for (size_t b = kMfsk.beforeBlocks - 1; b-- > 0;)
        if (at(b) - base >= kMfsk.idleOverTones)
            return static_cast<int>(b) + 1;
    return 0;
}

// What makes a line another station's (OtherStationsLine): it stood as
// strong in each of the last kMfsk.stoodBlocks blocks (the clicked
// station's data tones come and go), and also in the oldest block kept (on
// the air before the over: a weak idle stands too, but came on since); or
// it is one of two lines as strong a PSK idle's width apart with less
// between them (a BPSK31 or QPSK31 station's idle).
enum Theirs : unsigned { kStood = 1, kOnBefore = 2, kPaired = 4 };

// Whether the line at bin k is another station's by any of the `ways`
// (Theirs), and well over the band's mean level `floor`. The blocks
// before count from `kept` blocks back (0: this block not yet kept).
bool OtherStationsLine(const CRxSet &rx, const int *sp, const StgFFTParams &p, int k, int floor, size_t kept,
                       unsigned ways)
{
    if (k < 1 || k > p.bins - 2)
        return false;
    const int level = SpectrumLevel(sp[k], p.logScale);
    if (level - floor < kMfsk.idleOverNoise)
        return false;
    const auto stoodIn = [&](size_t b) {
        return level - StrongestAround(LevelsBefore(rx, p, b), k) < kMfsk.idleLone;
    };
    bool stood = (ways & kStood) && (!(ways & kOnBefore) || stoodIn(kMfsk.beforeBlocks - 1));
    for (size_t b = kept; b < kept + kMfsk.stoodBlocks && stood; b++)
        stood = stoodIn(b);
    if (stood || !(ways & kPaired))
        return stood;
    const int apart = PskPairBins(p);
    const auto around = [&](int at) {
        int v = 0;
        for (int j = std::max(at - 1, 0); j <= std::min(at + 1, p.bins - 1); j++)
            v = std::max(v, SpectrumLevel(sp[j], p.logScale));
        return v;
    };
    for (const int side : {-1, 1}) {
        const int pair = k + side * apart;
        if (pair < 1 || pair > p.bins - 2)
            continue;
        const int between = SpectrumLevel(sp[k + side * apart / 2], p.logScale);
        // Asked of a line that may be the over's idle (kOnBefore), two
        // lines that stand clear, each placed between its bins, must lie a
        // PSK idle's width apart: the near idle line of a BPSK31 station
        // 41 Hz below the set lies 26 Hz from the idle and came on with it,
        // and an over clicked 8-15 Hz off was read a tone off.
        int m = pair;
        for (int j = pair - 1; j <= pair + 1; j++)
            if (sp[j] > sp[m])
                m = j;
        const bool lines =
            (ways & kOnBefore) && LinePeak(sp, p, m) && sp[k] >= sp[k - 1] && sp[k] >= sp[k + 1];
        const double hz = std::fabs(PeakPosition(sp, m) - PeakPosition(sp, k)) * p.fftRate / p.fftSize;
        if (lines && std::fabs(hz - kMfsk.pskPairHz) >= kMfsk.pairApartHz)
            continue;
        if (std::abs(level - around(pair)) < kMfsk.idleOverTones && level - between >= kMfsk.idleOverTones &&
            CameOnWith(rx, sp, p, k, pair, kept))
            return true;
    }
    return false;
}

// Whether the line at bin k (before this block is kept) is a PSK station's
// carrier where its text begins: in one of the blocks kept its idle stood
// half a PSK idle's width either side, the two lines as strong as this one
// (a BPSK31 station's text began a second before the over's idle, and its
// carrier stood stronger than the idle).
bool PskTextStarts(const CRxSet &rx, const int *sp, const StgFFTParams &p, int k)
{
    const int level = SpectrumLevel(sp[k], p.logScale);
    const int half = static_cast<int>(std::lround(0.5 * kMfsk.pskPairHz * p.fftSize / p.fftRate));
    if (k - half < 1 || k + half > p.bins - 2)
        return false;
    for (size_t b = 0; b < kMfsk.beforeBlocks; b++) {
        const int *was = LevelsBefore(rx, p, b);
        if (level - StrongestAround(was, k - half) < kMfsk.idleLone &&
            level - StrongestAround(was, k + half) < kMfsk.idleLone)
            return true;
    }
    return false;
}

// Moves the carrier to hz at once, the frequency control starting from there.
void MoveCarrierTo(CRxSet &rx, double hz)
{
    rx.m_pDem->SetCarrierFreq(hz);
    rx.m_FAVG.Reset(hz);
    rx.m_AvgAFC = static_cast<int>(hz + 0.5);
    rx.m_pDem->m_MeasFreq = hz;
    rx.m_MfskReadAt = 0.0;
}

} // namespace

void DoAFCMFSK(CRxSet &rx, const int *sp, const StgFFTParams &p, int f, int correcting)
{
    if (p.afcWidth == 0 || !rx.m_pDem)
        return;
    CDEMFSK &dem = *rx.m_pDem;
    const double w = dem.m_MFSKBW;
    int hw, low, high;
    if (p.rxCenterMfsk) {
        hw = static_cast<int>(0.5 * w + 0.5);
        low = f - hw;
        high = f + hw;
    } else {
        hw = static_cast<int>(w + 0.5);
        low = rx.m_Mode == 7 ? f - hw : f;
        high = rx.m_Mode == 7 ? f : f + hw;
    }
    int lo = static_cast<int>(static_cast<double>(low) * p.fftSize / p.fftRate);
    int hi = static_cast<int>(static_cast<double>(high) * p.fftSize / p.fftRate + 0.5);
    // The search widens while the capture is young.
    int &n = rx.m_MFSKAFCCount;
    int e;
    if (n > 160)
        e = dem.m_MFSKTones == 8 ? 2 : 1;
    else if (n > 42)
        e = Bin(static_cast<int>(dem.m_MFSKBaud), p);
    else
        e = Bin(std::min(p.afcWidth, 32), p);
    lo -= e;
    hi += e;
    if (n <= kMfsk.countMax) {
        n++;
        if (dem.m_pMFSK && dem.m_pMFSK->GetMetric(0) >= 800)
            n += 8;
    }
    // Neighbours are read around the peak: keep one bin inside the spectrum.
    lo = std::max(lo, 1);
    hi = std::min(hi, p.bins - 2);
    // Once the decoder reads a stream, where it first read it well: the
    // decoder's measurement moves the carrier no farther than a fraction of
    // a tone spacing from there (a PSK station among the tones pulls the
    // measurement its way, and the carrier walked 4-7 Hz off).
    const bool reads = dem.m_pMFSK && dem.m_pMFSK->m_UsedMetric >= kMfsk.idleMetric;
    if (!reads)
        rx.m_MfskReadAt = 0.0;
    else if (rx.m_MfskReadAt == 0.0 && dem.m_pMFSK->m_UsedMetric >= kMfsk.goodStream)
        rx.m_MfskReadAt = dem.m_Carrier;
    // A peak outside the tone set tells where the set really is (shown
    // with the AFC off).
    int g = 0;
    bool edge = false;  // and it may move the carrier
    int onto = 0;       // where the set's edge moves at once, the station's tone beside it
    bool among = false; // another station stands among the tones
    if (hi > lo) {

        int peak = lo;
        long long sum = 0;
        for (int k = lo; k <= hi; k++) {
            if (sp[k] > sp[peak])
                peak = k;
            sum += sp[k];
        }
        const int avg = static_cast<int>(sum / (hi - lo));
        // Whether something strong stands beyond either edge of the set in
        // this block, block by block: beside the set where the search
        // reaches, and apart from that a tone spacing farther out than the
        // carrier may move. As the capture settles the search narrows to a
        // bin or two beside the set, where a BPSK31 station 30 Hz out shows
        // only one sideband and only while its data holds it there, and it
        // passed for a tone of the clicked station's data; farther out its
        // carrier stands in every block.
        const int setLo = static_cast<int>(static_cast<double>(low) * p.fftSize / p.fftRate);
        const int setHi = static_cast<int>(static_cast<double>(high) * p.fftSize / p.fftRate + 0.5);
        const int near = Bin(kMfsk.edgeMoveHz, p) + 1;
        const int far = Bin(kMfsk.edgeMoveHz + dem.m_MFSKBaud, p); // and a tone spacing beyond
        const auto strong = [&](int from, int to) {                // anything in bins [from, to]
            int v = 0;
            for (int k = std::max(from, 1); k <= std::min(to, p.bins - 2); k++)
                v = std::max(v, sp[k]);
            const int over = SpectrumLevel(v, p.logScale) - SpectrumLevel(avg, p.logScale);
            return over >= kMfsk.besideOver ? 1u : 0u;
        };
        rx.m_MfskBesideLow = (rx.m_MfskBesideLow << 1) | strong(lo, setLo - 1);
        rx.m_MfskBesideHigh = (rx.m_MfskBesideHigh << 1) | strong(setHi + 1, hi);
        rx.m_MfskFarLow = (rx.m_MfskFarLow << 1) | strong(setLo - far, setLo - near);
        rx.m_MfskFarHigh = (rx.m_MfskFarHigh << 1) | strong(setHi + near, setHi + far);
        // A line that has stood among the tones in the last blocks is
        // another station's: the clicked one's tones come and go with its
        // data, and only its idle, on the tone the set puts it, stands.
        const bool known = rx.m_MfskBefore.size() == kMfsk.beforeBlocks * static_cast<size_t>(p.bins);
        const int idleBin = Bin(!p.rxCenterMfsk ? f : rx.m_Mode == 7 ? f + 0.5 * w : f - 0.5 * w, p);
        for (int k = std::max(setLo, 1); known && k <= std::min(setHi, p.bins - 2) && !among; k++)
            among = std::abs(k - idleBin) > 2 &&
                    OtherStationsLine(rx, sp, p, k, SpectrumLevel(avg, p.logScale), 1, kStood);
        if (SpectrumLevel(sp[peak], p.logScale) - SpectrumLevel(avg, p.logScale) >= kMfsk.peakOverAverage) {
            const double pos = PeakPosition(sp, peak);
            const int peakHz = static_cast<int>(pos * p.fftRate / p.fftSize + 0.5);

            if (p.rxCenterMfsk) {
                if (peakHz < f - hw)
                    g = peakHz + hw;
                else if (peakHz > f + hw)
                    g = peakHz - hw;
            } else if (rx.m_Mode == 7) {
                if (peakHz < f - hw)
                    g = peakHz + hw;
                else if (peakHz > f)
                    g = peakHz;
            } else {
                if (peakHz < f)
                    g = peakHz;
                else if (peakHz > f + hw)
                    g = peakHz - hw;
            }
            // One of the clicked station's own tones beyond the set shows
            // now and then, as its data sends it, about as strong as its
            // tones within the set, and comes on with them; another station
            // there (a BPSK31 signal beside the tones) shows in block after
            // block, is often far stronger than anything in the set, and
            // may come on before the over or in the middle of it. So before
            // the decoder reads a stream a peak beside moves the carrier
            // only while the carrier is not held on a tone it was found on
            // (the idle, tones read in step) and the set shows data at
            // several places or the peak comes and goes; once it reads, only
            // when the tones it has read leave the set's other edge out (the
            // set a tone spacing off the station). Either way at once onto
            // it: the decoder's own measurement, a tone spacing wide, would
            // take a carrier moved part of the way back.
            int inside = 0;
            for (int k = std::max(setLo, 1); k <= std::min(setHi, p.bins - 2); k++)
                inside = std::max(inside, sp[k]);
            const bool louder =
                SpectrumLevel(sp[peak], p.logScale) - SpectrumLevel(inside, p.logScale) >= kMfsk.idleLone;
            // And the set holds a signal: before the over, noise alone in
            // it beside a PSK station's lines, the peak was always the
            // station's, and moving onto it lost the over.
            const bool signal =
                SpectrumLevel(inside, p.logScale) - SpectrumLevel(avg, p.logScale) >= kMfsk.peakOverAverage;
            if (g) {
                const bool up = peakHz > f;
                const unsigned seen = up ? rx.m_MfskBesideHigh : rx.m_MfskBesideLow;
                const unsigned beyond = up ? rx.m_MfskFarHigh : rx.m_MfskFarLow;
                const Place was = PlaceBefore(rx, sp, p, peak);
                const bool hops = SetHops(rx, sp, p, setLo, setHi);
                // Nor is it another station's line (its idle, or one that
                // stood before): beside a BPSK31 station coming on 28 Hz
                // below the set, the carrier moved onto its upper idle line
                // before the over and read it 12 Hz off.
                const bool theirs =
                    known && OtherStationsLine(rx, sp, p, peak, SpectrumLevel(avg, p.logScale), 1, kPaired);
                // Another station steady beside the set, block after block,
                // where the search reaches, is never one of its tones,
                // whether the decoder reads or not: a QPSK31 station 9.8 dB
                // stronger coming on 26 Hz below the lowest tone won the
                // decoder's symbols for that tone, the tones read then left
                // the highest out, and the carrier went half a tone spacing
                // onto the station's line. (Farther out a steady station
                // stops only the move before the decoder reads: beside a
                // BPSK31 station 45 Hz out, the set read a tone off still
                // found the station's own lowest tone.)
                const bool steady = std::popcount(seen & 0xFFu) >= kMfsk.besideSteady;
                // Nor does a peak within a few hertz of the set's edge move
                // it: that is the edge tone itself, placed between bins no
                // closer, and the decoder's own measurement does better (a
                // weak over read 1 Hz off beside a station among its tones,
                // which holds that measurement, lost a fortieth of its text).
                const bool moves = std::abs(g - f) >= kMfsk.idleMoveHz &&
                                   std::abs(g - f) <= kMfsk.edgeMoveHz && !louder && !steady;
                edge = moves && !theirs && std::popcount(beyond & 0xFFu) < kMfsk.besideSteady && !reads &&
                       rx.m_MfskHeld == 0 && signal && (was == Place::ComesAndGoes || hops);
                if (edge || (moves && reads && SetMissesEdge(dem, up)))
                    onto = g;
            }
        }
    }

    if (correcting && onto != 0) {
        MoveCarrierTo(rx, onto);
        dem.m_pMFSK->ResetToneUse();
        return;
    }
    const int carrier = static_cast<int>(dem.m_Carrier);
    double shift = 0.0;
    if (rx.m_MfskHeld > 0)
        rx.m_MfskHeld--;
    if (dem.m_pMFSK && dem.m_pMFSK->GetAFCShift(shift)) {
        if (std::fabs(shift) < kMfsk.idleMoveHz)
            rx.m_MfskHeld = kMfsk.heldBlocks;
        const double v = shift + dem.m_Carrier;
        rx.m_FAVG.Do(v);
        rx.m_AvgAFC = static_cast<int>(rx.m_FAVG.Do(v) + 0.5);
        dem.m_MeasFreq = rx.m_AvgAFC;
        // Before the decoder reads a stream the measurement is not of the
        // clicked station's tones (a PSK station's lines among or beside
        // them moved the carrier a few hertz before the over, which was
        // then read off): the carrier stays where it was clicked or where
        // the idle leading the over put it.
        double to = rx.m_AvgAFC;
        if (rx.m_MfskReadAt != 0.0) {
            const double reach = kMfsk.readReach * dem.m_MFSKBaud;
            to = std::clamp(to, rx.m_MfskReadAt - reach, rx.m_MfskReadAt + reach);
        }
        // Nor while another station stands among the tones: coming on
        // there 8 dB stronger in the middle of the over, it pulled the
        // measurement 2 Hz its way, and a weak over lost a sixth of its
        // text from then on.
        if (correcting && reads && !among && std::lround(to) != carrier)
            dem.SetCarrierFreq(static_cast<double>(std::lround(to)));
    } else if (g && (!correcting || edge)) {
        // A peak beside the tones moves the carrier only as one of the
        // clicked station's own tones (which catch a signal clicked in the
        // middle of its over, with no idle before it): the strongest peak
        // there is as often another station's (a BPSK31 station 30 Hz
        // outside them, an MFSK16 one beyond), and moving onto it lost the
        // whole over.
        rx.m_AvgAFC = static_cast<int>(rx.m_FAVG.Do(g) + 0.5);
        dem.m_MeasFreq = rx.m_AvgAFC;
        if (!correcting)
            n = 0;
        else if (rx.m_AvgAFC != carrier)
            dem.SetCarrierFreq(rx.m_AvgAFC);
    } else if (!correcting) {
        const double k = n > 59 ? 0.1 : 0.005;
        dem.m_MeasFreq = dem.m_MeasFreq * (1.0 - k) + f * k;
        rx.m_FAVG.Do(dem.m_MeasFreq);
    }
}

namespace
{

// The strongest line in bins [lo, hi] that may be an MFSK idle beside
// another station's hump: it falls off within a bin either side as a tone
// held for a block does (the centre of a PSK station's text does not), or
// steeply on one side where the hump holds up the other; it came on where
// nothing as strong stood (the bin kept as the idle last block need not),
// it stands over the band's mean level `floor` and over the set's other
// tones beyond the lone reach (below/above: bins looked at either side, no
// farther than `tones`, the set's span and a tone spacing beyond),
// and it is no other station's line nor one of a PSK idle's two; -1: none.
template <typename Rise>
int NarrowIdleLine(const CRxSet &rx, const int *sp, const StgFFTParams &p, int lo, int hi, int below,
                   int above, int tones, int floor, const Rise &rise)
{
    const int reach = stg::Bin(kMfsk.idleLoneHz, p);
    const auto level = [&](int k) { return SpectrumLevel(sp[std::clamp(k, 0, p.bins - 1)], p.logScale); };
    int best = -1;
    for (int k = std::max(lo, 2); k <= std::min(hi, p.bins - 3); k++) {
        if (sp[k] < sp[k - 1] || sp[k] < sp[k + 1] || (best >= 0 && sp[k] <= sp[best]))
            continue;
        const int l = level(k);
        const int skirt = std::min(l - level(k - 2), l - level(k + 2));
        const int free = std::max(l - level(k - 2), l - level(k + 2));
        if (l - floor < kMfsk.idleOverNoise || (skirt < kMfsk.idleSkirt && free < kMfsk.idleFreeSkirt))
            continue;
        const bool tracked = rx.m_MfskIdleBlocks > 0 && std::abs(k - rx.m_MfskIdleBin) <= 1;
        if (!tracked && (rise(k) < kMfsk.idleRise ||
                         OtherStationsLine(rx, sp, p, k, floor, 0, kStood | kOnBefore | kPaired)))
            continue;
        // Nor one of a PSK idle's two lines: another peak as strong or
        // stronger a PSK idle's width away (a station coming on beside the
        // set before the over, before its lines have stood long; its other
        // line may stand on a stronger station's hump, the hump's peak then
        // where the line is). Placed between bins: the two lines lie 5 or
        // 6 bins apart, as may an idle and the near line of a PSK station's
        // idle 28 Hz from it, or the centre of a station's text 26 Hz away.
        // Neither way is the other line the carrier of a PSK station whose
        // idle stood either side of it and whose text now begins: a BPSK31
        // station on the air a second before the over, 29-31 Hz below the
        // lowest tone, began its text as the idle came on, its hump's
        // centre rose 31 Hz from the idle with it, and an over clicked
        // 12-20 Hz above that tone lost its first part or all of it.
        // Nor is it the line of a PSK idle whose other line stands beyond
        // it, as strong and with less between (it has its pair): a QPSK31
        // station coming on 46 Hz below the set just before the over has
        // its upper line 30 Hz from the idle, and an over clicked 10-15 Hz
        // above its lowest tone was read a tone off.
        const auto at = [&](int j) { return PeakPosition(sp, j) * p.fftRate / p.fftSize; };
        const int apart = PskPairBins(p);
        const auto pairedBeyond = [&](int j) {
            const int side = j > k ? 1 : -1;
            for (int m = j + side * apart - 1; m <= j + side * apart + 1; m++)
                if (LinePeak(sp, p, m) && std::abs(level(m) - level(j)) < kMfsk.idleOverTones &&
                    std::min(level(j), level(m)) - level((j + m) / 2) >= kMfsk.idleOverTones &&
                    std::fabs(std::fabs(at(m) - at(j)) - kMfsk.pskPairHz) < kMfsk.pskPairNearHz)
                    return true;
            return false;
        };
        bool paired = false;
        for (const int side : {-1, 1})
            for (int j = k + side * apart - 1; j <= k + side * apart + 1; j++)
                paired = paired ||
                         (LinePeak(sp, p, j) && level(j) - l > -kMfsk.idleLone &&
                          std::fabs(std::fabs(at(j) - at(k)) - kMfsk.pskPairHz) < kMfsk.pskPairNearHz &&
                          CameOnWith(rx, sp, p, k, j, 0) && !PskTextStarts(rx, sp, p, j) && !pairedBeyond(j));
        // Or, the other line lost in a stronger station's hump, the place
        // it would be rose as this line came on (3 dB over the two blocks
        // before it first stood): a station coming on 33 Hz below the set
        // just before the over took an on-click onto its near line. A hump
        // that stood there before, even one come on a second earlier, does
        // not rise with the idle, nor does a PSK station's text that
        // begins 31 Hz from an idle already on: its hump came up blocks
        // after the line, and an over clicked 10 Hz off was read a tone off.
        for (const int side : {-1, 1}) {
            const int j =
                static_cast<int>(std::lround((at(k) + side * kMfsk.pskPairHz) * p.fftSize / p.fftRate));
            if (j < 2 || j > p.bins - 3 || level(j) - l <= -kMfsk.idleLone ||
                CameUpAgo(rx, p, j, false) + kMfsk.pairLateBlocks < CameUpAgo(rx, p, k, true) ||
                PskTextStarts(rx, sp, p, j))
                continue;
            // Against the two blocks before this line first stood, as it
            // stands now and as it stood in the first block the line was
            // taken for the idle.
            const size_t since = tracked ? static_cast<size_t>(rx.m_MfskIdleBlocks) : 0;
            int was = std::numeric_limits<int>::min();
            for (size_t b = since; b < since + 2 && b < kMfsk.beforeBlocks; b++)
                was = std::max(was, LevelsBefore(rx, p, b)[j]);
            const int then = since > 0 ? std::min(level(j), LevelsBefore(rx, p, since - 1)[j]) : level(j);
            paired = paired || then - was >= kMfsk.idleOverTones;
        }
        if (paired)
            continue;
        // No farther than the set's tones reach from the line: a PSK
        // station 30 Hz beyond the highest tone whose text began a block
        // before the idle (its line not yet stood long) is no tone of the
        // set, and standing stronger than the idle it hid it.
        int far = 0;
        for (int j = std::max(k - std::min(below, tones), 0);
             j <= std::min(k + std::min(above, tones), p.bins - 1); j++)
            if (std::abs(j - k) > reach && !OtherStationsLine(rx, sp, p, j, floor, 0, kStood | kPaired) &&
                !HumpBefore(rx, sp, p, j, floor, tracked ? static_cast<size_t>(rx.m_MfskIdleBlocks) : 0))
                far = std::max(far, sp[j]);
        if (l - SpectrumLevel(far, p.logScale) < kMfsk.idleOverTones || PskTextStarts(rx, sp, p, k))
            continue;
        best = k;
    }
    return best;
}

bool CatchIdle(CRxSet &rx, const int *sp, const StgFFTParams &p, int f)
{
    CDEMFSK &dem = *rx.m_pDem;
    if (rx.m_MfskIdleHeld > 0)
        rx.m_MfskIdleHeld--;
    // A stream the decoder reads is where it is: a tone its data holds for
    // a few symbols would look like an idle.
    if (dem.m_pMFSK->m_UsedMetric >= kMfsk.idleMetric) {
        rx.m_MfskIdleBlocks = 0;
        return false;
    }
    // Where the set puts its idle tone (symbol value 0).
    const double w = dem.m_MFSKBW;
    double idle = f;
    if (p.rxCenterMfsk)
        idle = rx.m_Mode == 7 ? f + 0.5 * w : f - 0.5 * w;
    // The idle is the set's edge: looked at beside it out to
    // kMfsk.idleLoneHz, and on the tones' side across the whole set.
    const bool lower = rx.m_Mode == 7;
    const int reach = Bin(kMfsk.idleLoneHz, p);
    const int across = Bin(w + kMfsk.idleLoneHz, p);
    const int below = lower ? across : reach;
    const int above = lower ? reach : across;
    // And where the set as clicked puts it: before the over the
    // frequency control may have moved the carrier on noise alone in the
    // set, onto a line of a station that came on just outside it (a BPSK31
    // station 50-60 Hz above the tones of one clicked 10-20 Hz above its
    // lowest), and the over's idle then lay beyond the search, the whole
    // over read tones off.
    const double clicked = idle + (rx.m_SetFreq - f);
    const int lo = std::max(Bin(std::min(idle, clicked) - kMfsk.idleSearchHz, p), below + 1);
    const int hi = std::min(Bin(std::max(idle, clicked) + kMfsk.idleSearchHz, p) + 1, p.bins - above - 2);
    if (hi <= lo) {
        rx.m_MfskIdleBlocks = 0;
        return false;
    }
    // Another station's lines are no idle, nor do they stand for the
    // clicked station's data: a line that has stood as strong in each of
    // the last blocks (a PSK station on the air before the over), or one of
    // two as strong a PSK idle's width apart. Stronger than the idle within
    // the search (a BPSK31 station 30-45 Hz from it), or among the tones,
    // they hid it, and an over clicked 10-20 Hz off was read a tone off.
    const bool known = rx.m_MfskBefore.size() == kMfsk.beforeBlocks * static_cast<size_t>(p.bins);
    long long band = 0;
    const int bandLo = std::max(lo - below, 0), bandHi = std::min(hi + above, p.bins - 1);
    for (int k = bandLo; k <= bandHi; k++)
        band += sp[k];
    const int floor = SpectrumLevel(static_cast<int>(band / (bandHi - bandLo + 1)), p.logScale);
    const auto other = [&](int k, unsigned ways) {
        return known && OtherStationsLine(rx, sp, p, k, floor, 0, ways);
    };
    int peak = -1;
    for (int k = lo; k <= hi; k++) {
        const bool tracked = rx.m_MfskIdleBlocks > 0 && std::abs(k - rx.m_MfskIdleBin) <= 1;
        if ((peak < 0 || sp[k] > sp[peak]) && (tracked || !other(k, kStood | kOnBefore | kPaired)))
            peak = k;
    }
    if (peak < 0) {
        rx.m_MfskIdleBlocks = 0;
        return false;
    }
    // Lone: nothing else there as strong (the tones of an over's data, a
    // BPSK31 station's idle, two lines 31 Hz apart, or its text, a hump as
    // wide), and well over the band around it. Among the tones, a PSK
    // station's text that stood before the idle is not one of them: a
    // BPSK31 station 100-200 Hz up whose text began as a short idle came
    // on stood over the idle, not yet stood long enough to be known as
    // another station's, and an over clicked 8-10 Hz off was read a tone
    // off throughout.
    const bool tracked = rx.m_MfskIdleBlocks > 0 && std::abs(peak - rx.m_MfskIdleBin) <= 1;
    const size_t since = tracked ? static_cast<size_t>(rx.m_MfskIdleBlocks) : 0;
    int near = 0, far = 0;
    long long sum = 0;
    int count = 0;
    for (int k = peak - below; k <= peak + above; k++) {
        if (std::abs(k - peak) <= 2)
            continue;
        if (std::abs(k - peak) <= reach) {
            near = std::max(near, sp[k]);
            sum += sp[k];
            count++;
        } else if (!other(k, kStood | kPaired) && !HumpBefore(rx, sp, p, k, floor, since)) {
            far = std::max(far, sp[k]);
        }
    }
    const int level = SpectrumLevel(sp[peak], p.logScale);
    const bool overTones = level - SpectrumLevel(far, p.logScale) >= kMfsk.idleOverTones;
    const bool overBand =
        count > 0 && level - SpectrumLevel(static_cast<int>(sum / count), p.logScale) >= kMfsk.idleOverNoise;
    bool lone = overBand && overTones && level - SpectrumLevel(near, p.logScale) >= kMfsk.idleLone;
    // How much a bin rose over the most it held in the blocks before the
    // last (the idle's first block is the last one when it has stood two).
    const auto rise = [&](int k) {
        int was = std::numeric_limits<int>::min();
        for (size_t b = kMfsk.idleBlocks + 1; b < kMfsk.beforeBlocks; b++) {
            was = std::max(was, LevelsBefore(rx, p, b)[k]);
        }
        return std::max(SpectrumLevel(sp[k], p.logScale) - was, -kMfsk.noRise);
    };
    // An idle comes on where nothing as strong stood: a line where one
    // stood in the blocks before (the centre of a PSK station's text, which
    // rises and falls with it) is not the start of one.
    if (lone && known && rx.m_MfskIdleBlocks == 0 && rise(peak) < kMfsk.idleRise)
        lone = false;
    // Or lone among what came on with it: a station that stood beside the
    // idle's place before the over (a BPSK31 one 45 Hz from it) is no part
    // of it, where one coming on shows all its lines at once.
    if (!lone && overTones && known) {
        int others = -kMfsk.noRise;
        for (int k = std::max(peak - reach, 0); k <= std::min(peak + reach, p.bins - 1); k++)
            if (std::abs(k - peak) > 2 && level - SpectrumLevel(sp[k], p.logScale) < kMfsk.idleLone)
                others = std::max(others, rise(k));
        // Nor a line a tone spacing from as strong ones, old or new: a
        // BPSK31 station's carrier where its text begins, between its two
        // idle lines.
        int close = 0;
        for (int k = peak - Bin(1.25 * dem.m_MFSKBaud, p); k <= peak + Bin(1.25 * dem.m_MFSKBaud, p); k++)
            if (std::abs(k - peak) > 2 && k >= 0 && k < p.bins)
                close = std::max(close, SpectrumLevel(sp[k], p.logScale));
        lone = rise(peak) >= kMfsk.idleOverNoise && others < kMfsk.idleOverNoise &&
               level - close >= kMfsk.idleLone;
    }
    // Nor the carrier of a PSK station whose text begins between the two
    // lines of its idle: it comes on as an idle does, alone and strong.
    if (lone && known && PskTextStarts(rx, sp, p, peak))
        lone = false;
    // A tone held for a whole block falls off within a bin either side: a
    // line whose skirt two bins out stands nearly as high is a PSK
    // station's text (its centre, a hump 60 Hz wide), taken for the idle
    // beside the tones. And one at the search's outermost bin, the bin
    // beyond nearly as high, may lie beyond the search: the shoulder of
    // such a hump just outside it.
    const auto under = [&](int k) {
        return level - SpectrumLevel(sp[std::clamp(k, 0, p.bins - 1)], p.logScale);
    };
    if (std::min(under(peak - 2), under(peak + 2)) < kMfsk.idleSkirt ||
        (peak == lo && under(peak - 1) < kMfsk.idleEdge) || (peak == hi && under(peak + 1) < kMfsk.idleEdge))
        lone = false;
    // Beside a stronger PSK station sending text the strongest line in the
    // search is that station's hump, and an idle 20-30 Hz from its carrier
    // was never looked at: the over was read a tone off throughout. An
    // idle is also the strongest line there as narrow as a held tone,
    // come on where nothing as strong stood, over the set's other tones
    // and no other station's line.
    if (!lone && known) {
        const int line =
            NarrowIdleLine(rx, sp, p, lo, hi, below, above, Bin(w + dem.m_MFSKBaud, p), floor, rise);
        if (line >= 0) {
            peak = line;
            lone = true;
        }
    }
    if (!lone) {
        // A tone that keeps its place over the band is still the idle it
        // was: beside stations sending text, whose humps rise and fall, a
        // weak idle (a second long) stood alone in single blocks but
        // seldom in two in a row, and the over was read a tone off
        // throughout.
        const bool stays = overBand && std::abs(peak - rx.m_MfskIdleBin) <= 1;
        if (!stays)
            rx.m_MfskIdleBlocks = 0;
        return false;
    }
    rx.m_MfskIdleBlocks = std::abs(peak - rx.m_MfskIdleBin) <= 1 ? rx.m_MfskIdleBlocks + 1 : 1;
    rx.m_MfskIdleBin = peak;
    if (rx.m_MfskIdleBlocks < static_cast<int>(kMfsk.idleBlocks))
        return false;
    const double d = PeakPosition(sp, peak) * p.fftRate / p.fftSize - idle;
    // Once on an idle, the carrier takes no line half a tone spacing or
    // more from it for the idle: as the idle ends, the first tones of the
    // over's data stand alone and strong for a block or two, and the over
    // was read three tones off.
    // Unless the line is where the set as clicked puts its idle, or nearer
    // there than the idle the carrier is held on (by idleMoveHz), and the
    // line the carrier is held on still stands, as another station's does
    // and an idle that ended does not: before the over, the upper idle
    // line of a BPSK31 station 26 Hz below the set, blurred by a QPSK31
    // station's beside it, was taken for the idle, and a click on the
    // lowest tone was held 12 Hz off it through the whole over; clicked 12
    // Hz above that tone, the over's idle lay nearer the click than that
    // line but not at it, and the over was read a tone off.
    const double lineHz = PeakPosition(sp, peak) * p.fftRate / p.fftSize;
    const bool atClick = std::fabs(lineHz - clicked) < kMfsk.idleMoveHz ||
                         std::fabs(lineHz - clicked) + kMfsk.idleMoveHz <= std::fabs(idle - clicked);
    const bool heldStands = known && OtherStationsLine(rx, sp, p, Bin(idle, p), floor, 0, kStood);
    if (rx.m_MfskIdleHeld > 0 && std::fabs(d) >= 0.5 * dem.m_MFSKBaud && !(atClick && heldStands)) {
        rx.m_MfskIdleBlocks = 0;
        return false;
    }
    rx.m_MfskHeld = rx.m_MfskIdleHeld = kMfsk.heldBlocks;
    if (std::fabs(d) < kMfsk.idleMoveHz)
        return false;
    MoveCarrierTo(rx, dem.m_Carrier + d);
    return true;
}

} // namespace

bool CatchMfskIdle(CRxSet &rx, const int *sp, const StgFFTParams &p, int f)
{
    if (!rx.m_pDem || !rx.m_pDem->m_pMFSK || p.afcWidth == 0)
        return false;
    const bool caught = CatchIdle(rx, sp, p, f);
    // Each bin's level in the last few blocks, the newest at m_MfskBeforeAt.
    const size_t bins = static_cast<size_t>(p.bins);
    std::vector<int> &before = rx.m_MfskBefore;
    const bool first = before.size() != kMfsk.beforeBlocks * bins;
    if (first)
        before.resize(kMfsk.beforeBlocks * bins);
    for (size_t b = first ? 0 : kMfsk.beforeBlocks - 1; b < kMfsk.beforeBlocks; b++) {
        rx.m_MfskBeforeAt = (rx.m_MfskBeforeAt + 1) % kMfsk.beforeBlocks;
        for (size_t k = 0; k < bins; k++)
            before[rx.m_MfskBeforeAt * bins + k] = SpectrumLevel(sp[k], p.logScale);
    }
    return caught;
}
