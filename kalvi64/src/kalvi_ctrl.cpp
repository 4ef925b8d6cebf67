#include "kalvi_ctrl.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/encode.h"
#include "core/host_folder.h"
#include "core/mfsk_params.h"
#include "core/mode_names.h"
#include "core/modes.h"
#include "core/varicode.h"

namespace
{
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
    m_EventFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CKalviCtrl::~CKalviCtrl()
{
    if (m_Active) {
        m_Active = 0;
        CloseAll();
    }
    if (m_EventFd >= 0)
        close(m_EventFd);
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

void CKalviCtrl::OpenAll()
{
    CRxSet &rx = m_RxSet[0];
    if (!rx.IsActive())
        rx.Create(0, this);
    m_OutAmp = std::min(31774.0, m_ModGain < 1024 ? 1024.0 : double(m_ModGain));
    std::fill(std::begin(m_Spectrum), std::end(m_Spectrum), 0);
    rx.SetSampleFreq(m_DemSampleFreq);
    rx.SetMFSKType(rx.m_MFSKType);
    rx.SetMode(rx.m_Mode);
    rx.SetCarrierFreq(m_RxCarrier);
    m_Mod.m_Mode = rx.m_Mode;
    m_Mod.m_Speed = rx.m_Speed;
    m_Mod.m_SampleFreq = m_SampleFreq;
    m_Mod.SetMFSKType(rx.m_MFSKType);
    m_Mod.Create();
    m_Mod.SetCarrierFreq(m_TxCarrier);
    m_Notches.Create();
    rx.m_MBCS.Create(static_cast<unsigned char>(m_Charset[0] & 0xFF));
    rx.m_fJA = m_Charset[0] == 128;
    m_Mod.m_Encode.m_JA = rx.m_fJA;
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
    for (CRxSet &rx : m_RxSet)
        rx.Delete();
    m_SubMax = 0;
    m_TX = 0;
    m_TxState = 0;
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
        if (index == 0 && m_Active)
            m_Mod.SetMFSKType(type);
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
    if (rx.m_pDem)
        rx.m_pDem->m_AfcTrack = on;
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
    int state = m_TxState;
    if (on && !m_Drain) {
        m_Drain = 1;
        m_Mod.m_Encode.m_ReqRX = 1;
        if (m_TxState == 1)
            state = 2;
    } else if (!on && m_Drain) {
        m_Drain = 0;
        m_Mod.m_Encode.m_ReqRX = 0;
        if (m_TxState == 2)
            state = 1;
    }
    SetTxState(state);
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

void CKalviCtrl::SetBTX(int)
{
    // Transmission needs the sound output; it arrives with the sound device.
}

void CKalviCtrl::SendTone() {}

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

void CKalviCtrl::Dispatch()
{
    uint64_t count;
    while (read(m_EventFd, &count, sizeof(count)) == sizeof(count)) {
    }
}

void CKalviCtrl::SetSoundFiles(const char *inWav, const char *outWav)
{
    m_UseFiles = inWav || outWav;
    m_InWav = inWav ? inWav : "";
    m_OutWav = outWav ? outWav : "";
}

void CKalviCtrl::SetSpeed(int channel, double baud)
{
    if (channel == 0 && m_Active) {
        m_Mod.m_Speed = baud;
        m_Mod.Create();
    }
}

void CKalviCtrl::InitCollect(int, int) {}

const CFIR2 *CKalviCtrl::MainBPF(int *taps)
{
    const CRxSet &rx = m_RxSet[0];
    if (taps)
        *taps = rx.m_pDem ? rx.m_pDem->m_BpfTaps : g_tBpfTaps[0];
    return rx.m_pDem ? &rx.m_pDem->m_BPF : nullptr;
}
