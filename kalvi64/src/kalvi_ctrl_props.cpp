// CKalviCtrl's settings and readings, as the C interface sets and reads them.
#include <algorithm>

#include "core/mfsk_params.h"
#include "core/mode_names.h"
#include "core/modes.h"
#include "kalvi_ctrl.h"

namespace
{
// MFSK frequency-control count past the widest search (the tone spacing
// takes over above it).
constexpr int kMfskAfcSettled = 43;
} // namespace

void CKalviCtrl::SetWMode(int16_t index, int16_t mode)
{
    // The cast turns a negative index or mode into a large number, so -1 becomes 65535 and one
    // comparison rejects both ends of the range.
    if (uint16_t(index) >= kChannels || uint16_t(mode) >= kModeCount)
        return;
    CRxSet &rx = m_RxSet[index];
    if (rx.m_Mode == mode)
        return;
    rx.SetMode(mode);
    if (!m_Active)
        return;
    // The transmitter follows channel 0 only. The speed is read from the channel after its
    // SetMode, and Create comes last so that the modulator is built from both new values.
    if (index == 0) {
        m_Mod.m_Mode = mode;
        m_Mod.m_Speed = rx.m_Speed;
        m_Mod.Create();
    }
    if (m_Cb.mode)
        m_Cb.mode(m_Cb.ctx, index, mode, g_tModeNames[mode]);
}

// In an MFSK mode the speed only selects a tone type; in the other modes it is a baud rate. Either
// way an active engine reports the value now in force, so the host can see what became of its
// request.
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
        // The callback gets the tone spacing of the chosen type, not the speed that was passed in.
        if (m_Active && m_Cb.speed) {
            double spacing = 15.625;
            MFSK_SetPara(type, nullptr, &spacing, nullptr);
            m_Cb.speed(m_Cb.ctx, index, spacing);
        }
        return;
    }
    // A rate outside 20 to 300 changes nothing, yet the callback below still runs: asking for 10
    // while 50 is set reports 50 again.
    if (speed >= 20.0 && speed <= 300.0) {
        rx.SetSpeed(speed);
        if (index == 0 && m_Active) {
            m_Mod.m_Speed = speed;
            m_Mod.Create();
            // The scope length is divided by channel 0's speed, so this has to follow rx.SetSpeed.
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

// A frequency below 250 or above m_UpperCarrier is dropped without a callback, and the old carrier
// stays.
void CKalviCtrl::SetWRxCarrier(int16_t index, int16_t freq)
{
    if (uint16_t(index) >= kChannels || freq < 250 || freq > m_UpperCarrier)
        return;
    CRxSet &rx = m_RxSet[index];
    rx.SetCarrierFreq(freq);
    if (index == 0) {
        m_RxCarrier = freq;
        // With NET on the transmit carrier follows at once only while receiving. A change made
        // during a transmission leaves the two carriers apart until ToTX, ToTone or SetBNET next
        // compares them.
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
    // Only a switch from off to on restarts the MFSK capture: the window
    // sets the AFC again each time it starts the engine, where kalvi-rx sets
    // it before, and the two read one recording alike.
    const bool switchedOn = on && !rx.m_AFC;
    // The setting is stored even for a channel without a demodulator.
    rx.m_AFC = on;
    if (!rx.m_pDem)
        return;
    CDEMFSK &dem = *rx.m_pDem;
    dem.m_AfcTrack = on;
    if (switchedOn && IsMFSK(rx.m_Mode)) {
        // The MFSK capture restarts from where the demodulator is, past its
        // widest search.
        rx.m_AvgAFC = static_cast<int>(dem.m_Carrier);
        rx.m_FAVG.Reset(dem.m_Carrier);
        dem.m_MeasFreq = dem.m_Carrier;
        // The larger value wins, so a count of 10 is raised to 43 while the 322 that ToRX sets is
        // kept.
        rx.m_MFSKAFCCount = std::max(rx.m_MFSKAFCCount, kMfskAfcSettled);
    }
}

// Switching NET on pulls the transmit carrier to the receive carrier, except during a
// transmission, whose frequency must not jump.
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

void CKalviCtrl::SetWCharset(int16_t index, int16_t charset)
{
    if (uint16_t(index) >= kChannels)
        return;
    // The charset is kept apart from the channel because SetBRxEnabled applies it again after it
    // creates a sub-channel.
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

// Channel 0 stands for the whole engine, so its switch goes to SetBActive. Switching on a
// sub-channel starts the engine first if need be; switching one off deletes its receiver.
void CKalviCtrl::SetBRxEnabled(int16_t index, int16_t on)
{
    if (uint16_t(index) >= kChannels)
        return;
    if (index == 0) {
        // Both sides are reduced to true or false, so passing 2 to an engine that is already
        // active does not start it again.
        if ((on != 0) != (m_Active != 0))
            SetBActive(on);
    } else if (on) {
        if (!m_Active)
            SetBActive(1);
        CRxSet &rx = m_RxSet[index];
        // A sub-channel that is already active is neither rebuilt nor reported again.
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
    // The sample and block loops stop at the highest active sub-channel. With 2 and 5 active this
    // is 5; after 5 is deleted it is 2, and with no sub-channel left it is 0.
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

// GetWModGain returns the gain as it was set, while the amplitude used for output is held between
// 1024 and 31774: a gain of 500 reads back as 500 but plays at 1024. A negative gain is ignored.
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

// Channel 0 is outside the accepted range here and reads as 0, unlike in GetWSN.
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
