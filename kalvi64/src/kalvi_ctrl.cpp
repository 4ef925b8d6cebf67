#include "kalvi_ctrl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/encode.h"
#include "core/host_folder.h"
#include "core/mfsk_params.h"
#include "core/mode_names.h"
#include "core/modes.h"
#include "core/stg_fft.h"
#include "core/varicode.h"

namespace
{
// MFSK frequency-control count past the widest search (the tone spacing
// takes over above it).
constexpr int kMfskAfcSettled = 43;

std::once_flag g_SetUpOnce;
int g_Lang = 0;
std::string g_HostFolder;

// The thread language as a Windows language number, from the locale
// variables: only the languages that change the engine's defaults matter.
int LanguageFromLocale()
{
    const char *names[] = {"LC_ALL", "LANG"};
    for (const char *name : names) {
        const char *v = std::getenv(name);
        if (!v || !*v)
            continue;
        std::string s(v);
        if (s.rfind("ja", 0) == 0)
            return 1041;
        if (s.rfind("ko", 0) == 0)
            return 1042;
        if (s.rfind("zh_TW", 0) == 0)
            return 1028;
        if (s.rfind("zh_CN", 0) == 0)
            return 2052;
        return 0x0409;
    }
    return 0x0409;
}
} // namespace

void CKalviCtrl::ProcessSetUp()
{
    std::call_once(g_SetUpOnce, [] {
        g_HostFolder = GetHostFolder();
        g_Lang = LanguageFromLocale();
        switch (g_Lang) {
        case 1028:
            g_DefaultCharset = 136;
            break;
        case 1041:
            g_DefaultCharset = 128;
            break;
        case 1042:
            g_DefaultCharset = 129;
            break;
        case 2052:
            g_DefaultCharset = 134;
            break;
        default:
            g_DefaultCharset = 0;
            break;
        }
        g_DefaultMode = g_DefaultCharset ? 0 : 4;
        InitVariCode();
    });
}

int CKalviCtrl::DefaultCharset()
{
    return g_DefaultCharset;
}

CKalviCtrl::CKalviCtrl()
{
    static const int carriers[kChannels] = {1750, 1600, 1900, 1450, 2050, 750, 1000, 1250, 1500};
    for (int i = 0; i < kChannels; i++) {
        m_RxSet[i].m_RxIndex = i;
        m_RxSet[i].m_CarrierFreq = carriers[i];
        m_Charset[i] = static_cast<int16_t>(g_DefaultCharset);
    }
    m_Decm.SetCutOffSource(&m_DecmCutOff);
    m_Notches.m_SampleFreq = m_FFTSampleFreq;
    m_Mod.m_Encode.SetHost(GetCharThunk, this);
    m_Wave = CreateSoundCard();
    m_Wave->SetLoop(&m_Loop);
}

CKalviCtrl::~CKalviCtrl()
{
    if (m_Active) {
        m_Active = 0;
        CloseAll();
    }
    m_Wave->InClose();
    m_Wave->OutAbort();
}

void CKalviCtrl::SetCallbacks(const TKalviCallbacks *cb)
{
    if (cb)
        std::memcpy(&m_Cb, cb, sizeof(m_Cb));
    else
        std::memset(&m_Cb, 0, sizeof(m_Cb));
}

void CKalviCtrl::SetBActive(int active)
{
    m_Active = active ? 1 : 0;
    if (m_Active)
        OpenAll();
    else
        CloseAll();
}

void CKalviCtrl::FireDrawFFT(int count)
{
    if (m_Cb.drawfft)
        m_Cb.drawfft(m_Cb.ctx, count, m_Spectrum);
}

void CKalviCtrl::FireError(int code)
{
    if (m_Active && m_Cb.error)
        m_Cb.error(m_Cb.ctx, code);
}

void CKalviCtrl::OpenAll()
{
    CRxSet &rx = m_RxSet[0];
    if (!rx.IsActive())
        rx.Create(0, this);
    // The sample-rate set-up: the library runs at 11025 Hz only.
    SAMPFREQ = m_SampleFreq;
    m_FFTSampleFreq = m_SampleFreq;
    m_Notches.m_SampleFreq = m_FFTSampleFreq;
    m_OutAmp = std::min(31774.0, m_ModGain < 1024 ? 1024.0 : double(m_ModGain));
    m_FFT.InitFFT(m_FFTSize);
    std::fill(std::begin(m_Spectrum), std::end(m_Spectrum), 0);
    m_Decm.SetSampleFreq(1, m_SampleFreq);
    m_Mod.SetMFSKType(rx.m_MFSKType);
    m_Mod.m_SampleFreq = m_SampleFreq + m_TxOffset;
    m_Mod.Create();
    rx.SetSampleFreq(m_DemSampleFreq);
    m_CollectLen = IsRTTY(rx.m_Mode) ? 7 : 14;
    InitCollect();
    m_HPF.Create(1, 300.0, m_SampleFreq, 2, 1, 0.3);
    m_Mod.m_Speed = rx.m_Speed;
    m_Mod.Create();
    m_Mod.m_Mode = rx.m_Mode;
    m_Mod.Create();
    rx.SetMFSKType(rx.m_MFSKType);
    rx.SetMode(rx.m_Mode);
    if (rx.m_pDem) {
        rx.m_pDem->m_Speed = rx.m_Speed;
        rx.m_pDem->Create();
    }
    rx.SetCarrierFreq(m_RxCarrier);
    if (rx.m_pDem) {
        rx.m_pDem->m_Dec.m_Atc = m_ATC;
        rx.m_pDem->m_AfcTrack = rx.m_AFC;
    }
    m_Mod.SetCarrierFreq(m_TxCarrier);
    for (CRxSet &r : m_RxSet) {
        if (r.m_pDem) {
            r.m_pDem->m_Dec.SetATCSpeed(m_ATCSpeed);
            r.m_pDem->m_Dec.SetATCLimit(m_ATCLimit);
        }
    }
    m_Notches.Create();
    const int hold = static_cast<int>(m_SampleFreq * 3.0 / kBlockSize);
    for (CRxSet &r : m_RxSet)
        r.m_AFCStartHold = r.m_AFCHold = hold;
    rx.m_MBCS.Create(static_cast<unsigned char>(m_Charset[0] & 0xFF));
    rx.m_fJA = m_Charset[0] == 128;
    m_Mod.m_Encode.m_JA = rx.m_fJA;
    OpenSound(0);
    DoSetBPF(m_BpfIndex);
    if (!m_Active)
        return;
    if (m_Cb.txcarrier)
        m_Cb.txcarrier(m_Cb.ctx, m_TxCarrier);
    if (m_Cb.rxcarrier)
        m_Cb.rxcarrier(m_Cb.ctx, 0, m_RxCarrier);
    if (m_Cb.mode)
        m_Cb.mode(m_Cb.ctx, 0, rx.m_Mode, g_tModeNames[rx.m_Mode]);
    if (m_Cb.speed)
        m_Cb.speed(m_Cb.ctx, 0, rx.GetSpeed());
}

void CKalviCtrl::CloseAll()
{
    if (m_TX)
        ToRX();
    m_Collect[0].Delete();
    m_Collect[1].Delete();
    m_Collecting = 0;
    for (CRxSet &rx : m_RxSet)
        rx.Delete();
    m_SubMax = 0;
    m_Loop.KillTimer();
    m_Wave->InClose();
    m_Wave->OutAbort();
}

// ---- sound ----

int CKalviCtrl::OpenSound(int dir)
{
    const int ok = dir ? m_Wave->OutOpen(kBlockSize) : m_Wave->InOpen(kBlockSize);
    if (ok)
        return ok;
    if (m_Loop.TimerOn())
        return 0;
    if (m_Active)
        FireDrawFFT(0);
    m_RetryCountdown = m_Wave->GetTimeout();
    m_RetryDir = dir;
    m_Loop.SetTimer(kRetryTimerMs);
    return 0;
}

void CKalviCtrl::OnTimer()
{
    if (m_RetryDir) {
        if (m_Wave->OutOpen(kBlockSize)) {
            std::memset(m_Block, 0, sizeof m_Block);
            while (m_Wave->IsOutOpen() && !m_Wave->IsOutBufFull() && m_Wave->OutWrite(m_Block)) {
            }
            m_Loop.KillTimer();
            return;
        }
    } else if (m_Wave->InOpen(kBlockSize)) {
        m_Loop.KillTimer();
        return;
    }
    m_RetryCountdown -= kRetryTimerMs;
    if (m_RetryCountdown < 0)
        FireError(3);
    if (m_Active)
        FireDrawFFT(0);
}

void CKalviCtrl::SetSoundDevice(std::unique_ptr<CSoundDevice> dev)
{
    m_Wave->InClose();
    m_Wave->OutAbort();
    m_Wave = dev ? std::move(dev) : CreateSoundCard();
    m_Wave->SetLoop(&m_Loop);
    if (!m_Active)
        return;
    // The direction in use opens on the new device (a retry in progress
    // stops once it opens); a transmission goes on from its paused start.
    const int dir = m_TX ? 1 : 0;
    if (OpenSound(dir)) {
        if (m_RetryDir == dir)
            m_Loop.KillTimer();
        if (dir)
            Prefill();
    }
}

void CKalviCtrl::SetSoundFiles(const char *inWav, const char *outWav)
{
    m_PendingFiles = inWav || outWav;
    m_PendingIn = inWav ? inWav : "";
    m_PendingOut = outWav ? outWav : "";
    m_SoundPending = true;
    // From inside a callback the device in use must outlive the call.
    if (m_Depth <= 1)
        ApplyPendingSound();
}

void CKalviCtrl::ApplyPendingSound()
{
    if (!m_SoundPending)
        return;
    m_SoundPending = false;
    if (m_PendingFiles)
        SetSoundDevice(std::make_unique<CWaveFile>(m_PendingIn, m_PendingOut));
    else
        SetSoundDevice(nullptr);
}

void CKalviCtrl::Dispatch()
{
    if (m_InDispatch)
        return;
    m_InDispatch = true;
    m_Loop.BeginDispatch();
    const int in = m_Loop.Take(0);
    const int out = m_Loop.Take(1);
    for (int i = 0; i < in && !m_DestroyPending; i++)
        OnWaveIn();
    for (int i = 0; i < out && !m_DestroyPending; i++)
        OnWaveOut();
    if (!m_DestroyPending && m_Loop.TakeTimer())
        OnTimer();
    if (!m_DestroyPending)
        m_Wave->AfterDispatch();
    m_Loop.EndDispatch();
    m_InDispatch = false;
}

// ---- transmission ----

int CKalviCtrl::GetCharThunk(void *ctx)
{
    return static_cast<CKalviCtrl *>(ctx)->OnGetChar();
}

int CKalviCtrl::OnGetChar()
{
    if (!m_Cb.gettxchar)
        return 0;
    int16_t c = 0;
    m_Cb.gettxchar(m_Cb.ctx, &c);
    if (!c)
        return 0;
    m_CharFetched = 1;
    return static_cast<uint16_t>(c);
}

void CKalviCtrl::SetPTT(int on)
{
    if (m_Active && m_Cb.ptt)
        m_Cb.ptt(m_Cb.ctx, on);
    m_Wave->SetPTT(on);
}

void CKalviCtrl::RunZeros(CRxSet &rx)
{
    for (int i = 0; i < kBlockSize / 2 && rx.m_pDem; i++) {
        if (rx.m_pDem->Do(0.0, 0, 0)) {
            while (rx.m_pDem && rx.m_pDem->GetData() != -1) {
            }
        }
    }
}

void CKalviCtrl::SetTXInternal()
{
    if (m_LoopExt)
        return;
    const double rate = m_SampleFreq + m_TxOffset;
    if (m_RxSet[0].m_pDem)
        m_RxSet[0].m_pDem->SetCarrierFreq(m_TxCarrier * m_SampleFreq / rate);
    for (int i = 0; i < kChannels; i++) {
        CRxSet &rx = m_RxSet[i];
        if (!rx.m_pDem)
            continue;
        CDEMFSK &dem = *rx.m_pDem;
        if (i) {
            const double fs = m_DemSampleFreq / m_SampleFreq * rate;
            if (dem.m_SampleFreq != fs) {
                dem.m_SampleFreq = fs;
                dem.Create();
            }
            if (rx.m_AFC && std::fabs(dem.m_Carrier - m_TxCarrier) < rx.m_Speed / 2.0) {
                rx.SetCarrierFreq(m_TxCarrier);
                if (m_Active && m_Cb.rxcarrier)
                    m_Cb.rxcarrier(m_Cb.ctx, i, m_TxCarrier);
                if (!rx.m_pDem)
                    continue;
            }
        }
        rx.m_Over = 0;
        dem.MakeBPF(8);
        dem.m_Dec.m_Atc = 0;
        dem.m_AfcTrack = 0;
        dem.m_Dec.Create();
        dem.SetTmg(i == 0 ? static_cast<int>((rate / m_SampleFreq - 1.0) * 1000000.0) : 0);
        dem.m_AGC.Reset();
        rx.m_PeakSig = 0;
        rx.m_AvgSig.Create(32);
        RunZeros(rx);
        rx.InitStgFFT();
    }
    // Sub-channels share channel 0's band-pass line only with equal lengths.
    for (int i = 1; i < kChannels; i++) {
        if (m_RxSet[i].m_pDem && m_RxSet[0].m_pDem && m_RxSet[i].m_pDem->m_pShared)
            m_RxSet[i].m_pDem->m_pShared = &m_RxSet[0].m_pDem->m_BPF;
    }
    m_FFTSampleFreq = rate;
}

void CKalviCtrl::ToTX(int arg)
{
    if (!m_Active)
        return;
    const int fromTone = m_Tone;
    m_Tone = 0;
    m_TX = m_LoopExt ? 2 : 1;
    if (!m_LoopExt) {
        m_Wave->InClose();
        m_Loop.KillTimer();
    }
    CRxSet &rx0 = m_RxSet[0];
    if (m_NET && m_TxCarrier != m_RxCarrier) {
        m_TxCarrier = m_RxCarrier;
        m_Mod.SetCarrierFreq(m_TxCarrier);
        if (m_TX == 1)
            rx0.SetCarrierFreq(m_TxCarrier);
        if (m_Cb.txcarrier)
            m_Cb.txcarrier(m_Cb.ctx, m_TxCarrier);
    }
    if (!fromTone)
        m_Mod.Reset();
    m_Mod.m_Encode.Reset(arg);
    if (m_AddStartCR && arg == 0) {
        m_Mod.m_Encode.PutChar('\r');
        m_Mod.m_Encode.PutChar('\n');
    }
    if (!fromTone)
        m_Mod.SetCarrierFreq(m_NET && rx0.m_pDem ? rx0.m_pDem->m_Carrier : double(m_TxCarrier));
    if (rx0.m_pDem)
        rx0.m_pDem->ResetMFSK();
    SetTXInternal();
    m_CharFetched = 0;
    if (!m_Wave->IsOutOpen())
        OpenSound(1);
    if (!fromTone) {
        SetPTT(1);
        std::memset(m_Block, 0, sizeof m_Block);
    }
    if (!m_LoopExt) {
        DoDem();
        if (!m_TX)
            return;
        if (rx0.m_pDem && !IsMFSK(rx0.m_Mode)) {
            for (int i = 0; i < 8192; i++)
                rx0.m_pDem->m_Dec.Do(1.0, 1, 0);
        }
    }
    Prefill();
    if (!m_TX)
        return;
    SetTxState(1);
    if (m_Drain) {
        m_Drain = 1;
        m_Mod.m_Encode.m_ReqRX = 1;
        SetTxState(2);
    }
}

void CKalviCtrl::ToTone()
{
    if (!m_Active)
        return;
    m_Tone = 1;
    m_TX = m_LoopExt ? 2 : 1;
    if (!m_LoopExt) {
        m_Wave->InClose();
        m_Loop.KillTimer();
    }
    if (m_NET && m_TxCarrier != m_RxCarrier) {
        m_TxCarrier = m_RxCarrier;
        m_Mod.SetCarrierFreq(m_TxCarrier);
        if (m_TX == 1)
            m_RxSet[0].SetCarrierFreq(m_TxCarrier);
        if (m_Cb.txcarrier)
            m_Cb.txcarrier(m_Cb.ctx, m_TxCarrier);
    }
    m_Mod.Reset();
    m_Mod.SetCarrierFreq(m_TxCarrier);
    SetTXInternal();
    m_CharFetched = 0;
    if (!m_Wave->IsOutOpen())
        OpenSound(1);
    std::memset(m_Block, 0, sizeof m_Block);
    SetPTT(1);
    Prefill();
    if (m_TX)
        SetTxState(4);
}

void CKalviCtrl::ToRX()
{
    m_Tone = 0;
    m_TX = 0;
    m_Drain = 0;
    m_Mod.m_Encode.m_ReqRX = 0;
    m_Wave->OutAbort();
    SetPTT(0);
    CRxSet &rx0 = m_RxSet[0];
    const int hold = static_cast<int>(m_SampleFreq * 3.0 / kBlockSize);
    if (m_Wave->IsInOpen()) {
        rx0.m_AFCStartHold = hold;
    } else {
        DoSetBPF(m_BpfIndex);
        if (rx0.m_pDem) {
            const double modCarrier = m_Mod.m_CarrierFreq;
            rx0.m_pDem->SetCarrierFreq(
                m_RxCarrier == static_cast<int>(0.5 + modCarrier) ? modCarrier : double(m_RxCarrier));
        }
        const int taps = rx0.m_pDem ? rx0.m_pDem->m_BpfTaps : g_tBpfTaps[m_BpfIndex];
        for (int i = 0; i < kChannels; i++) {
            CRxSet &rx = m_RxSet[i];
            if (!rx.m_pDem)
                continue;
            CDEMFSK &dem = *rx.m_pDem;
            if (i == 0) {
                dem.m_BlockCount = 0;
                dem.m_AfcTrack = rx.m_AFC;
                dem.m_Dec.m_Atc = m_ATC;
                dem.SetTmg(IsMFSK(rx.m_Mode) ? 0 : m_LastClockError);
            } else {
                if (dem.m_SampleFreq != m_DemSampleFreq) {
                    dem.m_SampleFreq = m_DemSampleFreq;
                    dem.Create();
                }
                dem.MakeBPF(taps);
                dem.m_pShared =
                    rx0.m_pDem && rx0.m_pDem->m_BPF.m_Tap == dem.m_BPF.m_Tap ? &rx0.m_pDem->m_BPF : nullptr;
                dem.m_BlockCount = 0;
                dem.m_AfcTrack = rx.m_AFC;
                dem.m_Dec.m_Atc = 1;
                dem.SetTmg(0);
            }
            dem.m_Dec.m_PeriodAvg.Reset();
            dem.ResetMFSK();
            RunZeros(rx);
            if (!rx.m_pDem)
                continue;
            rx.m_pDem->m_AGC.Reset();
            rx.m_Over = 0;
            rx.InitStgFFT();
            rx.m_SQ = 0;
            rx.m_AFCHold = static_cast<int>(m_SampleFreq * 5.0 / kBlockSize);
            rx.m_AFCStartHold = static_cast<int>(m_SampleFreq / kBlockSize);
            rx.m_SQCount = 0;
            rx.m_AgreeCount = 0;
            rx.m_PeakSig = 0;
            rx.m_MFSKAFCCount = 322;
            rx.m_AvgSig.Create(32);
        }
        // A retry still waiting for the output would keep the input from
        // reopening.
        if (m_RetryDir == 1)
            m_Loop.KillTimer();
        OpenSound(0);
        m_FFTSampleFreq = m_SampleFreq;
        m_FFT.InitFFT(m_FFTSize);
    }
    rx0.m_PeakSig = 0;
    rx0.m_AgreeCount = 0;
    rx0.m_MFSKAFCCount = 322;
    SetTxState(0);
}

void CKalviCtrl::Prefill()
{
    while (m_TX && !m_DestroyPending && m_Wave->IsOutOpen() && m_Wave->IsOutFirst() &&
           !m_Wave->IsOutBufFull()) {
        if (TxBlock() != 1)
            break;
    }
}

int CKalviCtrl::TxBlock()
{
    if (m_Tone) {
        for (int i = 0; i < kBlockSize; i++)
            m_Block[i] =
                static_cast<int16_t>(std::clamp(std::trunc(m_Mod.DoCarrier() * m_OutAmp), -32768.0, 32767.0));
    } else {
        for (int i = 0; i < kBlockSize; i++)
            m_Block[i] =
                static_cast<int16_t>(std::clamp(std::trunc(m_Mod.Do() * m_OutAmp), -32768.0, 32767.0));
    }
    if (!m_LoopExt) {
        DoDem();
        if (!m_TX)
            return -1;
    }
    return m_Wave->OutWrite(m_Block) ? 1 : 0;
}

void CKalviCtrl::OnWaveOut()
{
    while (m_TX && !m_DestroyPending && m_Wave->IsOutOpen() && !m_Wave->IsOutBufFull()) {
        const int r = TxBlock();
        if (r < 0)
            return;
        if (r == 0) {
            m_Wave->OutAbort();
            const int reopened = OpenSound(1);
            FireError(1);
            // The new output starts paused and empty: nothing would ever
            // play from it without the start-up fill.
            if (reopened)
                Prefill();
            break;
        }
    }
    DoDrain();
}

void CKalviCtrl::DoDrain()
{
    if (!m_TX || !m_Drain)
        return;
    CENCODE &enc = m_Mod.m_Encode;
    if (m_Tone) {
        if (m_Drain == 1) {
            m_Mod.m_TxKey = 0;
            m_Wave->SetOutBCC(m_Wave->GetOutBC());
            m_Drain = 2;
            SetTxState(3);
        } else if (m_Wave->GetOutBCC() < 0) {
            ToRX();
        }
        return;
    }
    if (enc.GetBufferCount() || !enc.m_Idle)
        return;
    switch (m_Drain) {
    case 1:
        m_Drain = 2;
        if (m_AddStopCR && m_CharFetched) {
            enc.PutChar('\r');
            enc.PutChar('\n');
            SetTxState(3);
        } else {
            enc.m_Stop = 1;
            m_Wave->SetOutBCC(m_Wave->GetOutBC());
            m_Drain = 3;
            SetTxState(3);
        }
        break;
    case 2:
        enc.m_Stop = 1;
        m_Wave->SetOutBCC(m_Wave->GetOutBC());
        m_Drain = 3;
        break;
    default:
        if (m_Wave->GetOutBCC() < 0)
            ToRX();
        else
            m_Mod.m_TxKey = 0;
        break;
    }
}

void CKalviCtrl::SetBTX(int on)
{
    if (!m_Active)
        return;
    if (on && !m_TX)
        ToTX(0);
    else if (!on && m_TX)
        ToRX();
}

void CKalviCtrl::SendTone()
{
    if (m_Active && !m_Tone)
        ToTone();
}

// ---- receive ----

void CKalviCtrl::OnWaveIn()
{
    while (m_Wave->IsInOpen() && m_Wave->GetInBC() > 0) {
        if (!m_Wave->InRead(m_Block)) {
            m_Wave->InClose();
            OpenSound(0);
            FireError(1);
        }
        DoDem();
        if (m_DestroyPending)
            return;
    }
}

void CKalviCtrl::DoDem()
{
    const bool notch = m_TX != 1 && m_Notches.m_nCount > 0 && m_Notches.m_nTaps > 0;
    for (int i = 0; i < kBlockSize; i++) {
        double x = m_Block[i];
        if (m_HPFOn) {
            x = std::trunc(m_HPF.Do(x));
            m_Block[i] = static_cast<int16_t>(std::clamp(x, -32768.0, 32767.0));
        }
        if (notch) {
            x = std::trunc(m_Notches.m_FIR.Do(x));
            m_Block[i] = static_cast<int16_t>(std::clamp(x, -32768.0, 32767.0));
        }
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
    for (int i = 1; i <= m_SubMax && i < kChannels; i++)
        ChannelBlock(i);
}

void CKalviCtrl::ChannelBlock(int index)
{
    CRxSet &rx = m_RxSet[index];
    if (!rx.m_pDem)
        return;
    CDEMFSK &dem = *rx.m_pDem;
    rx.m_Over = m_TX == 1 ? 0 : dem.m_AGC.GetOver();
    if (rx.m_AFC) {
        dem.UpdateBPF();
        const int c = static_cast<int>(dem.m_Carrier + 0.5);
        if (index == 0)
            m_RxCarrier = static_cast<int16_t>(c);
        if (c != rx.m_CarrierFreq) {
            rx.m_CarrierFreq = c;
            if (m_Active && m_Cb.rxcarrier)
                m_Cb.rxcarrier(m_Cb.ctx, index, c);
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
        if (index == 0)
            m_LastClockError = value;
        if (value != rx.m_LastTiming)
            report(value, 0);
    }
}

void CKalviCtrl::DoDemSample(double d)
{
    if (m_DemSkip > 0) {
        m_DemSkip--;
        return;
    }
    for (int i = 0; i <= m_SubMax && i < kChannels; i++) {
        CRxSet &rx = m_RxSet[i];
        if (!rx.m_pDem)
            continue;
        if (rx.m_pDem->Do(d, rx.m_SQ, rx.m_ClockTrack)) {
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

void CKalviCtrl::Scope(CDEMFSK &dem)
{
    CCOLLECT &c1 = m_Collect[0];
    CCOLLECT &c2 = m_Collect[1];
    const auto fire = [&] {
        if (m_Active && m_Cb.drawwave)
            m_Cb.drawwave(m_Cb.ctx, c1.m_Cnt, c1.m_Buf.data(), c2.m_Buf.data());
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
            if (IsMFSK(m_RxSet[0].m_Mode) && c1.m_Max && c1.m_Cnt >= c1.m_Max)
                fire();
        }
    } else if (m_Collecting) {
        if (c1.m_Max)
            fire();
        m_Collecting = 0;
    }
}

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
    if (m_Active && m_Cb.rxchar)
        m_Cb.rxchar(m_Cb.ctx, index, text, static_cast<int16_t>(code));
}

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
    const int n = static_cast<int>(m_CollectLen * m_DemSampleFreq / rate);
    m_Collect[0].Create(n);
    m_Collect[1].Create(n);
}

void CKalviCtrl::SetWMode(int16_t index, int16_t mode)
{
    if (uint16_t(index) >= kChannels || uint16_t(mode) >= kModeCount)
        return;
    CRxSet &rx = m_RxSet[index];
    if (rx.m_Mode == mode)
        return;
    rx.SetMode(mode);
    if (!m_Active)
        return;
    if (index == 0) {
        m_Mod.m_Mode = mode;
        m_Mod.m_Speed = rx.m_Speed;
        m_Mod.Create();
    }
    if (m_Cb.mode)
        m_Cb.mode(m_Cb.ctx, index, mode, g_tModeNames[mode]);
}

void CKalviCtrl::SetSpeed(int16_t index, double speed)
{
    if (uint16_t(index) >= kChannels)
        return;
    CRxSet &rx = m_RxSet[index];
    if (IsMFSK(rx.m_Mode)) {
        int type = MFSK_Speed2Type(speed);
        rx.SetMFSKType(type);
        if (index == 0 && m_Active) {
            m_Mod.SetMFSKType(type);
            InitCollect();
        }
        if (m_Active && m_Cb.speed) {
            double spacing = 15.625;
            MFSK_SetPara(type, nullptr, &spacing, nullptr);
            m_Cb.speed(m_Cb.ctx, index, spacing);
        }
        return;
    }
    if (speed >= 20.0 && speed <= 300.0) {
        rx.SetSpeed(speed);
        if (index == 0 && m_Active) {
            m_Mod.m_Speed = speed;
            m_Mod.Create();
            InitCollect();
        }
    }
    if (m_Active && m_Cb.speed)
        m_Cb.speed(m_Cb.ctx, index, rx.m_Speed);
}

void CKalviCtrl::SetTxCarrier(int16_t freq)
{
    if (freq == m_TxCarrier)
        return;
    m_TxCarrier = freq;
    m_Mod.SetCarrierFreq(freq);
    if (m_Active && m_Cb.txcarrier)
        m_Cb.txcarrier(m_Cb.ctx, freq);
}

void CKalviCtrl::SetWRxCarrier(int16_t index, int16_t freq)
{
    if (uint16_t(index) >= kChannels || freq < 250 || freq > m_UpperCarrier)
        return;
    CRxSet &rx = m_RxSet[index];
    rx.SetCarrierFreq(freq);
    if (index == 0) {
        m_RxCarrier = freq;
        if (m_Active && !m_TX && m_NET)
            SetTxCarrier(freq);
        rx.m_AFCHold = 1;
        rx.m_SQCount = 0;
    }
    if (m_Active && m_Cb.rxcarrier)
        m_Cb.rxcarrier(m_Cb.ctx, index, freq);
}

void CKalviCtrl::SetBAFC(int16_t index, int16_t on)
{
    if (uint16_t(index) >= kChannels)
        return;
    CRxSet &rx = m_RxSet[index];
    rx.m_AFC = on;
    if (!rx.m_pDem)
        return;
    CDEMFSK &dem = *rx.m_pDem;
    dem.m_AfcTrack = on;
    if (on && IsMFSK(rx.m_Mode)) {
        // The MFSK capture restarts from where the demodulator is, past its
        // widest search.
        rx.m_AvgAFC = static_cast<int>(dem.m_Carrier);
        rx.m_FAVG.Reset(dem.m_Carrier);
        dem.m_MeasFreq = dem.m_Carrier;
        rx.m_MFSKAFCCount = std::max(rx.m_MFSKAFCCount, kMfskAfcSettled);
    }
}

void CKalviCtrl::SetBNET(int on)
{
    m_NET = on ? 1 : 0;
    if (m_NET && !m_TX && m_TxCarrier != m_RxCarrier) {
        if (m_Active)
            SetTxCarrier(m_RxCarrier);
        else {
            m_TxCarrier = m_RxCarrier;
            m_Mod.SetCarrierFreq(m_TxCarrier);
        }
    }
    if (m_Active && m_Cb.net)
        m_Cb.net(m_Cb.ctx, m_NET);
}

void CKalviCtrl::SetBReqRX(int on)
{
    if (!m_TX) {
        m_Drain = on ? 1 : 0;
        return;
    }
    // Transmitting: the request marks the encoder's end of transmission.
    if (on && !m_Drain) {
        m_Drain = 1;
        m_Mod.m_Encode.m_ReqRX = 1;
        SetTxState(2);
    } else if (!on && m_Drain == 1) {
        m_Drain = 0;
        m_Mod.m_Encode.m_ReqRX = 0;
        SetTxState(1);
    }
}

void CKalviCtrl::SetTxState(int state)
{
    if (state == m_TxState)
        return;
    m_TxState = state;
    if (m_Active && m_Cb.txstate)
        m_Cb.txstate(m_Cb.ctx, state);
}

void CKalviCtrl::SetWCharset(int16_t index, int16_t charset)
{
    if (uint16_t(index) >= kChannels)
        return;
    m_Charset[index] = charset;
    CRxSet &rx = m_RxSet[index];
    rx.m_MBCS.Create(static_cast<unsigned char>(charset & 0xFF));
    rx.m_fJA = charset == 128;
    if (index == 0)
        m_Mod.m_Encode.m_JA = rx.m_fJA;
}

void CKalviCtrl::SetWAFCLevel(int16_t level)
{
    if (level >= 3 && level <= 60)
        m_AFCLevel = level;
}

void CKalviCtrl::SetWAFCWidth(int16_t width)
{
    if (width >= 0 && width <= 3000)
        m_AFCWidth = width;
}

void CKalviCtrl::SetBRxEnabled(int16_t index, int16_t on)
{
    if (uint16_t(index) >= kChannels)
        return;
    if (index == 0) {
        if ((on != 0) != (m_Active != 0))
            SetBActive(on);
    } else if (on) {
        if (!m_Active)
            SetBActive(1);
        CRxSet &rx = m_RxSet[index];
        if (!rx.IsActive()) {
            rx.Create(1, this);
            rx.SetSampleFreq(m_DemSampleFreq);
            rx.m_MBCS.Create(static_cast<unsigned char>(m_Charset[index] & 0xFF));
            rx.m_fJA = m_Charset[index] == 128;
            if (m_Cb.rxcarrier)
                m_Cb.rxcarrier(m_Cb.ctx, index, rx.m_CarrierFreq);
            if (m_Cb.mode)
                m_Cb.mode(m_Cb.ctx, index, rx.m_Mode, g_tModeNames[rx.m_Mode]);
            if (m_Cb.speed)
                m_Cb.speed(m_Cb.ctx, index, rx.GetSpeed());
        }
    } else {
        m_RxSet[index].Delete();
    }
    m_SubMax = 0;
    for (int i = kChannels - 1; i >= 1; i--) {
        if (m_RxSet[i].IsActive()) {
            m_SubMax = i;
            break;
        }
    }
}

void CKalviCtrl::SetWSQLevel(int16_t index, int16_t level)
{
    if (uint16_t(index) < kChannels)
        m_RxSet[index].m_SQLevel = level;
}

int CKalviCtrl::SendText(const char *text)
{
    if (!m_Active)
        return 0;
    if (!text)
        return m_Mod.m_Encode.GetBufferCount();
    const CMBCS &mbcs = m_RxSet[0].m_MBCS;
    int lead = 0;
    for (const unsigned char *s = reinterpret_cast<const unsigned char *>(text); *s; s++) {
        if (lead) {
            m_Mod.m_Encode.PutChar((lead << 8) | *s);
            lead = 0;
        } else if (mbcs.IsLead(*s)) {
            lead = *s;
        } else {
            m_Mod.m_Encode.PutChar(*s);
        }
    }
    return m_Mod.m_Encode.GetBufferCount();
}

void CKalviCtrl::AddNotchFreq(int16_t freq)
{
    m_Notches.Add(freq, 0);
}

void CKalviCtrl::DeleteNotch(int16_t index)
{
    if (index < 0)
        m_Notches.Delete();
    else
        m_Notches.Delete(index);
}

int CKalviCtrl::GetWNotches(int16_t index) const
{
    if (index < 0 || index >= m_Notches.m_nCount)
        return 0;
    return m_Notches.m_pBase[size_t(index)];
}

void CKalviCtrl::SetWModGain(int16_t gain)
{
    if (gain < 0)
        return;
    m_ModGain = gain;
    m_OutAmp = std::min(31774.0, gain < 1024 ? 1024.0 : double(gain));
}

int CKalviCtrl::GetWSN(int16_t index) const
{
    if (uint16_t(index) >= kChannels)
        return 0;
    return m_RxSet[index].m_SNMeter;
}

int CKalviCtrl::GetBSQ(int16_t index) const
{
    if (index < 1 || index >= kChannels)
        return 0;
    return m_RxSet[index].m_SQ ? 1 : 0;
}

int CKalviCtrl::ReadFFT(int *out, int max) const
{
    int n = std::min(max, kSpectrumSize);
    for (int i = 0; i < n; i++)
        out[i] = m_Spectrum[i];
    return n;
}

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
    m_CollectLen = std::clamp(length, 4, 24);
    InitCollect();
}

const CFIR2 *CKalviCtrl::MainBPF(int *taps)
{
    const CRxSet &rx = m_RxSet[0];
    if (taps)
        *taps = rx.m_pDem ? rx.m_pDem->m_BpfTaps : g_tBpfTaps[0];
    return rx.m_pDem ? &rx.m_pDem->m_BPF : nullptr;
}
