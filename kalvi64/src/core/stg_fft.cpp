// Channel levels, squelch and frequency control from the block spectrum.
#include "core/stg_fft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "core/dec_mfsk.h"
#include "core/modes.h"
#include "core/rx_set.h"

namespace
{

constexpr double kLogScaleFactor = 0.9174311926605505; // 100 / 109
constexpr int kLowestHz = 200;                         // bins below never count
constexpr double kGoodStream = 100.0;                  // MFSK metric average of a clean stream
constexpr int kMfskCountMax = 321;                     // MFSK capture progress stops counting here
constexpr int kMfskPeakOverAverage = 750;              // level units
// A peak beside the MFSK tone set moves the carrier as one of the set's own
// tones only at most kMfskEdgeMoveHz from it, and while something stood on
// that side (kMfskBesideOver level units, about 4 dB, over the band's mean)
// in fewer than kMfskBesideSteady of the last 8 blocks.
constexpr int kMfskEdgeMoveHz = 25;
constexpr int kMfskBesideSteady = 7;
constexpr int kMfskBesideOver = 450;
constexpr double kMfskBesideHz = kMfskEdgeMoveHz + 15.625; // and out to a tone spacing beyond
// The idle that leads an MFSK over is one steady tone, the tone set's
// lowest (highest in mfsk-L): searched this far (Hz) either side of where
// the set puts it, standing kMfskIdleOverNoise over the band around it and
// kMfskIdleLone over anything else within kMfskIdleLoneHz of it and across
// the tone set, in kMfskIdleBlocks blocks in a row at the same place; it
// moves the carrier when kMfskIdleMoveHz or more off.
constexpr int kMfskIdleSearchHz = 25;
constexpr int kMfskIdleLoneHz = 45;
constexpr int kMfskIdleOverNoise = 750; // level units (about 7 dB)
constexpr int kMfskIdleLone = 650;      // level units (about 6 dB)
constexpr int kMfskIdleOverTones = 330; // level units (about 3 dB), over the rest of the set
constexpr int kMfskIdleBlocks = 2;
constexpr double kMfskIdleMoveHz = 3.0;
constexpr double kMfskIdleMetric = 30.0; // decoder metric of a stream being read (noise about 5)

// Bin of a frequency.
int Bin(double hz, const StgFFTParams &p)
{
    return static_cast<int>(hz * p.fftSize / p.fftRate);
}

// Width of the received signal for the search; the QPSK modes take the
// BPSK width.
double SearchBandWidth(const CRxSet &rx)
{
    return IsQPSK(rx.m_Mode) ? rx.m_Speed : rx.GetBandWidth();
}

int FreqOfBin(double bin, const StgFFTParams &p)
{
    return static_cast<int>(bin * p.fftRate / p.fftSize);
}

struct Windows {
    int oL, oH; // scanned [oL, oH)
    int mL, mH; // middle band
    int sL, sH; // signal band
};

Windows ChannelWindows(const CRxSet &rx, int f, const StgFFTParams &p)
{
    const CDEMFSK &dem = *rx.m_pDem;
    const double s = rx.m_Speed;
    const auto edge = [&](double hz) { return static_cast<int>(hz * p.fftSize / p.fftRate); };
    Windows w{};
    if (Is170(rx.m_Mode)) {
        const double h = dem.m_Shift;
        const int a = std::min(1500, static_cast<int>(150.0 + h / 2.0));
        w.oL = Bin(f - a, p);
        w.oH = Bin(f + a, p);
        w.mL = w.oL;
        w.mH = w.oH;
        const int sw = static_cast<int>(h / 2.0 + 15.0);
        w.sL = Bin(f - sw, p);
        w.sH = Bin(f + sw, p);
    } else if (IsMFSK(rx.m_Mode)) {
        const int W = static_cast<int>(dem.m_MFSKBW);
        int lo, hi;
        if (p.rxCenterMfsk) {
            lo = f - W / 2;
            hi = f + W / 2;
        } else if (rx.m_Mode == 7) {
            lo = f - W;
            hi = f;
        } else {
            lo = f;
            hi = f + W;
        }
        w.oL = Bin(lo - 150, p);
        w.oH = Bin(hi + 150, p);
        w.mL = w.oL;
        w.mH = w.oH;
        w.sL = Bin(lo - 15, p);
        w.sH = Bin(hi + 15, p);
    } else {
        double a, middle, signal;
        if (rx.m_Mode == 0) {
            a = 2.0 * s + 100.0;
            middle = 1.6 * s;
            signal = 0.25 * s;
        } else if (rx.m_Mode == 1) {
            a = 4.0 * s + 100.0;
            middle = 3.2 * s;
            signal = 0.5 * s;
        } else {
            a = 2.0 * s + 100.0;
            middle = 1.6 * s;
            signal = 0.6 * s;
        }
        const int ai = static_cast<int>(a);
        w.oL = Bin(f - ai, p);
        w.oH = Bin(f + ai, p);
        w.mL = edge(f - middle);
        w.mH = edge(f + middle);
        w.sL = edge(f - signal);
        w.sH = edge(f + signal);
    }
    return w;
}

// Wide search over +- the AFC width for a signal on either side.
void WideSearch(CRxSet &rx, const int *sp, const StgFFTParams &p, int f)
{
    const int W = p.afcWidth;
    const int m0 = Bin(kLowestHz, p);
    const int lo = Bin(f - W, p), hi = Bin(f + W, p);
    const int c = (hi + lo) / 2;
    int lowPeak = 0, highPeak = 0, lowOff = 0, highOff = 0;
    if (hi - lo >= 4) {
        for (int k = 1; k < (hi - lo) / 2; k++) {
            const int kl = c - k, kh = c + k;
            if (kl > m0 && kl < p.bins && sp[kl] > lowPeak) {
                lowPeak = sp[kl];
                lowOff = k;
            }
            if (kh >= 0 && kh < p.bins && sp[kh] > highPeak) {
                highPeak = sp[kh];
                highOff = k;
            }
        }
    }
    const int t = p.afcLevel * 100 + 450;
    const int lowDb = SpectrumLevel(lowPeak, p.logScale) - rx.m_NoiseLevel;
    const int highDb = SpectrumLevel(highPeak, p.logScale) - rx.m_NoiseLevel;
    const bool rtty = IsRTTY(rx.m_Mode);
    int target = -1;
    if (lowDb > t && highDb > t) {
        if (rtty)
            target = c + highOff - lowOff;
        else if (lowOff + highOff <= 9)
            target = highDb > lowDb ? c + highOff : c - lowOff;
        else
            target = highOff < lowOff ? c + highOff : c - lowOff;
    } else if (lowDb > t) {
        target = c - lowOff;
    } else if (highDb > t) {
        target = c + highOff;
    }
    if (target < 0) {
        rx.m_LockCount = std::max(0, rx.m_LockCount - (rtty ? 3 : 2));
        return;
    }
    const int hz = FreqOfBin(target, p);
    const int d = hz - f;
    if (std::abs(d) >= W)
        return;
    const double s = rx.m_Speed;
    int band;
    if (rx.m_Mode == 0)
        band = static_cast<int>(s);
    else if (rx.m_Mode == 1)
        band = static_cast<int>(2.0 * s);
    else if (Is170(rx.m_Mode))
        band = static_cast<int>(rx.m_pDem->m_Shift);
    else
        band = static_cast<int>(1.2 * s);
    if (rx.m_AFCHold == 0 && rx.m_LockCount >= 9 && std::abs(rx.m_AvgAFC - hz) < band) {
        const int ad = std::abs(d);
        if (ad < 30 || (IsBPSK(rx.m_Mode) && ad < 50) || (rtty && ad <= 219)) {
            rx.m_pDem->SetCarrierFreq(GetSignalFreq(sp, p, rx, hz, 50, 600));
        } else {
            const int step = ad <= 79 ? d / 3 : (ad <= 159 ? d / 8 : d / 10);
            rx.m_pDem->SetCarrierFreq(f + step);
        }
    }
    rx.m_LockCount++;
    rx.m_AvgAFC = static_cast<int>(rx.m_FAVG.DoZ(hz));
}

// BPSK capture: a signal within this many Hz of the carrier is brought
// onto it in two blocks, before the first word; the phase-locked loop pulls
// in the last few Hz by itself.
constexpr int kCaptureHz = 25;
constexpr double kCaptureMinStep = 5.0;      // Hz the loop may not pull by itself
constexpr double kCaptureAgree = 2.0;        // Hz between two blocks' estimates
constexpr int kCaptureLevel = 1000;          // peak over average, level units
constexpr int kCaptureKeyedBlocks = 16;      // blocks after the squelch opens that GMSK and FSK are caught in
constexpr int kQpskLongCaptureRun = 2;       // agreeing pairs of blocks in a row that move a QPSK carrier far
constexpr int kQpskClearSN = 2000;           // level units (20 dB): a signal clear enough to move at once
constexpr double kQpskEarlyTrackBaud = 62.5; // QPSK from this rate tracks a clear signal from the start
constexpr int kOpenSquelch = 49;             // squelch levels up to this keep it open
constexpr int kQpskCentreHold = 48;          // blocks (9 s) a QPSK reading holds the band centre off

// The centre of a BPSK signal near f: the power centroid of the band that
// stands out of the window f +- (capture width + the signal's half width),
// with sub-bin resolution (the idle's two lines weigh alike); 0 when no
// signal stands out or what does is wider than the signal.
double CaptureFreq(const int *sp, const StgFFTParams &p, const CRxSet &rx, int f, double beyond = 0.0)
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

// QPSK's estimate: the window a symbol rate wider must show the same signal.
// A station just beyond the capture's reach shows only its near side (or
// one line of its idle) in the window, which reads as a signal within it:
// the carrier moved off the clicked station to sit between the two, where
// the decoder read neither, until the other station's over ended.
double QpskCaptureFreq(const int *sp, const StgFFTParams &p, const CRxSet &rx, int f)
{
    const double c = CaptureFreq(sp, p, rx, f);
    if (c == 0.0)
        return 0.0;
    const double wide = CaptureFreq(sp, p, rx, f, rx.m_Speed);
    return wide != 0.0 && std::fabs(wide - c) <= rx.m_Speed / 8.0 ? c : 0.0;
}

// QPSK's side of the capture, once two blocks agreed on a signal at est:
// the smallest move (Hz) it takes now, or 0 for none.
double QpskCaptureStep(CRxSet &rx, double est)
{
    CDecPSK &dec = rx.m_pDem->m_DecPSK;
    // While the decoder reads the signal at its carrier the spectrum has
    // nothing to add: in noise two blocks can agree on a stretch of noise
    // beside the signal and throw the carrier off a signal it was reading.
    if (dec.ReadsWell()) {
        dec.m_CaptureRun = 0;
        return 0.0;
    }
    // A move on a weak signal beyond what the decoder's own tracking pulls
    // in takes one agreeing block more: before the decoder has shown that
    // it reads it, noise has time to agree with itself that far off (at
    // -14 dB six hertz beside a signal on frequency, where the carrier
    // then lost it for the rest of the over).
    const double away = std::fabs(est - rx.m_pDem->m_Carrier);
    const bool doubt = away >= rx.m_Speed / 6.0 && rx.m_SN < kQpskClearSN;
    if (++dec.m_CaptureRun < (doubt ? kQpskLongCaptureRun : 1))
        return 0.0;
    // The decoder's own tracking reaches an eighth of the symbol rate (3.9
    // Hz at 31.25 Bd); further off it settles a quarter of the rate away,
    // where its measurement holds steady (locked) but its symbols do not
    // decode. Once it holds the signal, the spectrum of data (wider and less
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

// The carrier has been moved to f: the frequency control and the capture
// start again from there, and a QPSK decoder gets its symbols to pull in.
void CarrierMoved(CRxSet &rx, double f)
{
    rx.m_FAVG.Reset(f);
    rx.m_AvgAFC = static_cast<int>(f);
    rx.m_AgreeCount = 0;
    rx.m_CaptureFreq = rx.m_CapturePrior = 0.0;
    rx.m_CaptureIdle = 0;
    if (IsQPSK(rx.m_Mode)) {
        rx.m_pDem->m_DecPSK.m_CaptureRun = 0;
        rx.m_pDem->m_DecPSK.m_CaptureSettle = CDecPSK::kQualitySymbols;
    }
}

// A QPSK decoder that reads the signal with its carrier a quarter of the
// symbol rate away and not at it has settled where its frequency
// measurement folds over: the carrier moves that quarter towards the side
// where the spectrum shows the signal (a weak signal's spectrum places it
// within a few hertz at best, but on the right side of a quarter away).
bool QpskTurn(CRxSet &rx, double est)
{
    CDecPSK &dec = rx.m_pDem->m_DecPSK;
    const double toward = est - rx.m_pDem->m_Carrier;
    if (!dec.TurnWanted() || std::fabs(toward) < rx.m_Speed / 8.0)
        return false;
    dec.TakeTurn();
    const double f = rx.m_pDem->m_Carrier + std::copysign(rx.m_Speed / 4.0, toward);
    rx.m_pDem->SetCarrierFreq(f);
    CarrierMoved(rx, f);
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
    if ((std::fabs(toward) >= rx.m_Speed / 16.0 && toward * step < 0.0) ||
        std::fabs(f - rx.m_SetFreq) > kCaptureHz + kCaptureAgree)
        return false;
    dec.TakeEighth(side);
    rx.m_pDem->SetCarrierFreq(f);
    CarrierMoved(rx, f);
    return true;
}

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
// BPSK moves the carrier only this far or further: nearer, the
// phase-locked loop pulls in by itself (a signal 3 Hz off at -7 dB it
// holds too loosely to read the first word well). The idle's two lines
// place the signal within a fraction of a hertz; the spread spectrum of
// data, whose power balance noise tilts, only within several.
constexpr double kBpskIdleMinStep = 2.0;
constexpr double kBpskDataMinStep = 10.0;
// Bits BPSK's decoder lets pass after the capture has moved the carrier
// before it frames a word again: the loop's jump reads as a stray bit, in
// noise a few bits after the move.
constexpr int kBpskSettleBits = 8;
// BPSK moves up to this far slide the carrier under the loop.
constexpr double kBpskSlideHz = 6.0;
// An idle the averaged spectrum shows and this block alone shows within
// this many hertz of it is placed well enough to slide onto at once: noise
// practically never puts two lines a symbol rate apart into the average,
// and the block's own lines agreeing says it is no leftover of blocks past.
// Our own preamble is over in three blocks and a half; a slide a block
// later leaves the loop pulling in during the first character.
constexpr double kBpskConfirmHz = 1.0;
// Blocks the BPSK carrier loop holds a signal that open the squelch
// whatever the level (noise alone holds it one block in hundreds).
constexpr int kBpskHeldOpen = 3;
// The count of those blocks goes up to this and down by one a block the loop
// does not hold: the squelch stays open through a loose block or two.
constexpr int kBpskHeldKeep = 5;
// Blocks a BPSK signal off the carrier may hold the squelch closed while
// the capture agrees on it.
constexpr int kBpskSquelchHold = 4;
// Blocks (ten seconds) the capture remembers another signal it saw beside
// the one it found: meanwhile it moves the carrier no further than a
// slide. Of two signals 30 Hz apart the window shows both only at times;
// once the wanted over ended the estimate, still holding some of it, read
// the two as one between them and took the carrier there.
constexpr int kBpskCrowdBlocks = 54;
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
// Hz around where such a station is now that the capture keeps away from.
constexpr double kBpskDriftKeep = 8.0;

// Power of a spectrum value, in units of the 0 level.
double SpectrumPower(int v, int logScale)
{
    return std::pow(10.0, SpectrumLevel(v, logScale) / 1090.0);
}

struct BpskEstimate {
    double hz = 0.0; // 0: none
    bool idle = false;
    bool strong = false;    // the idle's weaker line stands kBpskStrongLine over the noise
    bool confirmed = false; // this block alone shows the idle where the average does
    bool alone = true;      // no other signal stands out in the window
};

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
// another signal meanwhile and the loop holds none. While such a station is
// within the capture's reach the carrier moves no further than a slide and
// never towards it, the AFC makes no averaged steps after it, and a carrier
// the capture took off the click (the moving station's idle was all there
// was) goes back to where the channel was set.
void TrackDrift(CRxSet &rx, double c, bool others, const StgFFTParams &p)
{
    const double block = p.blockSize / p.sampleRate;
    std::vector<double> &track = rx.m_CaptureTrack;
    if (c != 0.0 && others)
        rx.m_CaptureOthers = kBpskDriftBlocks;
    else if (rx.m_CaptureOthers > 0)
        rx.m_CaptureOthers--;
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
    // A lone signal drifting is the clicked one, and the loop that holds it
    // takes the carrier along.
    if (rx.m_CaptureOthers == 0 || rx.m_pDem->BpskHolds())
        return;
    rx.m_DriftFreq = mean + slope * (n - 1.0 - xm);
    rx.m_DriftRate = slope;
    CDEMFSK &dem = *rx.m_pDem;
    if (std::fabs(dem.m_Carrier - rx.m_SetFreq) > kBpskSlideHz) {
        dem.SetCarrierFreq(rx.m_SetFreq);
        dem.m_Dec.HoldFraming(kBpskSettleBits + CBpskSequence::kDepth);
        CarrierMoved(rx, rx.m_SetFreq);
    }
    track.clear();
}

// A QPSK estimate beyond the capture's reach is another station, and the
// side it stands on is remembered for a while: once the clicked station
// starts, the window reads both spectra as one signal between them, and the
// capture moved the carrier 20 Hz towards the other (a QPSK63 over beside a
// BPSK31 station 50 Hz below, on the air before it, was lost).
void QpskNoteOther(CRxSet &rx, double c)
{
    if (c != 0.0 && std::fabs(c - rx.m_SetFreq) > kCaptureHz + kCaptureAgree) {
        rx.m_CaptureCrowd = kBpskCrowdBlocks;
        rx.m_CaptureOtherSide = c > rx.m_SetFreq ? 1 : -1;
    } else if (rx.m_CaptureCrowd > 0 && --rx.m_CaptureCrowd == 0) {
        rx.m_CaptureOtherSide = 0;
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
bool CaptureBpsk(CRxSet &rx, const int *sp, const StgFFTParams &p, int f, int open)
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
    const bool within = std::fabs(c - rx.m_SetFreq) <= kCaptureHz + kCaptureAgree;
    if (qpsk)
        QpskNoteOther(rx, c);
    if (qpsk && open && c != 0.0 && within && (QpskTurn(rx, c) || QpskEighth(rx, c)))
        return false;
    const double previous = rx.m_CaptureFreq;
    const double prior = rx.m_CapturePrior;
    rx.m_CapturePrior = bpsk ? previous : 0.0;
    rx.m_CaptureFreq = c;
    rx.m_CaptureIdle = e.idle ? rx.m_CaptureIdle + 1 : 0;
    if (bpsk)
        TrackDrift(rx, c, !e.alone, p);
    if (bpsk && c != 0.0 && !e.alone && rx.m_pDem->BpskHolds())
        rx.m_CaptureCrowd = kBpskCrowdBlocks;
    else if (bpsk && rx.m_CaptureCrowd > 0)
        rx.m_CaptureCrowd--;
    // A strong idle needs only the block before to agree, and so does an idle
    // both blocks showed near enough to slide onto: its two lines place it
    // well enough, and a short preamble is over before a third block reads it.
    // An idle near enough that this block confirms needs no other.
    const double off = std::fabs(c - rx.m_pDem->m_Carrier);
    const bool oneBlock = e.confirmed && off <= kBpskSlideHz;
    const bool twoBlocks = e.strong || oneBlock || (e.idle && rx.m_CaptureIdle >= 2 && off <= kBpskSlideHz);
    // A signal near enough for the carrier to slide onto it is read while
    // it does: holding the squelch would lose a short preamble's first word.
    const bool pending = e.idle && off > kBpskSlideHz && off <= kCaptureHz + kCaptureAgree;
    if (!oneBlock && (c == 0.0 || previous == 0.0 || std::fabs(c - previous) > kCaptureAgree)) {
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
    if (qpsk)
        minStep = QpskCaptureStep(rx, est);
    const double d = std::fabs(est - rx.m_pDem->m_Carrier);
    // A confirmed idle near enough to slide onto is slid onto while the
    // squelch is still closed: a weak signal opens it late in a short
    // preamble, and the loop would still be pulling in at the first word.
    if ((!open && !oneBlock) || minStep <= 0.0 || d < minStep || d > kCaptureHz + kCaptureAgree)
        return pending;
    // BPSK follows the clicked signal only. A signal the loop holds at the
    // carrier is that one: a station beside it (its nearer line, or both
    // signals' spectra read as one) moves the carrier only as near as the
    // loop would pull by itself. Nor does the capture go further from where
    // the channel was set than its range: a station 30 Hz from a weaker
    // wanted one took the carrier, and its text was printed.
    // Nor, further than a slide, onto a signal with another beside it in the
    // window: of two, the capture cannot tell the clicked one (a weak wanted
    // station took the stronger one's idle 30 Hz away for its own); nor
    // while it still remembers another beside it.
    if ((bpsk || qpsk) && std::fabs(est - rx.m_SetFreq) > kCaptureHz + kCaptureAgree)
        return false;
    if (bpsk && d > kBpskSlideHz && (rx.m_pDem->BpskHolds() || !e.alone || rx.m_CaptureCrowd > 0))
        return false;
    // Nor a QPSK carrier towards a station seen beyond its reach.
    if (qpsk && rx.m_CaptureOtherSide * (est - rx.m_pDem->m_Carrier) > 0.0)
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
            rx.m_pDem->m_Dec.HoldFraming(kBpskSettleBits + CBpskSequence::kDepth);
    }
    CarrierMoved(rx, est);
    return false;
}

} // namespace

int SpectrumLevel(int v, int logScale)
{
    if (logScale)
        return static_cast<int>(v * kLogScaleFactor);
    const double r = v / 3.7605;
    return static_cast<int>((std::log10(r * r * r * r + 28145.8) - 4.4494132) * 1090.0);
}

int GetSignalFreq(const int *sp, const StgFFTParams &p, const CRxSet &rx, int f, int w, int threshold)
{
    if (IsMFSK(rx.m_Mode))
        return f;
    const bool wide = Is170(rx.m_Mode);
    const double shift = rx.m_pDem ? rx.m_pDem->m_Shift : rx.m_RxShift;
    if (wide) {
        if (rx.m_RxIndex == 0 && !rx.m_AFC)
            return f;
        w = static_cast<int>(shift + 30.0);
    }
    int lo = static_cast<int>(static_cast<double>(f - w) * p.fftSize / p.fftRate);
    int hi = static_cast<int>(static_cast<double>(f + w) * p.fftSize / p.fftRate);
    if (lo < 0) {
        hi -= lo;
        lo = 0;
    }
    hi = std::min(hi, p.bins - 1);
    if (lo >= hi)
        return f;
    int max = 0;
    long long sum = 0;
    for (int k = lo; k < hi; k++) {
        max = std::max(max, sp[k]);
        sum += sp[k];
    }
    const int avg = static_cast<int>(sum / (hi - lo));
    if (SpectrumLevel(max, p.logScale) - SpectrumLevel(avg, p.logScale) < threshold)
        return f;
    const int m = (max + 2 * avg) / 3;
    int first = 0, last = 0;
    for (int k = lo; k <= hi; k++) {
        if (sp[k] >= m) {
            if (!first)
                first = k;
            last = k;
        }
    }
    const int span = std::abs(last - first);
    if (wide) {
        if (span < static_cast<int>((shift - 20.0) * p.fftSize / p.fftRate) ||
            span > static_cast<int>((shift + 30.0) * p.fftSize / p.fftRate))
            return f;
    } else if (span > static_cast<int>((rx.m_Speed + 10.0) * p.fftSize / p.fftRate)) {
        return f;
    }
    return FreqOfBin((first + last) / 2, p);
}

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
    if (n <= kMfskCountMax) {
        n++;
        if (dem.m_pMFSK && dem.m_pMFSK->GetMetric(0) >= 800)
            n += 8;
    }
    // Neighbours are read around the peak: keep one bin inside the spectrum.
    lo = std::max(lo, 1);
    hi = std::min(hi, p.bins - 2);
    // A peak outside the tone set tells where the set really is (shown
    // with the AFC off). The decoder's measurement below does not wait for
    // a peak: a weak signal seldom shows one.
    int g = 0;
    bool edge = false; // and it may move the carrier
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
        const int near = Bin(kMfskEdgeMoveHz, p) + 1;
        const int far = Bin(kMfskBesideHz, p);
        const auto strong = [&](int from, int to) { // anything in bins [from, to]
            int v = 0;
            for (int k = std::max(from, 1); k <= std::min(to, p.bins - 2); k++)
                v = std::max(v, sp[k]);
            const int over = SpectrumLevel(v, p.logScale) - SpectrumLevel(avg, p.logScale);
            return over >= kMfskBesideOver ? 1u : 0u;
        };
        rx.m_MfskBesideLow = (rx.m_MfskBesideLow << 1) | strong(lo, setLo - 1);
        rx.m_MfskBesideHigh = (rx.m_MfskBesideHigh << 1) | strong(setHi + 1, hi);
        rx.m_MfskFarLow = (rx.m_MfskFarLow << 1) | strong(setLo - far, setLo - near);
        rx.m_MfskFarHigh = (rx.m_MfskFarHigh << 1) | strong(setHi + near, setHi + far);
        if (SpectrumLevel(sp[peak], p.logScale) - SpectrumLevel(avg, p.logScale) >= kMfskPeakOverAverage) {
            double pos = peak;
            if (sp[peak - 1] < sp[peak] && sp[peak + 1] < sp[peak]) {
                const double a = sp[peak] - sp[peak - 1];
                const double b = sp[peak] - sp[peak + 1];
                pos = peak + 0.5 * (a - b) / (a + b);
            }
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
            // now and then, as its data sends it; another station there
            // (a BPSK31 signal beside the tones) shows in block after block.
            if (g) {
                const bool up = peakHz > f;
                const unsigned seen = up ? rx.m_MfskBesideHigh : rx.m_MfskBesideLow;
                const unsigned beyond = up ? rx.m_MfskFarHigh : rx.m_MfskFarLow;
                edge = std::abs(g - f) <= kMfskEdgeMoveHz &&
                       std::popcount(seen & 0xFFu) < kMfskBesideSteady &&
                       std::popcount(beyond & 0xFFu) < kMfskBesideSteady;
            }
        }
    }

    const int carrier = static_cast<int>(dem.m_Carrier);
    double shift = 0.0;
    if (dem.m_pMFSK && dem.m_pMFSK->GetAFCShift(shift)) {
        const double v = shift + dem.m_Carrier;
        rx.m_FAVG.Do(v);
        rx.m_AvgAFC = static_cast<int>(rx.m_FAVG.Do(v) + 0.5);
        dem.m_MeasFreq = rx.m_AvgAFC;
        if (correcting && rx.m_AvgAFC != carrier)
            dem.SetCarrierFreq(rx.m_AvgAFC);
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

bool CatchMfskIdle(CRxSet &rx, const int *sp, const StgFFTParams &p, int f)
{
    if (!rx.m_pDem || !rx.m_pDem->m_pMFSK || p.afcWidth == 0)
        return false;
    CDEMFSK &dem = *rx.m_pDem;
    // A stream the decoder reads is where it is: a tone its data holds for
    // a few symbols would look like an idle.
    if (dem.m_pMFSK->m_UsedMetric >= kMfskIdleMetric) {
        rx.m_MfskIdleBlocks = 0;
        return false;
    }
    // Where the set puts its idle tone (symbol value 0).
    const double w = dem.m_MFSKBW;
    double idle = f;
    if (p.rxCenterMfsk)
        idle = rx.m_Mode == 7 ? f + 0.5 * w : f - 0.5 * w;
    // The idle is the set's edge: looked at beside it out to
    // kMfskIdleLoneHz, and on the tones' side across the whole set.
    const bool lower = rx.m_Mode == 7;
    const int reach = Bin(kMfskIdleLoneHz, p);
    const int across = Bin(w + kMfskIdleLoneHz, p);
    const int below = lower ? across : reach;
    const int above = lower ? reach : across;
    const int lo = std::max(Bin(idle - kMfskIdleSearchHz, p), below + 1);
    const int hi = std::min(Bin(idle + kMfskIdleSearchHz, p) + 1, p.bins - above - 2);
    if (hi <= lo) {
        rx.m_MfskIdleBlocks = 0;
        return false;
    }
    int peak = lo;
    for (int k = lo; k <= hi; k++)
        if (sp[k] > sp[peak])
            peak = k;
    // Lone: nothing else there as strong (the tones of an over's data, a
    // BPSK31 station's idle, two lines 31 Hz apart, or its text, a hump as
    // wide), and well over the band around it.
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
        } else {
            far = std::max(far, sp[k]);
        }
    }
    const int level = SpectrumLevel(sp[peak], p.logScale);
    const bool lone = count > 0 && level - SpectrumLevel(near, p.logScale) >= kMfskIdleLone &&
                      level - SpectrumLevel(far, p.logScale) >= kMfskIdleOverTones &&
                      level - SpectrumLevel(static_cast<int>(sum / count), p.logScale) >= kMfskIdleOverNoise;
    if (!lone) {
        rx.m_MfskIdleBlocks = 0;
        return false;
    }
    rx.m_MfskIdleBlocks = std::abs(peak - rx.m_MfskIdleBin) <= 1 ? rx.m_MfskIdleBlocks + 1 : 1;
    rx.m_MfskIdleBin = peak;
    if (rx.m_MfskIdleBlocks < kMfskIdleBlocks)
        return false;
    double pos = peak;
    if (sp[peak - 1] < sp[peak] && sp[peak + 1] < sp[peak]) {
        const double a = sp[peak] - sp[peak - 1];
        const double b = sp[peak] - sp[peak + 1];
        pos = peak + 0.5 * (a - b) / (a + b);
    }
    const double d = pos * p.fftRate / p.fftSize - idle;
    if (std::fabs(d) < kMfskIdleMoveHz)
        return false;
    const double carrier = dem.m_Carrier + d;
    dem.SetCarrierFreq(carrier);
    rx.m_FAVG.Reset(carrier);
    rx.m_AvgAFC = static_cast<int>(carrier + 0.5);
    dem.m_MeasFreq = carrier;
    return true;
}

void CalcStgFFT(CRxSet &rx, const int *sp, const StgFFTParams &p)
{
    if (!rx.m_pDem)
        return;
    CDEMFSK &dem = *rx.m_pDem;
    const int f = static_cast<int>(dem.m_Carrier);
    const bool mfsk = IsMFSK(rx.m_Mode);
    const bool wide = Is170(rx.m_Mode);

    // Levels of the noise, the signal peak and the overall maximum.
    Windows win = ChannelWindows(rx, f, p);
    const int m0 = Bin(kLowestHz, p);
    if (win.sL == win.sH) {
        win.sL = win.sH - 1;
        win.sH = win.sH + 1;
    }
    win.sL = std::max(win.sL, m0);
    const int start = std::max(win.oL, m0);
    const int end = std::min(win.oH, p.bins);
    int noise = 0, peak = 0, maximum = 0;
    if (start < end) {
        long long noiseSum = 0, middleSum = 0;
        int noiseCnt = 0, middleCnt = 0;
        for (int k = start; k < end; k++) {
            maximum = std::max(maximum, sp[k]);
            if (k >= win.sL && k <= win.sH) {
                peak = std::max(peak, sp[k]);
            } else if (k >= win.mL && k <= win.mH) {
                middleSum += sp[k];
                middleCnt++;
            } else {
                noiseSum += sp[k];
                noiseCnt++;
            }
        }
        noise = noiseCnt ? static_cast<int>(noiseSum / noiseCnt) : 0;
        const int middle = middleCnt ? static_cast<int>(middleSum / middleCnt) : 0;
        if (!noiseCnt || middle < noise)
            noise = middle;
    }
    rx.m_NoiseAvg = (noise + rx.m_NoiseAvg) / 2;
    rx.m_MaxAvg = (maximum + rx.m_MaxAvg) / 2;
    rx.m_PeakAvg = (peak + rx.m_PeakAvg) / 2;
    rx.m_NoiseLevel = p.tx == 1 ? 0 : SpectrumLevel(rx.m_NoiseAvg, p.logScale);
    rx.m_MaxLevel = SpectrumLevel(rx.m_MaxAvg, p.logScale);
    rx.m_SigLevel = SpectrumLevel(rx.m_PeakAvg, p.logScale);
    const int q = std::min(2048, rx.m_SN - 500);

    // Squelch. A good MFSK stream keeps it open however weak it looks.
    const int old = rx.m_SQ;
    const CDecMFSK *decoder = dem.m_pMFSK.get();
    int open;
    bool forced = false;
    if (p.tx != 1 && mfsk && p.metricSqMfsk) {
        open = (decoder ? decoder->GetMetric(0) : 0) >= rx.m_SQLevel ? 1 : 0;
    } else if (decoder && decoder->m_UsedMetric >= kGoodStream) {
        open = 1;
        forced = q < rx.m_SQLevel;
    } else {
        // An MFSK signal that its tones show clearly over the noise opens it
        // too: MFSK reads far deeper than its spectrum shows a level, and a
        // squelch that closes in the middle of an over drops characters.
        // So does a BPSK signal the carrier loop has held for a while: on a
        // busy band the stations beside it fill the band the noise level is
        // read from, and the clicked one never stood out of it.
        // A block the neighbours' beats loosen the hold does not close it.
        if (IsBPSK(rx.m_Mode) && dem.BpskHolds())
            rx.m_HeldBlocks = std::min(rx.m_HeldBlocks + 1, kBpskHeldKeep);
        else
            rx.m_HeldBlocks = std::max(rx.m_HeldBlocks - 1, 0);
        open = q >= rx.m_SQLevel || rx.m_SQLevel <= kOpenSquelch || (decoder && decoder->SignalHeard()) ||
                       rx.m_HeldBlocks >= kBpskHeldOpen
                   ? 1
                   : 0;
    }
    const bool active = dem.m_AfcTrack && p.afcWidth != 0 && p.tx != 1;
    const bool bpskCapture = IsBPSK(rx.m_Mode) && active;
    if (bpskCapture) {
        // BPSK estimates while the squelch is still closed too, so that the
        // blocks that open it already agree and the carrier moves at once
        // (onto an idle this block confirms a few hertz off, it slides
        // before the squelch opens); a signal that opens it off the carrier
        // keeps it closed (a few blocks at most) until the carrier is on the
        // signal, so nothing read off frequency is printed.
        const bool pending = CaptureBpsk(rx, sp, p, f, open);
        if (open && !old && pending && rx.m_CaptureHold < kBpskSquelchHold) {
            open = 0;
            rx.m_CaptureHold++;
        } else if (!open) {
            rx.m_CaptureHold = 0;
        }
    }
    rx.m_SQ = open;
    // A squelch that gates holds QPSK's first words until they read as code.
    dem.m_DecPSK.m_HoldUnread = IsQPSK(rx.m_Mode) && rx.m_SQLevel > kOpenSquelch ? 1 : 0;
    // RTTY's likewise, until a run of characters frames cleanly.
    dem.m_HoldUnread = IsRTTY(rx.m_Mode) && rx.m_SQLevel > kOpenSquelch ? 1 : 0;
    if (open) {
        rx.m_SQCount++;
        if (!old) {
            dem.m_BlockCount = 0;
            dem.m_Dec.m_Rtty.m_fig = 0;
            rx.m_MBCSH = 0;
            if (p.receiving) {
                rx.m_PeakSig = 0;
                rx.m_AvgSig.Create(32);
            }
        }
    } else {
        rx.m_SQCount = 0;
    }

    // The demodulator's own AFC.
    dem.m_AfcOnClear = 0;
    if (rx.m_AFCStartHold > 0) {
        rx.m_AFCStartHold--;
        dem.m_AfcOn = 0;
        // At 62.5 and 125 Bd a short over's first call is sent within the
        // seconds the AFC waits after the receiver starts, and the decoder's
        // symbols garble a sixteenth to an eighth of the symbol rate off (4
        // and 8 Hz): its own tracking, which follows the symbols rather than
        // the spectrum, acts on a signal it measures clearly, before the
        // squelch has opened too (a short idle is over by then).
        dem.m_AfcOnClear = IsQPSK(rx.m_Mode) && rx.m_Speed >= kQpskEarlyTrackBaud ? 1 : 0;
    } else if (wide) {
        dem.m_AfcOn = open && rx.m_SQCount >= 5 && rx.m_SN > 1099 ? 1 : 0;
    } else {
        dem.m_AfcOn = open;
    }

    if (rx.m_LevelSkip > 0) {
        rx.m_LevelSkip--;
        return;
    }

    rx.m_SN = rx.m_SigLevel - rx.m_NoiseLevel;
    rx.m_ClockTrack = rx.m_SN >= 300 ? 1 : 0;
    dem.m_Dec.SetMeasClock(rx.m_SN >= (wide ? 2000 : 2300) ? 1 : 0);

    // Frequency control.
    const double bw = SearchBandWidth(rx);
    // QPSK's band-centre step is for a signal too far off for the
    // decoder's own tracking, which it cannot read. A station beside the
    // clicked one inside the search window (a BPSK31 station 45 Hz from
    // QPSK63, within its own width) pulls the band's centre between the
    // two: the step took the carrier off the clicked station while the
    // decoder was reading it, for as long as both sent. Blocks the decoder
    // reads well where the station was clicked hold the step off; as many
    // that it does not let it work again. Not at 31.25 Bd: a signal half
    // the symbol rate off reads as well as one on the carrier (the code
    // reads a half turn as none), and 15.6 Hz is within the capture's
    // reach: held, it was never pulled in and printed as garbage.
    if (IsQPSK(rx.m_Mode) && rx.m_Speed / 2.0 > kCaptureHz + kCaptureAgree) {
        const bool reads = dem.m_DecPSK.ReadsWell() != 0;
        if (open && reads && std::fabs(dem.m_Carrier - rx.m_SetFreq) <= rx.m_Speed / 8.0)
            rx.m_CentreHold = std::min(rx.m_CentreHold + 1, kQpskCentreHold);
        else if (!reads && rx.m_CentreHold > 0)
            rx.m_CentreHold--;
    }
    const auto estimate = [&] {
        const int est =
            GetSignalFreq(sp, p, rx, f, static_cast<int>(bw * 0.75), open ? 600 : p.afcLevel * 100 + 450);
        rx.m_AvgAFC = static_cast<int>(rx.m_FAVG.DoZ(est));
    };
    // GMSK and FSK are caught as BPSK is, but only in the first seconds after
    // the squelch opens: their idle is two lines around the carrier, their
    // data leans to one tone for a while and would pull the estimate off.
    const bool keyed = (rx.m_Mode == 0 || rx.m_Mode == 1) && rx.m_SQCount <= kCaptureKeyedBlocks;
    if (bpskCapture) {
        // Above, with the squelch.
    } else if (active && open && (IsPSK(rx.m_Mode) || keyed)) {
        CaptureBpsk(rx, sp, p, f, open);
    } else {
        // A fast QPSK signal that the decoder reads clearly an eighth of the
        // symbol rate to one side is moved onto before the squelch opens, as
        // kalvi-rx (its squelch open) does: with QPSK63's narrower symbol
        // filter the reading settles later, and a short idle was over by
        // the time the squelch opened, the first call garbled.
        if (active && IsQPSK(rx.m_Mode)) {
            const double c = QpskCaptureFreq(sp, p, rx, f);
            QpskNoteOther(rx, c);
            if (rx.m_Speed >= kQpskEarlyTrackBaud && c != 0.0 &&
                std::fabs(c - rx.m_SetFreq) <= kCaptureHz + kCaptureAgree)
                QpskEighth(rx, c);
        }
        rx.m_CaptureFreq = 0.0;
        rx.m_CapturePrior = 0.0;
        rx.m_CaptureIdle = 0;
        rx.m_CaptureSpectra.clear();
    }
    // The idle before an MFSK over shows where its tones lie, to the tone,
    // before the squelch opens on a weak one.
    if (active && mfsk && CatchMfskIdle(rx, sp, p, f)) {
    } else if (!active) {
        if (mfsk)
            DoAFCMFSK(rx, sp, p, f, 0);
        else
            estimate();
    } else {
        bool go;
        if (rx.m_Mode == 0 || IsPSK(rx.m_Mode))
            go = rx.m_SQCount < 8 ? q >= rx.m_MaxLevel / 3 : rx.m_PrevSQ;
        else if (mfsk)
            // From the moment the squelch opens: the idle that leads an
            // MFSK over is the one stretch whose lowest tone shows where the
            // tone set lies, and it is over before the signal's level has
            // risen to half the spectrum's maximum.
            go = rx.m_SQCount < 8 ? open : rx.m_PrevSQ;
        else
            go = rx.m_SQCount < 32 ? q >= rx.m_MaxLevel / 2 : rx.m_PrevSQ;
        if (go) {
            if (mfsk) {
                if (!forced)
                    DoAFCMFSK(rx, sp, p, f, 1);
            } else {
                estimate();
                // BPSK's capture, knowing the signal's shape, does this
                // step's work: the band's centre of power moved the carrier
                // between the wanted station and one beside it.
                if (open && !bpskCapture) {
                    const int d = std::abs(f - rx.m_AvgAFC);
                    const int limit = std::max(static_cast<int>(0.5 * bw), p.afcWidth);
                    const int small = static_cast<int>(0.2 * bw);
                    // Nor does it take a QPSK carrier to a station beyond
                    // the capture's reach from where the channel was set:
                    // once the clicked one's over ended, it walked onto one
                    // 40 Hz away and printed its text.
                    const bool far = IsQPSK(rx.m_Mode) &&
                                     std::fabs(rx.m_AvgAFC - rx.m_SetFreq) > kCaptureHz + kCaptureAgree;
                    if (d < small || d >= limit || far || rx.m_CentreHold > 0) {
                        rx.m_AgreeCount = 0;
                    } else if (++rx.m_AgreeCount >= (IsPSK(rx.m_Mode) ? 6 : 8)) {
                        dem.SetCarrierFreq(f + static_cast<int>((rx.m_AvgAFC - f) * 0.75));
                    }
                }
            }
        } else if (p.afcWidth < 51 || mfsk) {
            rx.m_AvgAFC = f;
        } else {
            WideSearch(rx, sp, p, f);
        }
    }

    rx.m_PrevSQ = open;
    if (open) {
        rx.m_AFCHold = static_cast<int>(p.sampleRate * 3.0 / p.blockSize);
    } else if (rx.m_AFCHold > 0) {
        rx.m_AFCHold--;
        rx.m_LockCount = 0;
    }

    int m = static_cast<int>((rx.m_SN - 500) * 0.01);
    if (p.tx != 1) {
        if (p.logScale && m >= 32)
            m += static_cast<int>((m - 32) * 0.357);
        else if (!p.logScale && m >= 38)
            m += static_cast<int>((m - 38) * 1.75);
    }
    m = std::clamp(m, 0, 96);
    rx.m_SNMeter = m;
    if (p.receiving) {
        rx.m_PeakSig = std::max(rx.m_PeakSig, m);
        if (open)
            rx.m_AvgSig.Do(m);
    }
}
