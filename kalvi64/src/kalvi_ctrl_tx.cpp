// CKalviCtrl's transmitter: to transmit, to tone and back to receive, the output, the drain, the text.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/encode.h"
#include "core/modes.h"
#include "kalvi_ctrl.h"

int CKalviCtrl::GetCharThunk(void *ctx)
{
    return static_cast<CKalviCtrl *>(ctx)->OnGetChar();
}

int CKalviCtrl::OnGetChar()
{
    if (!m_Cb.gettxchar)
        return 0;
    // Starting from 0 makes a host that writes nothing count as having no character.
    int16_t c = 0;
    m_Cb.gettxchar(m_Cb.ctx, &c);
    if (!c)
        return 0;
    // DoDrain adds the closing CR LF only if the host delivered something in this transmission.
    m_CharFetched = 1;
    // Going through unsigned keeps a double-byte character positive: 0x82A0 arrives as a negative
    // int16_t and leaves as 33440.
    return static_cast<uint16_t>(c);
}

void CKalviCtrl::SetPTT(int on)
{
    if (m_Active && m_Cb.ptt)
        m_Cb.ptt(m_Cb.ctx, on);
    m_Wave->SetPTT(on);
}

// Feeds zeros, as many samples as one block yields at half rate, to push the old signal out of the
// filters. Characters decoded on the way are read and thrown away, so the host never sees them.
void CKalviCtrl::RunZeros(CRxSet &rx)
{
    for (int i = 0; i < kBlockSize / 2 && rx.m_pDem; i++) {
        if (rx.m_pDem->Do(0.0, 0, 0)) {
            while (rx.m_pDem && rx.m_pDem->GetData() != -1) {
            }
        }
    }
}

// Sets the receivers up to listen to the engine's own transmission. With the external loop the
// signal comes back through the sound input, so they stay as they are.
void CKalviCtrl::SetTXInternal()
{
    if (m_LoopExt)
        return;
    const double rate = m_SampleFreq + m_TxOffset;
    // Channel 0 allows for the transmit clock offset by shifting its carrier: with an offset of
    // 10, 1750 becomes about 1748.4, and SetTmg below gets 907 parts per million. Sub-channels get
    // a changed sample rate instead, 5517.5 in place of 5512.5.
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
            // A sub-channel within half its baud rate of the transmit carrier is moved exactly
            // onto it; at 50 baud that means less than 25 Hz away.
            if (rx.m_AFC && std::fabs(dem.m_Carrier - m_TxCarrier) < rx.m_Speed / 2.0) {
                rx.SetCarrierFreq(m_TxCarrier);
                if (m_Active && m_Cb.rxcarrier)
                    m_Cb.rxcarrier(m_Cb.ctx, i, m_TxCarrier);
                if (!rx.m_pDem)
                    continue;
            }
        }
        rx.m_Over = 0;
        // The short filter and the switched-off clock and carrier tracking last only for the
        // transmission. ToRX puts back the filter length and both settings.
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

// Coming from a tone, the modulator keeps running and PTT is already on, so the reset, the carrier
// setting and the PTT call are skipped.
void CKalviCtrl::ToTX(int arg)
{
    if (!m_Active)
        return;
    const int fromTone = m_Tone;
    m_Tone = 0;
    m_TX = m_LoopExt ? 2 : 1;
    // The input's retry timer has to stop as well: OpenSound does not arm a retry while a timer is
    // running, so a failed output would otherwise never be tried again.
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
    // The CR LF must follow the encoder's reset so that it stands at the front of the new
    // transmission.
    if (m_AddStartCR && arg == 0) {
        m_Mod.m_Encode.PutChar('\r');
        m_Mod.m_Encode.PutChar('\n');
    }
    // With NET on, the demodulator's carrier is used with its fraction, say 1750.3, where
    // m_TxCarrier could hold only 1750.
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
        // Callbacks inside DoDem can switch back to receive. ToRX has then already run, and going
        // on would undo its work.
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
    // A request to return may have been made while still receiving, when SetBReqRX only stores it.
    // It takes effect here, so the transmission ends once its text has been sent.
    if (m_Drain) {
        m_Drain = 1;
        m_Mod.m_Encode.m_ReqRX = 1;
        SetTxState(2);
    }
}

// Unlike ToTX this resets the modulator even in the middle of a transmission, and it starts from
// the whole-number carrier.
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
    // Prefill may have ended the tone through a callback, and state 4 must not then replace the 0
    // that ToRX set.
    if (m_TX)
        SetTxState(4);
}

// Ends a transmission or tone at once, without waiting for queued text; DoDrain is the path that
// waits. Clearing m_TX first lets the output loops further up the call stack see that they must
// stop.
void CKalviCtrl::ToRX()
{
    m_Tone = 0;
    m_TX = 0;
    m_Drain = 0;
    m_Mod.m_Encode.m_ReqRX = 0;
    m_Wave->OutAbort();
    SetPTT(0);
    CRxSet &rx0 = m_RxSet[0];
    // Three seconds counted in blocks: 11025 * 3 / 2048 gives 16.
    const int hold = static_cast<int>(m_SampleFreq * 3.0 / kBlockSize);
    // The input is still open only if it was never closed for transmitting, as with the external
    // loop. The receivers were not changed then and need no restoring.
    if (m_Wave->IsInOpen()) {
        rx0.m_AFCStartHold = hold;
    } else {
        DoSetBPF(m_BpfIndex);
        if (rx0.m_pDem) {
            const double modCarrier = m_Mod.m_CarrierFreq;
            // If the modulator's carrier rounds to the receive carrier, its fraction is kept:
            // 1750.3 is used when m_RxCarrier is 1750. Otherwise the whole number applies.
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
                // Sharing is allowed only with equal filter lengths, so a sub-channel that differs
                // gets null and runs its own line.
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

// A paused output does not ask for data, so it is filled here until its buffer is full or it
// leaves its start. The conditions are checked before each block because callbacks inside TxBlock
// can end the transmission.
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
    // The block goes through the receivers before it is written. If a callback ended the
    // transmission there, ToRX has already aborted the output and the block must not be queued.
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
        // A failed write closes the output and tries to open it again; if that fails too,
        // OpenSound leaves the retry to the timer.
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

// Moves the end of a transmission on by at most one step per call. In m_Drain, 1 means requested,
// 2 that the closing CR LF is being sent, and 3 that the queued output is running out. Without a
// CR LF it goes from 1 straight to 3. A tone has no text to wait for and needs only 1 and 2.
void CKalviCtrl::DoDrain()
{
    if (!m_TX || !m_Drain)
        return;
    CENCODE &enc = m_Mod.m_Encode;
    if (m_Tone) {
        if (m_Drain == 1) {
            m_Mod.m_TxKey = 0;
            // The number of blocks now queued becomes a countdown, and ToRX follows once it falls
            // below zero, so the tail is not cut off.
            m_Wave->SetOutBCC(m_Wave->GetOutBC());
            m_Drain = 2;
            SetTxState(3);
        } else if (m_Wave->GetOutBCC() < 0) {
            ToRX();
        }
        return;
    }
    // Each step waits until the encoder has sent all its characters and is idle. This also holds
    // back step 2 until the added CR LF is out.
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

// While receiving, the request is only remembered, and ToTX acts on it. During a transmission it
// can be withdrawn only while m_Drain is 1; after that the closing sequence has begun and the call
// has no effect.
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

// The states set here are 0 receiving, 1 transmitting, 2 return requested, 3 running out and 4
// tone. The new state is stored before the callback, so GetWTxState already agrees inside it.
void CKalviCtrl::SetTxState(int state)
{
    if (state == m_TxState)
        return;
    m_TxState = state;
    if (m_Active && m_Cb.txstate)
        m_Cb.txstate(m_Cb.ctx, state);
}

// Joins byte pairs by channel 0's charset, so 0x82 0xA0 is queued as one character, 0x82A0. A lead
// byte at the end of the string is not carried over to the next call, so the host must not split a
// pair. Null text queues nothing and only returns the count.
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
