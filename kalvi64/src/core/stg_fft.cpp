// Channel levels, squelch and frequency control from the block spectrum.
#include "core/stg_fft.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/capture.h"
#include "core/capture_bpsk.h"
#include "core/capture_click.h"
#include "core/capture_line.h"
#include "core/capture_probe.h"
#include "core/capture_qpsk.h"
#include "core/capture_rtty.h"
#include "core/capture_rules.h"
#include "core/dec_mfsk.h"
#include "core/idle_pair.h"
#include "core/mfsk_catch.h"
#include "core/modes.h"
#include "core/rx_set.h"
#include "core/spectrum_bins.h"

namespace
{

using namespace stg;

constexpr int kOpenSquelch = 49; // squelch levels up to this keep it open

// Width of the received signal for the search; the QPSK modes take the
// BPSK width.
double SearchBandWidth(const CRxSet &rx)
{
    return IsQPSK(rx.m_Mode) ? rx.m_Speed : rx.GetBandWidth();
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
        rx.m_IdleSearch.turned = false;
    }
    rx.m_LockCount++;
    rx.m_AvgAFC = static_cast<int>(rx.m_FAVG.DoZ(hz));
}

} // namespace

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

void CalcStgFFT(CRxSet &rx, const int *sp, const StgFFTParams &p)
{
    if (!rx.m_pDem)
        return;
    CDEMFSK &dem = *rx.m_pDem;
    dem.m_DecPSK.BlockRead();
    // QPSK31's click kept, before any road here may move the carrier.
    if (IsQPSK(rx.m_Mode) && rx.m_Speed < kQpsk.earlyTrackBaud && dem.m_AfcTrack && p.afcWidth != 0 &&
        p.tx != 1) {
        KeepQpskAtClick(rx);
        NoteQpskCrowd(rx, sp, p);
        QpskProbePull(rx);
    } else {
        dem.m_QpskWait = false;
        dem.m_QpskCrowd = 0;
        dem.m_QpskAtClick.Stop();
        dem.m_QpskProbes.Stop();
    }
    // A QPSK station's idle, told among its neighbours' by a finer
    // spectrum than this block's, moves the carrier before anything here
    // reads the block around it.
    QpskIdlePull(rx, p);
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
    // Digital silence (a file, a muted input) shows no noise floor at all:
    // the floor stays where band noise, or the channel's start, left it, so
    // that a signal after it is caught as one after noise (measured against
    // the floor of exact zeros, its own onset stood out as another signal).
    if (!p.silent)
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
    // A good stream whose spectrum shows no level over the noise: the
    // frequency control, which reads the spectrum too, leaves it alone.
    // Against the level the open squelch reads (none), so that the window
    // catches as kalvi-rx does.
    bool faint = false;
    if (p.tx != 1 && mfsk && p.metricSqMfsk) {
        open = (decoder ? decoder->GetMetric(0) : 0) >= rx.m_SQLevel ? 1 : 0;
    } else if (decoder && decoder->m_UsedMetric >= kMfsk.goodStream) {
        open = 1;
        faint = q < 0;
    } else {
        // An MFSK signal that its tones show clearly over the noise opens it
        // too: MFSK reads far deeper than its spectrum shows a level, and a
        // squelch that closes in the middle of an over drops characters.
        // So does a BPSK signal the carrier loop has held for a while: on a
        // busy band the stations beside it fill the band the noise level is
        // read from, and the clicked one never stood out of it.
        // A block the neighbours' beats loosen the lock does not close it.
        // And RTTY characters that frame clearly, their tones standing far
        // above each other: two stations 10 dB stronger 300 Hz either side
        // kept it closed through most of an over kalvi-rx read whole.
        // And QPSK symbols that decode as code more clearly than noise's
        // ever do, block after block: among BPSK31 stations a few dB
        // stronger the squelch never opened on an over kalvi-rx read whole.
        if ((IsBPSK(rx.m_Mode) && dem.BpskLocked()) || (IsQPSK(rx.m_Mode) && dem.m_DecPSK.ReadsCodeClearly()))
            rx.m_LockedBlocks = std::min(rx.m_LockedBlocks + 1, kBpsk.lockedKeep);
        else
            rx.m_LockedBlocks = std::max(rx.m_LockedBlocks - 1, 0);
        open = q >= rx.m_SQLevel || rx.m_SQLevel <= kOpenSquelch || (decoder && decoder->SignalHeard()) ||
                       rx.m_LockedBlocks >= kBpsk.lockedOpen || (IsRTTY(rx.m_Mode) && dem.RttyHeard())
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
        KeepAtClick(rx);
        const bool pending = CaptureCarrier(rx, sp, p, f, open);
        PlaceOnCarrierLine(rx);
        if (open && !old && pending && rx.m_CaptureShut < kBpsk.squelchShutBlocks) {
            open = 0;
            rx.m_CaptureShut++;
        } else if (!open) {
            rx.m_CaptureShut = 0;
        }
    } else {
        dem.ForgetBpskLines();
    }
    rx.m_SQ = open;
    dem.m_HeldCarrier = IsQPSK(rx.m_Mode) && rx.m_HeldBlocks > 0 ? rx.m_HeldFreq : 0.0;
    dem.m_HeldReach = HeldReach(rx);
    // A squelch that gates holds QPSK's first words until they read as code.
    dem.m_DecPSK.m_HoldUnread = IsQPSK(rx.m_Mode) && rx.m_SQLevel > kOpenSquelch ? 1 : 0;
    // RTTY's likewise, until its characters frame clearly.
    dem.m_HoldUnread = IsRTTY(rx.m_Mode) && rx.m_SQLevel > kOpenSquelch ? 1 : 0;
    // BPSK's, until the level of the signal that opened it shows whose they are.
    dem.m_BpskHoldUnread = IsBPSK(rx.m_Mode) && rx.m_SQLevel > kOpenSquelch ? 1 : 0;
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
        dem.m_AfcOnClear = IsQPSK(rx.m_Mode) && rx.m_Speed >= kQpsk.earlyTrackBaud ? 1 : 0;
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
    // reads well where the station was clicked keep the step waiting; as many
    // that it does not let it work again. Not at 31.25 Bd: a signal half
    // the symbol rate off reads as well as one on the carrier (the code
    // reads a half turn as none), and 15.6 Hz is within the capture's
    // reach: held, it was never pulled in and printed as garbage.
    if (IsQPSK(rx.m_Mode) && rx.m_Speed / 2.0 > kReach.pullHz + kReach.agreeHz) {
        const bool reads = dem.m_DecPSK.ReadsWell() != 0;
        if (open && reads && std::fabs(dem.m_Carrier - rx.m_SetFreq) <= rx.m_Speed / 8.0)
            rx.m_CentreWait = std::min(rx.m_CentreWait + 1, kQpsk.centreWaitBlocks);
        else if (!reads && rx.m_CentreWait > 0)
            rx.m_CentreWait--;
    }
    const auto estimate = [&] {
        const int est =
            GetSignalFreq(sp, p, rx, f, static_cast<int>(bw * 0.75), open ? 600 : p.afcLevel * 100 + 450);
        rx.m_AvgAFC = static_cast<int>(rx.m_FAVG.DoZ(est));
    };
    // GMSK and FSK are caught as BPSK is, but only in the first seconds after
    // the squelch opens: their idle is two lines around the carrier, their
    // data leans to one tone for a while and would pull the estimate off.
    const bool keyed = (rx.m_Mode == 0 || rx.m_Mode == 1) && rx.m_SQCount <= kReach.keyedBlocks;
    if (bpskCapture) {
        // Above, with the squelch.
    } else if (active && open && (IsPSK(rx.m_Mode) || keyed)) {
        CaptureCarrier(rx, sp, p, f, open);
    } else {
        // A fast QPSK signal that the decoder reads clearly an eighth of the
        // symbol rate to one side is moved onto before the squelch opens, as
        // kalvi-rx (its squelch open) does: with QPSK63's narrower symbol
        // filter the reading settles later, and a short idle was over by
        // the time the squelch opened, the first call garbled.
        if (active && IsQPSK(rx.m_Mode)) {
            const double c = QpskCaptureFreq(sp, p, rx, f);
            QpskNoteOther(rx, c);
            if (rx.m_Speed >= kQpsk.earlyTrackBaud && c != 0.0 && rx.m_NearestRun == 0 && WithinReach(rx, c))
                QpskEighth(rx, c);
        }
        rx.m_CaptureFreq = 0.0;
        rx.m_CapturePrior = 0.0;
        rx.m_CaptureIdle = 0;
        if (!(active && IsQPSK(rx.m_Mode)))
            rx.m_CaptureSpectra.clear();
    }
    // RTTY reads its tone pair in every block, the squelch open or not: a
    // pair clicked 20 Hz off reads garbled and opens no squelch of frames.
    if (active && IsRTTY(rx.m_Mode))
        CaptureRtty(rx, sp, p);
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
            // Every block, the squelch open or not: it gates what is
            // printed, not what is caught. The idle that leads an MFSK over
            // is the one stretch whose lowest tone shows where the tone set
            // lies, and a weak over's squelch opened after it: the window
            // read a whole over a tone off that kalvi-rx, its squelch open,
            // read whole.
            go = true;
        else
            go = rx.m_SQCount < 32 ? q >= rx.m_MaxLevel / 2 : rx.m_PrevSQ;
        if (go) {
            if (mfsk) {
                if (!faint)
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
                    // 40 Hz away and printed its text. From 62.5 Bd, nor
                    // anywhere while the capture remembers the clicked
                    // station among neighbours (the centre lies between
                    // them), nor towards one it saw beyond its reach.
                    const bool fast = rx.m_Speed >= kQpsk.earlyTrackBaud;
                    // The step goes three quarters of the way to the centre.
                    const double step = (rx.m_AvgAFC - f) * 0.75;
                    // Nor, while the capture holds an over, towards a
                    // centre beyond that over's idle line, nor further
                    // from where it was held than its reach: a station
                    // coming on beside it pulls the centre its way. Nor
                    // towards a station the capture left for a signal
                    // nearer the click: it pulls the centre its way too.
                    // Nor, at 31.25 Bd, off a station an idle named while
                    // the carrier is still on it and it is remembered.
                    const bool far =
                        IsQPSK(rx.m_Mode) &&
                        (!WithinReach(rx, rx.m_AvgAFC) ||
                         (rx.m_OtherStation != 0.0 && (rx.m_OtherStation - f) * (rx.m_AvgAFC - f) > 0) ||
                         (fast && (rx.m_NearestBlocks > 0 || rx.m_NeighbourSide * (rx.m_AvgAFC - f) > 0)) ||
                         (rx.m_HeldBlocks > 0 && std::fabs(rx.m_AvgAFC - rx.m_HeldFreq) > rx.m_Speed / 2.0) ||
                         !WithinHeld(rx, f + step) || !QpskKeepAllows(rx, f + step) || OnNamedStation(rx, f));
                    // At 31.25 Bd, nor before the capture, which knows the
                    // signal's shape, has seen one within its reach on the
                    // side the step goes, since the blocks began to agree
                    // (where the band's centre lies, while the decoder reads
                    // a signal at the carrier): a BPSK31 station 6-10 dB
                    // stronger 40 Hz away pulled the band's centre towards
                    // itself, before the over or when it came on in the
                    // middle, and the step took the carrier off the clicked
                    // station to where the decoder read neither. A signal
                    // seen beyond the centre counts only while the decoder
                    // reads the carrier badly: while it still reads some
                    // code there (a weak station beside a stronger one) the
                    // carrier is on that station, the signal seen beyond is
                    // the neighbour pulling the centre, and the step took
                    // the carrier off a station the AFC off read better.
                    // Read poorly is also not yet read enough to tell (not
                    // ReadsBadly, which waits): an off-click reads nothing.
                    const double seen = rx.m_CaptureFreq;
                    const bool readsPoorly = dem.m_DecPSK.ReadCost() > CDecPSK::kReadsBadly;
                    const bool seenAtCentre = seen != 0.0 && std::fabs(seen - rx.m_AvgAFC) <= small;
                    if (d < small || d >= limit || far || rx.m_CentreWait > 0) {
                        rx.m_AgreeCount = 0;
                        rx.m_CentreSeen = 0;
                    } else {
                        if (seen != 0.0 && WithinReach(rx, seen) &&
                            (seen - f) * (rx.m_AvgAFC > f ? 1 : -1) >= small && (seenAtCentre || readsPoorly))
                            rx.m_CentreSeen = 1;
                        if (++rx.m_AgreeCount >= (IsPSK(rx.m_Mode) ? 6 : 8) &&
                            (!IsQPSK(rx.m_Mode) || fast ||
                             (rx.m_CentreSeen && (readsPoorly || seenAtCentre)))) {
                            dem.SetCarrierFreq(f + static_cast<int>(step));
                            rx.m_IdleSearch.turned = false;
                        }
                    }
                }
            }
        } else if (p.afcWidth < 51) {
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
