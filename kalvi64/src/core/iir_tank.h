// CIIRTANK: two-pole resonator (band-pass tank) at a centre frequency with a
// bandwidth, both in Hz; the RTTY tone detector runs one per tone. The
// output is in the input's units, about unit gain at the centre.
#pragma once

class CIIRTANK
{
  public:
    CIIRTANK();

    void Create();                                // from its own frequency, bandwidth and rate
    void SetFreq(double f, double fs, double bw); // coefficients only
    double Do(double d);

    double m_z1 = 0.0;
    double m_z2 = 0.0;
    double m_a0 = 0.0;
    double m_b1 = 0.0;
    double m_b2 = 0.0;
    double m_Freq = 1750.0; // Hz
    double m_BW = 100.0;    // Hz
    double m_SampleFreq;    // Hz
};
