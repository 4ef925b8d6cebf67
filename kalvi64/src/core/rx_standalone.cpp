// CRxStandalone: one receive channel fed from a recording (11025 Hz).
#include "core/rx_standalone.h"

#include <algorithm>

#include "core/dsp_types.h"
#include "core/mfsk_params.h"
#include "core/modes.h"
#include "core/varicode.h"

namespace
{

constexpr int kStartHold = 16; // blocks the AFC waits after the channel starts
constexpr int kFFTSmoothing = 2;
constexpr double kFFTScale = 1090.0;

} // namespace

// A function-local static is initialised once even when threads race here, the others waiting
// until the table is ready.
void EnsureVariCodeInMemory()
{
    static const bool ready = [] {
        // A table that is already filled is kept as it is.
        if (g_VariCode.m_tVariCode.empty())
            g_VariCode.Generate(CVARICODE::kTableSize);
        return true;
    }();
    (void)ready;
}

CRxStandalone::CRxStandalone()
{
    m_Decm.SetSampleFreq(1, SAMPFREQ);
    m_FFT.InitFFT(kBlockSize);
    m_Rx.m_SQLevel = 0;
    EnsureVariCodeInMemory();
}

void CRxStandalone::Open(int mode, double carrier, double speed, double shift, int afc)
{
    m_Rx.m_RxShift = shift;
    m_Rx.m_AFC = afc;
    m_Rx.Create(0, this);
    m_Rx.SetMode(mode);
    // Must follow SetMode: SetSpeed looks at the channel's mode to decide whether the baud selects
    // an MFSK type or is set directly.
    if (speed > 0.0)
        SetSpeed(0, speed);
    m_Rx.SetCarrierFreq(carrier);
    // The demodulator exists only once Create has run.
    m_Rx.m_pDem->m_AfcTrack = afc;
    // 16 blocks of 2048 samples at 11025 Hz are about 3 seconds; CalcStgFFT counts the hold down
    // block by block.
    m_Rx.m_AFCStartHold = kStartHold;
    m_Rx.m_AFCHold = kStartHold;
    m_InBlock = 0;
}

void CRxStandalone::SetSpeed(int, double baud)
{
    if (IsMFSK(m_Rx.m_Mode))
        m_Rx.SetMFSKType(MFSK_Speed2Type(baud));
    else
        m_Rx.SetSpeed(baud);
}

const CFIR2 *CRxStandalone::MainBPF(int *taps)
{
    // Before Open there is no demodulator, so the caller gets the first table entry as the tap
    // count and a null filter.
    if (taps)
        *taps = m_Rx.m_pDem ? m_Rx.m_pDem->m_BpfTaps : g_tBpfTaps[0];
    return m_Rx.m_pDem ? &m_Rx.m_pDem->m_BPF : nullptr;
}

void CRxStandalone::Feed(const int16_t *samples, size_t n)
{
    for (size_t i = 0; i < n; i++)
        Sample(samples[i]);
}

void CRxStandalone::Feed(const double *samples, size_t n)
{
    for (size_t i = 0; i < n; i++)
        Sample(samples[i]);
}

void CRxStandalone::Sample(double x)
{
    // The decimator comes first in the condition, so it takes in every sample even while the
    // channel is off.
    if (m_Decm.Do(x) && m_Rx.m_pDem) {
        CDEMFSK &dem = *m_Rx.m_pDem;
        if (dem.Do(m_Decm.m_O, m_Rx.m_SQ, m_Rx.m_ClockTrack)) {
            // One sample can release several characters, so the queue is drained until -1.
            for (int code = dem.GetData(); code != -1; code = dem.GetData())
                PutDumpChar(code);
        }
    }
    m_Block[m_InBlock] = x;
    if (++m_InBlock >= kBlockSize) {
        m_InBlock = 0;
        // The squelch and clock permission found here act from the next sample on; this block was
        // demodulated with those of the block before.
        Block();
    }
}

void CRxStandalone::Block()
{
    if (!m_Rx.m_pDem)
        return;
    std::copy(std::begin(m_Block), std::end(m_Block), std::begin(m_Samples));
    m_Stg.samples = m_Samples;
    m_Stg.sampleCount = kBlockSize;
    m_FFT.Calc(m_Block, m_Stg.bins, kFFTScale, kFFTSmoothing, m_Spectrum);
    m_Stg.logScale = m_FFT.m_Type == 0;
    // On exact zeros CalcStgFFT leaves the noise average alone.
    m_Stg.silent =
        std::all_of(std::begin(m_Block), std::end(m_Block), [](double x) { return x == 0.0; }) ? 1 : 0;
    CalcStgFFT(m_Rx, m_Spectrum, m_Stg);
    if (m_Rx.m_AFC) {
        CDEMFSK &dem = *m_Rx.m_pDem;
        dem.UpdateBPF();
        // CalcStgFFT may have moved the carrier; the whole-hertz copy is rounded, 1750.6 giving
        // 1751.
        m_Rx.m_CarrierFreq = static_cast<int>(dem.m_Carrier + 0.5);
    }
}

void CRxStandalone::PutDumpChar(int code)
{
    if (IsRTTY(m_Rx.m_Mode)) {
        if (code)
            m_Text += static_cast<char>(code);
        return;
    }
    // MFSK codes skip the table lookup; the other modes deliver table indices.
    if (!IsMFSK(m_Rx.m_Mode))
        code = g_VariCode.Index2Mbcs(code, m_Rx.m_fJA && !m_Rx.m_fMBCS);
    if (m_Rx.m_fMBCS) {
        if (code > 255)
            return;
        // A lead byte waits for the next call: 0x82 followed by 0xA0 becomes 0x82A0, appended
        // below as those two bytes in that order.
        if (m_Rx.m_MBCSH) {
            code = (m_Rx.m_MBCSH << 8) | code;
            m_Rx.m_MBCSH = 0;
        } else if (m_Rx.m_MBCS.IsLead(static_cast<unsigned char>(code))) {
            m_Rx.m_MBCSH = code;
            return;
        }
    }
    if (code == 0)
        return;
    if (code > 255)
        m_Text += static_cast<char>((code >> 8) & 0xff);
    m_Text += static_cast<char>(code & 0xff);
}

std::string CRxStandalone::TakeText()
{
    std::string t;
    t.swap(m_Text);
    return t;
}
