// CPHASE: analytic mixer and sliding DFT tone bank for MFSK (Hz, samples).
#include "core/phase.h"

#include <algorithm>
#include <cmath>

#include "core/mfsk_params.h"

namespace
{

// Turns real samples into tone amplitudes through a band-pass pair, a mixer and a sliding DFT.
// Create derives the bin, window and mixing offset from spacing and rate. The setters for rate and
// MFSK type only store values, so Create must follow them, while a new carrier retunes the
// oscillator at once.
constexpr int kBpfTaps = 20;
constexpr double kBpfEdge = 25.0; // Hz from 0 and from half the rate
constexpr double kBaseHz = 1000.0;

} // namespace

CPHASE::CPHASE()
{
    Create();
}

void CPHASE::Create()
{
    m_Tones = std::clamp(m_Tones, 1, CSlideFFT::kMaxBins);
    m_BaseBin = static_cast<int>(kBaseHz / m_Spacing);
    m_SymbolLen = m_SampleFreq / m_Spacing;
    // At 5512.5 Hz and 15.625 Hz spacing the symbol is 352.8 samples and bin 64 lies at 1000 Hz,
    // so a 1750 Hz carrier needs a 750 Hz oscillator.
    m_BaseOffset = m_BaseBin * m_SampleFreq / m_SymbolLen;
    m_BPF.Create(kBpfTaps, m_SampleFreq, kBpfEdge, m_SampleFreq / 2.0 - kBpfEdge);
    m_BPF.Clear();
    m_VCO.SetSampleFreq(m_SampleFreq);
    m_VCO.SetFreeFreq(m_CarrierFreq - m_BaseOffset);
    m_SlideFFT.Create(static_cast<int>(m_SymbolLen + 0.5), m_BaseBin, m_Tones);
    m_Sig = CLX();
}

void CPHASE::SetSampleFreq(double hz)
{
    if (hz > 0.0 && std::isfinite(hz))
        m_SampleFreq = hz;
}

void CPHASE::SetMFSKType(int type)
{
    MFSK_SetPara(type, &m_Tones, &m_Spacing, nullptr);
}

void CPHASE::SetCarrierFreq(double hz)
{
    m_CarrierFreq = hz;
    m_VCO.SetFreeFreq(hz - m_BaseOffset);
}

const CLX *CPHASE::Do(double sample)
{
    // A NaN or infinity would enter the filter's delay line and spoil later outputs too.
    if (!std::isfinite(sample))
        sample = 0.0;
    m_BPF.Do(m_Sig, sample);
    const double s = m_VCO.Do();
    const double c = m_VCO.DoCos();
    return m_SlideFFT.Do(CLX(s * m_Sig.re - c * m_Sig.im, c * m_Sig.re + s * m_Sig.im));
}
