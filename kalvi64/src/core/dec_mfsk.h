// CDecMFSK: the MFSK decoder of a receive channel, as far as the
// demodulator front end needs it: tone set, sideband, lowest tone, rate and
// clock correction. This one decides no symbols and delivers nothing yet;
// the demodulator creates, re-creates and deletes it with the mode.
#pragma once

class CRxEngine;

class CDecMFSK
{
  public:
    explicit CDecMFSK(CRxEngine *engine) : m_pEngine(engine) {}

    void SetSampleFreq(double hz) { m_SampleFreq = hz; }
    void SetCarrierFreq(double lowestTone) { m_CarrierFreq = lowestTone; }
    void SetTmg(int ppm) { m_Tmg = ppm < -15000 ? -15000 : (ppm > 15000 ? 15000 : ppm); }
    void Create() {}
    void Reset() {}
    void ResetMeas() { m_Measured = 0; }

    // One band-pass output sample; 1 at a symbol instant.
    int Do(double, int) { return 0; }
    // The oldest decoded character, or -1.
    int GetData() { return -1; }

    int m_Tones = 16;
    double m_Baud = 15.625;
    int m_Bits = 4;
    double m_BandWidth = 234.375;
    int m_Reverse = 0;           // 1 in mfsk-L: tone order reversed
    double m_CarrierFreq = 1750; // lowest tone, Hz
    double m_SampleFreq = 5512.5;
    int m_Tmg = 0;       // clock correction, ppm
    int m_Measured = 0;  // the clock has been measured
    double m_Period = 0; // measured symbol period, samples
    int m_Tone = 0;      // strongest tone of the last symbol
    int m_SymbolParity = 0;
    int m_Sync = 0;
    CRxEngine *m_pEngine;
};
