// CRxSet: receive channel settings and its demodulator (Hz, baud).
#include "core/rx_set.h"

#include <algorithm>
#include <cmath>

#include "core/fft.h"
#include "core/fir2.h"
#include "core/mfsk_params.h"
#include "core/modes.h"
#include "core/rx_engine.h"

namespace
{

// Holds the settings of one receive channel and carries them to the demodulator it owns. Most
// setters store their value first, so it can be chosen before Create makes the demodulator and is
// applied then. Create ends in SetMode, which rebuilds the demodulator for the mode and clears the
// tracking state. SetCarrierFreq clears what was learned at the old place. The engine may be null;
// the channel then uses built-in defaults.
constexpr int kRootStart = 1024; // spectrum averages' start, root scale
constexpr int kLogStart = 5000;  // logarithmic scale
constexpr int kLowestCarrier = 250;
constexpr int kDefaultUpperCarrier = 2700;
constexpr double kMinSpeed = 20.0;
constexpr double kMaxSpeed = 300.0;
constexpr double kRttySpeed = 45.45;
constexpr double kPskSpeed = 31.25;
constexpr double kMfskSpeed = 15.625;

// Column of a charset in the code table names: 0 none, then JA, HL, BY, BV.
int CharsetColumn(unsigned char charset)
{
    switch (charset) {
    case 128:
        return 1;
    case 129:
    case 130:
        return 2;
    case 134:
        return 3;
    case 136:
        return 4;
    default:
        return 0;
    }
}

} // namespace

// The mode picks the row and the charset the column: charset 128 gives VariMFSK/JA, VariSTD/JA or
// VariJA. The strings are static, so the caller must not free them.
const char *GetVariType(unsigned char charset, int mode)
{
    static const char *const kNames[3][5] = {
        {"VariMFSK", "VariMFSK/JA", "VariMFSK/HL", "VariMFSK/BY", "VariMFSK/BV"},
        {"VariSTD", "VariSTD/JA", "VariSTD/HL", "VariSTD/BY", "VariSTD/BV"},
        {"VariSTD", "VariJA", "VariHL", "VariBY", "VariBV"},
    };
    if (IsRTTY(mode))
        return "BAUDOT";
    const int row = IsMFSK(mode) ? 0 : (mode == 4 ? 1 : 2);
    return kNames[row][CharsetColumn(charset)];
}

CRxSet::CRxSet() : m_Mode(g_DefaultMode)
{
    m_MBCS.Create(static_cast<unsigned char>(g_DefaultCharset));
    m_FAVG.Create(8);
    m_AvgSig.Create(16);
}

CRxSet::~CRxSet()
{
    Delete();
}

int CRxSet::StartAverage() const
{
    // Without a spectrum the root-scale start applies.
    return m_pFFT && m_pFFT->m_Type == 0 ? kLogStart : kRootStart;
}

int CRxSet::CollectLength() const
{
    return m_pEngine ? m_pEngine->CollectLength() : 0;
}

void CRxSet::Create(int sub, CRxEngine *engine)
{
    m_pEngine = engine;
    m_pFFT = engine ? engine->Spectrum() : nullptr;
    m_SQ = m_SQCount = m_LockedBlocks = m_AFCHold = m_AFCStartHold = m_LockCount = m_AvgAFC = m_PrevSQ = 0;
    m_ClockTrack = 0;
    m_NoiseLevel = m_MaxLevel = m_SigLevel = 0;
    m_SNMeter = m_LevelSkip = m_SN = m_PeakSig = 0;
    m_PeakAvg = m_MaxAvg = m_NoiseAvg = StartAverage();
    m_AvgSig.Create(32);

    const int upper = engine ? engine->UpperCarrier() : kDefaultUpperCarrier;
    // The inner maximum keeps the upper bound from falling below the lower one, for which
    // std::clamp is undefined.
    m_CarrierFreq = std::clamp(m_CarrierFreq, kLowestCarrier, std::max(kLowestCarrier, upper));
    m_SQLevel = std::clamp(m_SQLevel, 0, 2048);
    m_Speed = std::clamp(m_Speed, kMinSpeed, kMaxSpeed);
    // RTTY overrides the stored speed, whatever it was before.
    if (IsRTTY(m_Mode))
        m_Speed = kRttySpeed;

    // A second Create keeps the existing demodulator and skips this setup; only the state above
    // and the mode are renewed.
    if (!m_pDem) {
        m_pDem = std::make_unique<CDEMFSK>(engine);
        CDEMFSK &dem = *m_pDem;
        dem.m_Shift = m_RxShift;
        dem.m_FFTDet = m_RTTYFFT;
        // The count goes through a local, preset to the current one, so that a change can be
        // detected and the tone width recomputed: 16 tones at 15.625 baud span 15 steps, 234.375
        // Hz.
        int tones = dem.m_MFSKTones;
        MFSK_SetPara(m_MFSKType, &tones, &dem.m_MFSKBaud, &dem.m_MFSKBits);
        if (tones != dem.m_MFSKTones) {
            dem.m_MFSKTones = tones;
            dem.m_MFSKBW = (tones - 1) * dem.m_MFSKBaud;
        }
        dem.m_SampleFreq = engine ? engine->DemSampleFreq() : SAMPFREQ / 2.0;
        dem.Create();
        dem.m_Speed = m_Speed;
        dem.Create();
        dem.m_Mode = m_Mode;
        dem.Create();
        if (engine) {
            dem.m_Dec.SetATCSpeed(engine->AtcSpeed());
            dem.m_Dec.SetATCLimit(engine->AtcLimit());
        }
        if (sub) {
            dem.m_Sub = 1;
            int taps = g_tBpfTaps[0];
            // MainBPF may overwrite taps, so it has to run before MakeBPF uses the count.
            const CFIR2 *main = engine ? engine->MainBPF(&taps) : nullptr;
            dem.MakeBPF(taps);
            // The main channel's delay line can stand in only if both filters have the same
            // length. The pointer is borrowed from the engine.
            if (main && main->m_Tap == dem.m_BPF.m_Tap)
                dem.m_pShared = main;
            SetCarrierFreq(m_CarrierFreq);
        }
        m_PeakAvg = m_MaxAvg = m_NoiseAvg = StartAverage();
        m_SN = 0;
        m_LevelSkip = 0;
        dem.SetCollect(m_CollectType, CollectLength());
    }
    SetMode(m_Mode);
}

void CRxSet::Delete()
{
    if (!m_pDem)
        return;
    // Saves the carrier the demodulator has reached, rounded to whole hertz, before it is
    // destroyed: 1500.6 is kept as 1501.
    m_CarrierFreq = static_cast<int>(m_pDem->m_Carrier + 0.5);
    m_pDem.reset();
}

void CRxSet::SetMode(int mode)
{
    // Stays 0 unless the mode moves between the RTTY, MFSK and PSK groups, so a switch within a
    // group leaves the chosen speed alone. The engine is asked to apply a new speed; m_Speed is
    // not changed here.
    double speed = 0.0;
    if (mode != m_Mode) {
        if (IsRTTY(mode) && !IsRTTY(m_Mode))
            speed = kRttySpeed;
        else if (IsMFSK(mode) && !IsMFSK(m_Mode))
            speed = kMfskSpeed;
        else if (!IsRTTY(mode) && !IsMFSK(mode) && (IsRTTY(m_Mode) || IsMFSK(m_Mode)))
            speed = kPskSpeed;
        m_LastTiming = kNoTiming;
    }
    m_Mode = mode;
    if (m_pEngine) {
        if (speed > 1.0)
            m_pEngine->SetSpeed(m_RxIndex, speed);
        m_pEngine->InitCollect(m_RxIndex, IsRTTY(mode) ? 7 : 14);
    }
    // A QPSK mode other than these leaves m_fMBCS as it was.
    if (mode == 4 || IsMFSK(mode))
        m_fMBCS = 1;
    else if (!IsQPSK(mode))
        m_fMBCS = 0;
    m_MBCSH = 0;
    m_MFSKAFCCount = 0;
    m_MfskIdleBin = m_MfskIdleBlocks = 0;
    // Until eight blocks have shown otherwise, as if a station stood on
    // either side.
    m_MfskBesideLow = m_MfskBesideHigh = 0xFFu;
    m_MfskFarLow = m_MfskFarHigh = 0u;
    // What was gathered under the previous mode must not steer the new one, so counters, searches
    // and held readings start again, even when the mode is set to the same value.
    m_MfskBefore.clear();
    m_MfskHeld = m_MfskIdleHeld = 0;
    m_MfskReadAt = 0.0;
    m_AgreeCount = 0;
    m_CentreWait = 0;
    m_NearestRun = m_NearestBlocks = m_ReadAtClick = m_HalfRateSeen = 0;
    m_Blind = {};
    m_IdleSearch.Reset();
    m_BpskCarriers.Reset();
    m_CentreSeen = 0;
    m_FreqErrHold = 0;
    if (m_pDem) {
        m_pDem->m_Mode = mode;
        m_pDem->Create();
        m_pDem->EndQpskKeep();
        m_FAVG.Create(IsMFSK(mode) ? 4 : 8);
        // Starts the new average at the present carrier, so it does not have to climb there from
        // an old value.
        m_FAVG.Reset(m_pDem->m_Carrier);
        m_pDem->SetCollect(m_CollectType, CollectLength());
    }
}

void CRxSet::SetCarrierFreq(double hz)
{
    if (m_pDem)
        m_pDem->SetCarrierFreq(hz);
    // The demodulator and m_SetFreq keep the fraction, while this copy drops it: 1500.6 becomes
    // 1500, and the averages below start from 1500.
    m_CarrierFreq = static_cast<int>(hz);
    m_SetFreq = hz;
    // Evidence about neighbours, captures, drift and held signals belongs to the old frequency and
    // would pull the channel away from the new one.
    m_NeighbourBlocks = 0;
    m_NeighbourSide = 0;
    m_NearestRun = 0;
    m_NearestBlocks = 0;
    m_ReadAtClick = 0;
    m_HalfRateSeen = 0;
    m_Blind = {};
    if (m_pDem)
        m_pDem->EndQpskKeep();
    m_IdleSearch.Reset();
    m_BpskCarriers.Reset();
    m_CaptureTrack.clear();
    m_RttyCapture = m_RttyPrior = 0.0;
    m_TwoSignalBlocks = 0;
    m_HeldFreq = 0.0;
    m_HeldBlocks = 0;
    m_HeldLevel = 0.0;
    m_DriftFreq = m_DriftRate = 0.0;
    m_TentativeBlocks = 0;
    m_BesideAt = 0.0;
    m_BesideMissed = 0;
    m_OtherStation = 0.0;
    m_ReadBadlyBlocks = 0;
    m_MfskReadAt = 0.0;
    if (m_pDem) {
        // The fixed-carrier readers stand at the old click, so they are stopped along with the
        // tentative reading.
        m_pDem->DropTentative();
        m_pDem->m_AtClick.Stop();
        m_pDem->m_QpskAtClick.Stop();
        m_pDem->m_QpskProbes.Stop();
        m_pDem->ForgetBpskLines();
        m_pDem->m_BpskCrowd = 0;
    }
    m_FAVG.Reset(m_CarrierFreq);
    m_AgreeCount = 0;
    m_CentreWait = 0;
    m_CentreSeen = 0;
    m_AvgAFC = m_CarrierFreq;
    // Outside BPSK the hold starts at 4 after a retune, whereas SetMode sets it to 0.
    if (!IsBPSK(m_Mode))
        m_FreqErrHold = 4;
}

void CRxSet::SetSpeed(double baud)
{
    // A speed out of range is ignored here, not clamped as in Create: 400 baud leaves the old
    // speed in force.
    if (baud < kMinSpeed || baud > kMaxSpeed || baud == m_Speed)
        return;
    m_Speed = baud;
    if (m_pDem) {
        m_pDem->m_Speed = baud;
        m_pDem->Create();
    }
}

void CRxSet::SetMFSKType(int type)
{
    // Stored even without a demodulator, since Create reads it when it makes one.
    m_MFSKType = type;
    if (!m_pDem)
        return;
    CDEMFSK &dem = *m_pDem;
    int tones = dem.m_MFSKTones;
    MFSK_SetPara(type, &tones, &dem.m_MFSKBaud, &dem.m_MFSKBits);
    if (tones != dem.m_MFSKTones) {
        dem.m_MFSKTones = tones;
        dem.m_MFSKBW = (tones - 1) * dem.m_MFSKBaud;
        dem.Create();
    }
}

void CRxSet::SetSampleFreq(double hz)
{
    // Nothing is stored without a demodulator, because Create takes the rate from the engine or
    // the default.
    if (!m_pDem)
        return;
    m_pDem->m_SampleFreq = hz;
    m_pDem->Create();
}

void CRxSet::SetRxShift(double hz)
{
    m_RxShift = hz;
    if (!m_pDem)
        return;
    m_pDem->m_Shift = hz;
    // Other modes do not rebuild now; the new shift is already in the demodulator when a later
    // mode change calls its Create.
    if (Is170(m_Mode))
        m_pDem->Create();
}

void CRxSet::SetRTTYFFT(int on)
{
    m_RTTYFFT = on;
    if (m_pDem)
        m_pDem->m_FFTDet = on;
}

void CRxSet::SetCollect(int type)
{
    m_CollectType = type;
    if (m_pDem)
        m_pDem->SetCollect(type, CollectLength());
}

void CRxSet::InitStgFFT()
{
    // Restarts the level averages from the value for the current spectrum scale, as Create does.
    m_PeakAvg = m_MaxAvg = m_NoiseAvg = StartAverage();
    m_SN = 0;
    // Receiving starts again (after a transmission): so does the QPSK
    // decoder's timing, once the first block is in.
    if (m_pDem)
        m_pDem->m_DecPSK.RetimeAfterBlock();
}

double CRxSet::GetBandWidth() const
{
    switch (m_Mode) {
    case 0:
    case 3:
    case 4:
        return m_Speed;
    case 1:
        return 2.0 * m_Speed;
    case 2:
    case 5:
    case 6:
        // The demodulator's own value comes first; the channel's setting serves while there is
        // none.
        return m_pDem ? m_pDem->m_Shift : m_RxShift;
    case 7:
    case 8:
        // The fallback is 15 steps of 15.625 Hz, the width of 16 tones.
        return m_pDem ? m_pDem->m_MFSKBW : 234.375;
    default:
        return 0.0;
    }
}

double CRxSet::GetSpeed() const
{
    // In MFSK the symbol rate comes from the tone type, so m_Speed is not consulted.
    if (IsMFSK(m_Mode))
        return m_pDem ? m_pDem->m_MFSKBaud : 15.625;
    return m_Speed;
}

int CRxSet::IsFreqErr(double e) const
{
    // The sign is ignored and the limit itself is no error: 0.25 counts as an error outside BPSK
    // but not in it.
    return std::fabs(e) > (IsBPSK(m_Mode) ? 0.3 : 0.2) ? 1 : 0;
}
