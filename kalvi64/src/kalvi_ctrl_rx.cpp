// CKalviCtrl's receiver: each input block through every channel, the spectrum, scope and characters.
#include <algorithm>
#include <cmath>

#include "core/modes.h"
#include "core/stg_fft.h"
#include "core/varicode.h"
#include "kalvi_ctrl.h"

// Works through all blocks waiting at the input. The device is looked up again on each pass, since
// both the reopening and the host's callbacks can change its state.
void CKalviCtrl::OnWaveIn()
{
    while (m_Wave->IsInOpen() && m_Wave->GetInBC() > 0) {
        if (!m_Wave->InRead(m_Block)) {
            m_Wave->InClose();
            OpenSound(0);
            FireError(1);
        }
        DoDem();
        // A callback inside DoDem may have asked for the engine's destruction, so no further block
        // is started.
        if (m_DestroyPending)
            return;
    }
}

// Characters reach the host from inside the sample loop, before this block's spectrum exists;
// carrier and timing reports come after it. TxBlock and ToTX use the same path to run the engine's
// own signal through the receivers.
void CKalviCtrl::DoDem()
{
    // The notches are left out while the engine hears its own transmission (m_TX is 1) but stay in
    // with the external loop (2).
    const bool notch = m_TX != 1 && m_Notches.m_nCount > 0 && m_Notches.m_nTaps > 0;
    for (int i = 0; i < kBlockSize; i++) {
        double x = m_Block[i];
        if (m_HPFOn) {
            x = std::trunc(m_HPF.Do(x));
            // Only the stored sample is limited to 16 bits; x goes on unlimited, so 40000.7 is
            // stored as 32767 and passed on as 40000. TxBlock writes m_Block after this call, so
            // the filtered samples are also the ones it sends.
            m_Block[i] = static_cast<int16_t>(std::clamp(x, -32768.0, 32767.0));
        }
        if (notch) {
            x = std::trunc(m_Notches.m_FIR.Do(x));
            m_Block[i] = static_cast<int16_t>(std::clamp(x, -32768.0, 32767.0));
        }
        // The decimator says when an output sample is ready. At the default rates, 11025 and
        // 5512.5, that is one for every two inputs, or 1024 per block.
        if (m_Decm.Do(x))
            DoDemSample(m_Decm.m_O);
        m_FFTIn[i] = x;
        m_BlockIn[i] = x;
    }
    try {
        m_FFT.Calc(m_FFTIn, m_DispBins, 1090.0, m_FFTSmoothing, m_Spectrum);
    } catch (...) {
        // The levels of this block use the previous spectrum.
        m_FFT.InitFFT(m_FFTSize);
        m_FFT.m_Busy = 0;
    }
    StgFFTParams p;
    p.fftSize = m_FFTSize;
    p.fftRate = m_FFTSampleFreq;
    p.bins = m_DispBins;
    p.afcWidth = m_AFCWidth;
    p.afcLevel = m_AFCLevel;
    p.tx = m_TX;
    p.receiving = m_TX == 0;
    p.logScale = m_FFT.m_Type == 0;
    p.rxCenterMfsk = m_CenterMFSK;
    p.metricSqMfsk = m_MetricSqMFSK;
    p.blockSize = kBlockSize;
    p.sampleRate = m_SampleFreq;
    p.silent = std::all_of(m_FFTIn, m_FFTIn + kBlockSize, [](double x) { return x == 0.0; }) ? 1 : 0;
    p.samples = m_BlockIn;
    p.sampleCount = kBlockSize;
    for (CRxSet &rx : m_RxSet) {
        if (rx.m_pDem)
            CalcStgFFT(rx, m_Spectrum, p);
    }
    FireDrawFFT(m_DispBins);
    ChannelBlock(0);
    // m_SubMax is read again on each pass because a callback may switch sub-channels on or off.
    for (int i = 1; i <= m_SubMax && i < kChannels; i++)
        ChannelBlock(i);
}

void CKalviCtrl::ChannelBlock(int index)
{
    CRxSet &rx = m_RxSet[index];
    if (!rx.m_pDem)
        return;
    CDEMFSK &dem = *rx.m_pDem;
    // The overload mark is held at 0 during the engine's own transmission.
    rx.m_Over = m_TX == 1 ? 0 : dem.m_AGC.GetOver();
    if (rx.m_AFC) {
        dem.UpdateBPF();
        // Adding 0.5 rounds to the nearest whole frequency: 1750.6 becomes 1751. The callback runs
        // only when this rounded value changes, so small movements of the carrier stay silent.
        const int c = static_cast<int>(dem.m_Carrier + 0.5);
        if (index == 0)
            m_RxCarrier = static_cast<int16_t>(c);
        if (c != rx.m_CarrierFreq) {
            rx.m_CarrierFreq = c;
            if (m_Active && m_Cb.rxcarrier)
                m_Cb.rxcarrier(m_Cb.ctx, index, c);
            // The host may have switched the channel off inside the callback. For the same reason
            // the demodulator is fetched afresh below instead of using dem again.
            if (!rx.m_pDem)
                return;
        }
    }
    CDEMFSK &d = *rx.m_pDem;
    const auto report = [&](int value, int unit) {
        rx.m_LastTiming = value;
        if (m_Active && m_Cb.timing)
            m_Cb.timing(m_Cb.ctx, index, value, unit);
    };
    if (IsRTTY(rx.m_Mode)) {
        const CFAVG &pa = d.m_Dec.m_PeriodAvg;
        // The average period in samples becomes hundredths of a millisecond: 110.25 samples at
        // 5512.5 give 20 ms, reported as 2000. Until m_Cnt reaches half of m_Max the value is 0.
        const int value =
            pa.m_Max > 2 * pa.m_Cnt ? 0 : static_cast<int>(pa.m_Avg * 1000.0 / d.m_Dec.m_SampleFreq * 100.0);
        if (value != rx.m_LastTiming)
            report(value, 1);
    } else if (IsMFSK(rx.m_Mode)) {
        // The main channel reports its MFSK clock after every block; the
        // sub-channels, as the other modes, when it changed.
        const int value = d.GetClockError();
        if (index == 0 && m_Active && m_Cb.timing)
            m_Cb.timing(m_Cb.ctx, index, value, 0);
        if (value != rx.m_LastTiming)
            report(value, 0);
    } else if (index != 0 || m_ATC) {
        const int value = d.GetClockError();
        // ToRX hands this value back to SetTmg when reception resumes in a mode other than MFSK.
        if (index == 0)
            m_LastClockError = value;
        if (value != rx.m_LastTiming)
            report(value, 0);
    }
}

void CKalviCtrl::DoDemSample(double d)
{
    // DoSetBPF sets this count to drop samples after the band-pass has become shorter.
    if (m_DemSkip > 0) {
        m_DemSkip--;
        return;
    }
    for (int i = 0; i <= m_SubMax && i < kChannels; i++) {
        CRxSet &rx = m_RxSet[i];
        if (!rx.m_pDem)
            continue;
        if (rx.m_pDem->Do(d, rx.m_SQ, rx.m_ClockTrack)) {
            // One sample can complete several characters, so they are read until -1. The
            // demodulator is checked before each read because the rxchar callback may delete the
            // channel.
            for (;;) {
                if (!rx.m_pDem)
                    break;
                const int code = rx.m_pDem->GetData();
                if (code == -1)
                    break;
                PutDumpChar(code, i);
                if (m_DestroyPending)
                    return;
            }
        }
        if (i == 0 && m_CollectType && rx.m_pDem)
            Scope(*rx.m_pDem);
    }
}

// Type 2 records two values for every sample and draws whenever the buffer is full. The other
// types record only while the timing lock holds, once per change of the timing value, and draw
// when the lock ends.
void CKalviCtrl::Scope(CDEMFSK &dem)
{
    CCOLLECT &c1 = m_Collect[0];
    CCOLLECT &c2 = m_Collect[1];
    const auto fire = [&] {
        if (m_Active && m_Cb.drawwave)
            m_Cb.drawwave(m_Cb.ctx, c1.m_Cnt, c1.m_Buf.data(), c2.m_Buf.data());
        // The counts are cleared only after the callback, which gets c1.m_Cnt as the length of
        // both traces.
        c1.m_Cnt = 0;
        c2.m_Cnt = 0;
    };
    if (m_CollectType == 2) {
        c1.Do(dem.GetS());
        c2.Do(static_cast<int>(dem.m_d));
        if (c1.m_Max && c1.m_Cnt >= c1.m_Max)
            fire();
        return;
    }
    const int tmg = dem.GetTmg();
    const bool fresh = tmg != m_LastTmg;
    m_LastTmg = tmg;
    if (dem.GetTmgLock()) {
        if (fresh) {
            c1.Do(tmg * 16384);
            c2.Do(dem.GetS());
            m_Collecting = 1;
            // In MFSK a full buffer is drawn without waiting for the lock to end. A zero m_Max
            // means the buffers have no length yet, and nothing is drawn.
            if (IsMFSK(m_RxSet[0].m_Mode) && c1.m_Max && c1.m_Cnt >= c1.m_Max)
                fire();
        }
    } else if (m_Collecting) {
        if (c1.m_Max)
            fire();
        m_Collecting = 0;
    }
}

// RTTY codes pass as they are, with 0 dropped; MFSK codes are already characters, and the other
// modes' codes go through the Varicode table first. In a double-byte charset a lead byte waits in
// m_MBCSH for the next code: 0x82 then 0xA0 goes out as the single character 0x82A0.
void CKalviCtrl::PutDumpChar(int code, int index)
{
    CRxSet &rx = m_RxSet[index];
    if (IsRTTY(rx.m_Mode)) {
        if (!code)
            return;
    } else {
        if (!IsMFSK(rx.m_Mode))
            code = g_VariCode.Index2Mbcs(code, rx.m_fJA && !rx.m_fMBCS);
        if (rx.m_fMBCS) {
            if (code > 255)
                return;
            if (rx.m_MBCSH) {
                code = (rx.m_MBCSH << 8) | code;
                rx.m_MBCSH = 0;
            } else if (rx.m_MBCS.IsLead(static_cast<unsigned char>(code))) {
                rx.m_MBCSH = code;
                return;
            }
        }
    }
    char text[3];
    int n = 0;
    if (code > 255)
        text[n++] = static_cast<char>((code >> 8) & 0xff);
    text[n++] = static_cast<char>(code & 0xff);
    text[n] = 0;
    // The text holds the high byte first. The numeric copy is 16 bits signed, so 0x82A0 arrives as
    // -32096 and the host must read it as unsigned.
    if (m_Active && m_Cb.rxchar)
        m_Cb.rxchar(m_Cb.ctx, index, text, static_cast<int16_t>(code));
}

// While the engine is inactive only the index is kept. Otherwise all demodulators get the new
// length together, which lets the sub-channels share channel 0's filter line.
void CKalviCtrl::DoSetBPF(int index)
{
    CRxSet &rx0 = m_RxSet[0];
    const int old = rx0.m_pDem ? rx0.m_pDem->m_BpfTaps : g_tBpfTaps[m_BpfIndex];
    m_BpfIndex = index;
    if (!m_Active || !rx0.m_pDem)
        return;
    const int taps = g_tBpfTaps[index];
    rx0.m_pDem->MakeBPF(taps);
    for (int i = 1; i < kChannels; i++) {
        if (!m_RxSet[i].m_pDem)
            continue;
        m_RxSet[i].m_pDem->MakeBPF(taps);
        m_RxSet[i].m_pDem->m_pShared = &rx0.m_pDem->m_BPF;
    }
    if (m_Wave->IsInOpen()) {
        // A filter delays the signal by about half its length, and this evens out the change.
        // Going from 64 to 48 taps skips 8 samples; going from 48 to 64 feeds 8 zeros.
        const int d = old - taps;
        if (d >= -1) {
            m_DemSkip = d / 2;
        } else {
            for (int i = 0; i < -(d / 2); i++)
                DoDemSample(0.0);
        }
    }
}

void CKalviCtrl::InitCollect()
{
    CRxSet &rx0 = m_RxSet[0];
    if (!m_Active || !rx0.m_pDem)
        return;
    const double rate = IsMFSK(rx0.m_Mode) ? rx0.m_pDem->m_MFSKBaud : rx0.m_Speed;
    // The buffer holds m_CollectLen symbols: 14 symbols at 5512.5 samples per second and 50 baud
    // give 1543 samples.
    const int n = static_cast<int>(m_CollectLen * m_DemSampleFreq / rate);
    m_Collect[0].Create(n);
    m_Collect[1].Create(n);
}

// The int channel makes this a separate overload from the interface's int16_t one. It only carries
// channel 0's speed over to the modulator.
void CKalviCtrl::SetSpeed(int channel, double baud)
{
    if (channel == 0 && m_Active) {
        m_Mod.m_Speed = baud;
        m_Mod.Create();
    }
}

void CKalviCtrl::InitCollect(int channel, int length)
{
    if (channel != 0)
        return;
    // The length is kept even while the engine is inactive, when the call below returns without
    // creating buffers.
    m_CollectLen = std::clamp(length, 4, 24);
    InitCollect();
}

// The filter belongs to channel 0's demodulator, so the pointer is good only as long as that
// exists; without one the result is null.
const CFIR2 *CKalviCtrl::MainBPF(int *taps)
{
    const CRxSet &rx = m_RxSet[0];
    if (taps)
        *taps = rx.m_pDem ? rx.m_pDem->m_BpfTaps : g_tBpfTaps[0];
    return rx.m_pDem ? &rx.m_pDem->m_BPF : nullptr;
}
