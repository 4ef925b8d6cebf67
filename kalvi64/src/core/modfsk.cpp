// Modulator: symbol shaping, oscillator and output filter (Hz, samples).
#include "core/modfsk.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/filter_design.h"
#include "core/mfsk_params.h"
#include "core/modes.h"
#include "core/qpsk_symbol.h"
#include "core/sin_table.h"

namespace
{

constexpr double kPi = std::numbers::pi;

// The Gaussian step: the integral of a Gaussian pulse with BT = 1 over one
// symbol of T samples, reaching 1 at the symbol's end.
constexpr double kGaussWidth = 5.336446256636997;
// This is kGaussWidth divided by the square root of pi, which brings the sum over the pulse to
// about 1; the two change together.
constexpr double kGaussScale = 3.01076739115701;

} // namespace

// ---- CAMPCONT ----

CAMPCONT::CAMPCONT() : m_Max(CSinTable::m_Size / 4), m_Pos(m_Max), m_Step(m_Max / 16.0), m_Quarter(m_Max) {}

void CAMPCONT::SetMax(int n)
{
    m_Step = static_cast<double>(m_Max) / std::max(1, n);
}

void CAMPCONT::Reset()
{
    m_Pos = m_Max;
    m_Key = 0;
}

double CAMPCONT::Do(int key)
{
    if (key != m_Key) {
        m_Pos = 0.0;
        m_Key = key;
    }
    const int i = static_cast<int>(m_Pos);
    if (i < m_Max) {
        m_Pos += m_Step;
        // A rise reads the first quarter of the sine, 0 up to 1; a fall reads the second quarter,
        // 1 down to 0.
        return g_SinTable.m_tSin[key ? i : i + m_Quarter];
    }
    return key;
}

// ---- CMODFSK ----

CMODFSK::CMODFSK() : m_SampleFreq(SAMPFREQ)
{
    // The encoder keeps the address of this object's own oscillator; a member-wise copy would
    // point at the other object's, hence the deleted copy operations.
    m_Encode.m_pVCO = &m_VCO;
    Create();
}

void CMODFSK::MakeGaussian()
{
    const double t = m_SampleFreq / m_Speed;
    double cum = 0.0;
    for (int n = 0; n < kCurveLength; n++) {
        const double x = (n - t / 2.0) * kGaussWidth / t;
        cum += std::exp(-x * x) * kGaussScale / t;
        m_tA[n] = 1.0 - 2.0 * cum;
        m_tB[n] = 2.0 * cum - 1.0;
        m_tC[n] = cum;
        m_tD[n] = -cum;
    }
}

void CMODFSK::MakeCosine()
{
    const double t = m_SampleFreq / m_Speed;
    for (int n = 0; n < kCurveLength; n++) {
        // After one symbol the value holds at -1. C and D repeat B and A, so a symbol that follows
        // 0 also swings over from the opposite sign.
        const double v = n < t ? std::cos(kPi * n / t) : -1.0;
        m_tA[n] = v;
        m_tB[n] = -v;
        m_tC[n] = -v;
        m_tD[n] = v;
    }
}

void CMODFSK::MakeRaisedCosine()
{
    const double t = m_SampleFreq / m_Speed;
    for (int n = 0; n < kCurveLength; n++) {
        // The phasor has fully turned after one symbol; it stays there even
        // when a symbol lasts longer (the lead-in at the start).
        const double w = n < t ? 0.5 + 0.5 * std::cos(kPi * n / t) : 0.0;
        // DoQPSK reads only m_tD, as the weight of the previous phasor: 1 at the symbol's start, 0
        // at its end.
        m_tA[n] = w;
        m_tB[n] = -w;
        m_tC[n] = -w;
        m_tD[n] = w;
    }
}

void CMODFSK::MakeSteps()
{
    std::fill(std::begin(m_tA), std::end(m_tA), -1.0);
    std::fill(std::begin(m_tB), std::end(m_tB), 1.0);
    std::fill(std::begin(m_tC), std::end(m_tC), 1.0);
    std::fill(std::begin(m_tD), std::end(m_tD), -1.0);
}

void CMODFSK::CreateGMSK()
{
    MakeGaussian();
}

void CMODFSK::CreatePSK()
{
    if (IsQPSK(m_Mode))
        MakeRaisedCosine();
    else
        MakeCosine();
}

void CMODFSK::CreateRTTY()
{
    // Fast RTTY with a narrow shift needs soft transitions.
    if (m_Speed >= m_RTTYShift)
        MakeGaussian();
    else
        MakeSteps();
}

// The mode flags and tone data are set first because SetCarrierFreq reads them for the oscillator
// and the output filter. The curves depend on rate, speed and shift, so a change to one of these
// fields reaches them only through another Create.
void CMODFSK::Create()
{
    m_MFSK = IsMFSK(m_Mode);
    m_QPSK = IsQPSK(m_Mode);
    m_Encode.m_Mode = m_Mode;
    MFSK_SetPara(m_MFSKType, &m_MFSKTones, &m_MFSKSpacing, nullptr);
    m_MFSKBW = (m_MFSKTones - 1) * m_MFSKSpacing;
    m_MFSKInv = 1.0 / m_MFSKTones;
    if (m_MFSK)
        m_Encode.SetMFSKType(m_MFSKType);

    m_Phasor = m_PrevPhasor = CLX(1.0, 0.0);
    m_LastSym = 0;
    m_VCO.SetSampleFreq(m_SampleFreq);
    SetCarrierFreq(m_CarrierFreq);

    m_Encode.m_SampleFreq = m_SampleFreq;
    m_Encode.m_Speed = m_Speed;
    m_Encode.Create();
    m_Encode.SetCW(m_CWSpeed);

    SetCWSpeed(m_CWSpeed);
    m_TxRamp.SetMax(static_cast<int>(m_SampleFreq / m_Speed));

    switch (m_Mode) {
    case 0:
    case 1:
    case 2:
        CreateGMSK();
        break;
    case 3:
    case 4:
    case 9:
    case 10:
        CreatePSK();
        break;
    case 5:
    case 6:
        CreateRTTY();
        break;
    default:
        MakeSteps();
        break;
    }
    m_Encode.m_ByteWise = m_Mode == 4 || m_MFSK || m_QPSK;
    m_Mirror = m_Mode == 9;
    // Drops a transition in progress, since its table has just been rebuilt. With m_LastSym at 0
    // the next nonzero symbol starts on curve C or D.
    m_pCurve = nullptr;
    m_Shaping = 0.0;
}

void CMODFSK::SetCarrierFreq(double hz)
{
    m_CarrierFreq = hz;
    m_VCO.SetFreeFreq(hz);

    double deviation = 0.0;
    bool setDeviation = true;
    switch (m_Mode) {
    case 0:
    case 3:
    case 4:
        deviation = m_Speed / 4.0;
        break;
    case 1:
        deviation = m_Speed / 2.0;
        break;
    case 2:
    case 5:
    case 6:
        deviation = m_RTTYShift / 2.0;
        break;
    case 7:
        // Do feeds the oscillator symbol / tones, so 250 Hz suits all three types: symbol 3 of 16
        // gives 3 / 16 * 250 = 46.875 Hz, three spacings of 15.625. The minus sign makes mfsk-L
        // count its tones downward from the carrier.
        deviation = -250.0;
        break;
    case 8:
        deviation = 250.0;
        break;
    default:
        setDeviation = false; // QPSK keeps the deviation it had
        break;
    }
    if (setDeviation)
        m_VCO.SetGain(deviation);
    // Symbol 0 moves half the bandwidth away from the centre, against the counting direction. With
    // type 0 at 1500 Hz, mfsk-L starts at 1617.1875 Hz and its last tone is 1382.8125 Hz.
    if (m_MFSK && m_TreatCenterMFSK)
        m_VCO.SetFreeFreq(m_Mode == 7 ? hz + m_MFSKBW / 2.0 : hz - m_MFSKBW / 2.0);

    double margin = 200.0;
    double att = 60.0;
    double lowest = 200.0;
    // The tap count is fixed, so the filter's slopes widen in Hz as the rate grows; the margin
    // grows with it and the attenuation asked for drops. At 48000 Hz the margin is 4800 Hz and att
    // about 41.
    if (m_SampleFreq >= 15000.0) {
        margin = 0.1 * m_SampleFreq;
        att = 60.0 - (m_SampleFreq - 15000.0) / 1750.0;
        lowest = 800.0;
    }
    double lo, hi;
    if (Is170(m_Mode)) {
        lo = hz - m_RTTYShift / 2.0 - margin;
        hi = hz + m_RTTYShift / 2.0 + margin;
    } else if (m_Mode == 8) {
        lo = hz - m_MFSKSpacing - margin;
        hi = hz + m_MFSKBW + m_MFSKSpacing + margin;
    } else if (m_Mode == 7) {
        lo = hz - m_MFSKBW - m_MFSKSpacing - margin;
        hi = hz + m_MFSKSpacing + margin;
    } else {
        lo = hz - m_Speed - margin;
        hi = hz + m_Speed + margin;
    }
    // A lower edge this close to zero, or below it, leaves no room for a band-pass slope. At 48000
    // Hz, GMSK at 1750 Hz and 31.25 baud has lo = -3081.25, so a low-pass at 6581.25 Hz is built.
    if (lo < lowest)
        m_OutFilter.Create(kOutputTaps, kFirLowPass, m_SampleFreq, hi, hi, att, 1.0);
    else
        m_OutFilter.Create(kOutputTaps, kFirBandPass, m_SampleFreq, lo, hi, att, 1.0);
}

void CMODFSK::SetMFSKType(int type)
{
    if (type >= 0 && type < kMfskTypes)
        m_MFSKType = type;
    MFSK_SetPara(type, &m_MFSKTones, &m_MFSKSpacing, nullptr);
    m_MFSKBW = (m_MFSKTones - 1) * m_MFSKSpacing;
    m_MFSKInv = 1.0 / m_MFSKTones;
    m_Encode.SetMFSKType(type);
    // The filter edges and the centred carrier depend on the new bandwidth, so both are worked out
    // again.
    SetCarrierFreq(m_CarrierFreq);
}

void CMODFSK::SetCWSpeed(int speed)
{
    if (speed <= 0)
        return;
    m_CWSpeed = speed;
    const int n = static_cast<int>(m_SampleFreq / speed);
    // The key ramp takes a quarter of the n samples: at 48000 Hz and speed 20, n is 2400 and the
    // ramp 600 samples.
    m_KeyRamp.SetMax(n / 4);
    m_Encode.SetCW(speed);
}

// The transmit ramp is left at key 0 while m_TxKey is 1, so the first sample starts the rise.
// Clearing the filter keeps the tail of the last transmission out of this one. m_LastSym and the
// phasors are not touched here.
void CMODFSK::Reset()
{
    SetCWSpeed(m_CWSpeed);
    m_TxKey = 1;
    m_KeyRamp.Reset();
    m_TxRamp.Reset();
    m_OutFilter.Clear();
}

double CMODFSK::DoQPSK()
{
    if (m_Encode.m_SampleCnt == 0) {
        m_PrevPhasor = m_Phasor;
        const int b = m_Encode.m_QPSKBit;
        // A bit of -1 leaves the phasor and the register alone, which gives an unmodulated
        // carrier. Otherwise the new bit and the four before it choose the turn.
        if (b != -1) {
            m_QPSKReg = (m_QPSKReg << 1) | (b > 0 ? 1u : 0u);
            const double i = m_Phasor.re, q = m_Phasor.im;
            switch (g_tQPSKSymbol[m_QPSKReg & 31]) {
            case 1: // a quarter turn: -j on the upper side, +j mirrored
                m_Phasor = m_Mirror ? CLX(-q, i) : CLX(q, -i);
                break;
            case 2:
                m_Phasor = CLX(-i, -q);
                break;
            case 3:
                m_Phasor = m_Mirror ? CLX(q, -i) : CLX(-q, i);
                break;
            default:
                break;
            }
        }
    }
    const double w = m_tD[std::min(m_Encode.m_SampleCnt, kCurveLength - 1)];
    // Blends the old phasor into the new one along a straight line: halfway through a half turn
    // the amplitude is 0, halfway through a quarter turn about 0.71.
    const double i = w * m_PrevPhasor.re + (1.0 - w) * m_Phasor.re;
    const double q = w * m_PrevPhasor.im + (1.0 - w) * m_Phasor.im;
    // Do gets its own statement so that it runs before DoCos; inside one expression C++ would
    // leave the order of the two calls open.
    const double s = m_VCO.Do();
    return (q * s + i * m_VCO.DoCos()) * m_TxRamp.Do(m_TxKey);
}

double CMODFSK::DoShaped(int s)
{
    // The curve is picked once per symbol from the last and the new sign, and a repeated sign
    // holds its level. The symbols 0, +, +, - give curve C, a steady 1, then curve A.
    if (m_Encode.m_SampleCnt == 0) {
        if (s > 0) {
            if (m_LastSym > 0) {
                m_Shaping = 1.0;
                m_pCurve = nullptr;
            } else {
                m_pCurve = m_LastSym < 0 ? m_tB : m_tC;
            }
        } else if (s == 0) {
            m_Shaping = 0.0;
            m_pCurve = nullptr;
        } else if (m_LastSym > 0) {
            m_pCurve = m_tA;
        } else if (m_LastSym < 0) {
            m_Shaping = -1.0;
            m_pCurve = nullptr;
        } else {
            m_pCurve = m_tD;
        }
        m_LastSym = s;
    }
    if (m_pCurve)
        m_Shaping = m_pCurve[std::min(m_Encode.m_SampleCnt, kCurveLength - 1)];
    double d;
    switch (m_Mode) {
    case 3:
    case 4: {
        const double sine = m_VCO.Do();
        // Sine minus cosine has a peak of the square root of 2; the factor brings the carrier back
        // to 1. Here m_Shaping is the amplitude, while in the other modes it drives the frequency.
        d = m_Shaping * (sine - m_VCO.DoCos()) * 0.7071067811865476;
        break;
    }
    case 6:
        d = m_VCO.Do(-m_Shaping);
        break;
    default:
        d = m_VCO.Do(m_Shaping);
        break;
    }
    return d * m_TxRamp.Do(m_TxKey);
}

double CMODFSK::Do()
{
    // The encoder runs first and once per sample, because DoQPSK and DoShaped read the sample
    // count and bit it holds.
    const int s = m_Encode.Do();
    double d;
    // The distance from kKeyUp is the ramp key, so kKeyDown must be one higher. The oscillator
    // also runs while the key is up, and m_TxRamp takes no part.
    if (s == CENCODE::kKeyUp || s == CENCODE::kKeyDown)
        d = m_VCO.Do() * m_KeyRamp.Do(s - CENCODE::kKeyUp);
    else if (m_MFSK)
        d = m_VCO.Do(s * m_MFSKInv) * m_TxRamp.Do(m_TxKey);
    else if (m_QPSK)
        d = DoQPSK();
    else
        d = DoShaped(s);
    return m_OutFilter.Do(d);
}

double CMODFSK::DoCarrier()
{
    // The encoder is not called, so tuning uses up no symbols; the transmit ramp still shapes the
    // start and, with m_TxKey at 0, the end.
    return m_OutFilter.Do(m_VCO.Do() * m_TxRamp.Do(m_TxKey));
}
