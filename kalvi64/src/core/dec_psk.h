// CDecPSK: the QPSK decoder of a receive channel, as far as the
// demodulator front end needs it: its carrier, sample rate, speed and clock
// correction. This one decides no symbols and delivers nothing yet; the
// demodulator's QPSK path, its AFC and the tracking step already run
// against it.
#pragma once

class CDecPSK
{
  public:
    CDecPSK() = default;

    void SetSampleFreq(double hz) { m_SampleFreq = hz; }
    void SetSpeed(double baud) { m_Speed = baud; }
    void SetCarrierFreq(double hz)
    {
        m_CarrierFreq = hz;
        m_AFCFreq = hz;
    }
    void SetTmg(int ppm) { m_Tmg = ppm < -15000 ? -15000 : (ppm > 15000 ? 15000 : ppm); }
    void Reset() {}

    // One input sample (the band-pass output); 1 when a symbol was decided.
    int Do(double, int, int) { return 0; }
    // The oldest decoded VariCode index, or -1.
    int GetData() { return -1; }
    int GetClockError() const { return 0; }

    int m_SymbolParity = 0; // toggles at every decided symbol
    int m_ClockLocked = 0;  // the sync state
    double m_Phase = 0.0;   // phase of the last symbol, radians
    int m_Mirror = 0;       // 1 for qpsk-L
    int m_Tmg = 0;          // clock correction, ppm
    double m_Speed = 31.25;
    double m_AFCFreq = 1750.0;
    double m_CarrierFreq = 1750.0;
    double m_SampleFreq = 5512.5;
};
