// CPHASEX: analytic mixer and sliding DFT bins for FSK (Hz, samples).
#include "core/phasex.h"

namespace
{

// Measures FSK tones as neighbouring DFT bins after an analytic filter and a mixer. Rate and shift
// changes rebuild the chain through Create, whereas a carrier change only retunes oscillator and
// gain control. Do bypasses the gain control; DoFSK runs it first and leaves both tone energies in
// m_dm1 and m_dm2.
constexpr int kHilbertTaps = 20;

} // namespace

CPHASEX::CPHASEX()
{
    Create();
    m_AGC.SetCarrierFreq(m_CarrierFreq);
}

void CPHASEX::Create()
{
    m_TONEWIDTH = m_TONES * m_SampleFreq / m_SHIFT;
    m_BASEPOINT = static_cast<int>(m_TONES * 1000.0 / m_SHIFT);
    // The offset uses the truncated bin, not 1000 Hz itself: N = 3 and S = 170 give b = 17 and an
    // offset of 963.3 Hz, which the oscillator must take into account.
    m_fftbase = m_BASEPOINT * m_SampleFreq / m_TONEWIDTH;
    m_VCO.SetSampleFreq(m_SampleFreq);
    m_Hilbert.Create(kHilbertTaps, m_SampleFreq, 25.0, m_SampleFreq / 2.0 - 25.0);
    m_Hilbert.Clear();
    m_VCO.SetFreeFreq(m_CarrierFreq - m_fftbase);
    m_SlideFFT.Create(static_cast<int>(m_TONEWIDTH + 0.5), m_BASEPOINT, m_TONES);
    m_AGC.SetSampleFreq(m_SampleFreq);
    m_AGC.Create();
    m_AGC.SetCarrierFreq(m_CarrierFreq);
}

void CPHASEX::SetSampleFreq(double fs)
{
    if (fs <= 0.0)
        return;
    m_SampleFreq = fs;
    Create();
}

void CPHASEX::SetShift(double shift)
{
    if (shift <= 0.0)
        return;
    // A shift of 170 Hz with N = 3 gives S = 226.7 Hz, hence bins 75.6 Hz apart.
    m_SHIFT = (m_TONES + 1) * shift / m_TONES;
    Create();
}

void CPHASEX::SetCarrierFreq(double f)
{
    m_CarrierFreq = f;
    m_VCO.SetFreeFreq(m_CarrierFreq - m_fftbase);
    m_AGC.SetCarrierFreq(f);
}

const CLX *CPHASEX::Do(double d)
{
    m_Hilbert.Do(m_sig, d);
    const double s = m_VCO.Do();
    const double c = m_VCO.DoCos();
    const CLX v(s * m_sig.re - c * m_sig.im, c * m_sig.re + s * m_sig.im);
    return m_SlideFFT.Do(v);
}

double CPHASEX::DoFSK(double d)
{
    const CLX *bins = Do(m_AGC.Do(d));
    m_dm1 = bins[0].Power();
    m_dm2 = bins[m_TONES - 1].Power();
    return m_dm2;
}
