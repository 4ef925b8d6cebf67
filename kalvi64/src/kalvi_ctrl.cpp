// CKalviCtrl: process set-up, construction, callbacks, opening and closing, and its event dispatch.
#include "kalvi_ctrl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/host_folder.h"
#include "core/mode_names.h"
#include "core/modes.h"
#include "core/varicode.h"

namespace
{
// Brings an engine up, runs it and takes it down. ProcessSetUp fixes the process-wide defaults,
// which the constructor then copies, so it has to run first. SetBActive leads to OpenAll, which
// configures receiver, modulator, filters and sound and then reports the settings through
// callbacks, or to CloseAll, which releases channels, timer and sound. Dispatch serves the event
// loop in a fixed order: input messages, output messages, timer.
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
        // An empty variable counts as unset. The first one with a value decides alone: LC_ALL=C
        // gives 0x0409 even if LANG is ja_JP.
        if (!v || !*v)
            continue;
        std::string s(v);
        if (s.rfind("ja", 0) == 0)
            return 1041;
        if (s.rfind("ko", 0) == 0)
            return 1042;
        // Chinese needs its territory as well: plain zh or zh_HK ends at 0x0409.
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
    // Concurrent callers wait here until the set-up is complete; if it throws, the next caller
    // runs it again.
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
        // Depends on the switch above: language 1041 gives charset 128 and mode 0, 0x0409 gives
        // charset 0 and mode 4.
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
    // Runs in either case, so an engine that is not active has its sound closed too.
    m_Wave->InClose();
    m_Wave->OutAbort();
}

// The record is copied, so the caller need not keep it. Null clears all slots, and an empty slot
// is skipped when its event fires.
void CKalviCtrl::SetCallbacks(const TKalviCallbacks *cb)
{
    if (cb)
        std::memcpy(&m_Cb, cb, sizeof(m_Cb));
    else
        std::memset(&m_Cb, 0, sizeof(m_Cb));
}

void CKalviCtrl::SetBActive(int active)
{
    // Set before opening so that FireError can report errors met on the way, and cleared before
    // closing so that it stays silent then.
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
    // Limits the gain to 1024..31774: 500 is raised to 1024 and 32000 is cut to 31774.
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
    // Tested after SetMode, so the speed goes to whichever demodulator is in place by then.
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
    // Whole blocks in three seconds: at 11025 Hz, 33075 / kBlockSize rounded down.
    const int hold = static_cast<int>(m_SampleFreq * 3.0 / kBlockSize);
    for (CRxSet &r : m_RxSet)
        r.m_AFCStartHold = r.m_AFCHold = hold;
    rx.m_MBCS.Create(static_cast<unsigned char>(m_Charset[0] & 0xFF));
    rx.m_fJA = m_Charset[0] == 128;
    m_Mod.m_Encode.m_JA = rx.m_fJA;
    OpenSound(0);
    DoSetBPF(m_BpfIndex);
    // Read again because the engine may have been switched off while the sound was opened; the
    // settings are then not reported.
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
    // Transmission ends first, while the channels and the sound are still in place.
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

void CKalviCtrl::Dispatch()
{
    // A handler may reach Dispatch again through a callback; the nested call returns at once and
    // leaves the work to the outer one.
    if (m_InDispatch)
        return;
    m_InDispatch = true;
    m_Loop.BeginDispatch();
    // The counts are a snapshot taken after the descriptors were drained. A message posted later
    // waits for the next dispatch, which EndDispatch signals.
    const int in = m_Loop.Take(0);
    const int out = m_Loop.Take(1);
    // Tested before each message, because a callback may have asked for the engine to be
    // destroyed; the remaining messages are then dropped.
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
