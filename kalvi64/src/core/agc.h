// CAGC: automatic gain control that only attenuates: once per carrier cycle
// (at a rising zero crossing) the swing of the last cycle sets the gain to
// 5 / swing, smoothed by a first-order low-pass and never above 1. The
// output is the input times the gain, clipped to +-2.5; a full-scale carrier
// (input in sample units, full scale 32768) leaves at about +-2.5.
// Frequencies in Hz.
#pragma once

#include "core/favg.h"
#include "core/iir.h"

class CAGC
{
  public:
    CAGC();

    void Create();                 // as Reset without settling the low-pass, then the carrier
    void SetCarrierFreq(double f); // Hz; redesigns the smoothing, one update per cycle
    void SetFC(double fc);         // upper cut-off of the smoothing, Hz
    void SetSampleFreq(double fs); // Hz; takes effect at the next SetCarrierFreq
    void Reset();
    double Do(double d);
    // 1 when the averaged gain shows an input swing above about 8726 units.
    int GetOver();

    double m_Max = -1.0;
    double m_Min = 1.0;
    double m_d = 0.0; // previous input
    double m_Gain = 1.0;
    double m_FC = 1000.0;          // Hz
    CIIR m_LPF;                    // gain smoothing, runs once per carrier cycle
    int m_Count = 0;               // samples since the last update
    int m_TLimit = 0;              // minimum samples between updates
    CFAVG m_AvgOver;               // four-place leaky average of the gain
    double m_CarrierFreq = 1750.0; // Hz
    double m_SampleFreq;           // Hz
};
