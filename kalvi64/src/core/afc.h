// CAFC: frequency measurement for the AFC on a frequency-discriminator
// output: the output is low-passed (first order, 31.25 Hz at the library
// rate), and once per cycle of its wobble (or after a time-out) the middle
// of its swing, times a scale in Hz per unit plus an offset in Hz, is a
// measurement; measurements are averaged over a number of places (32) and
// accepted when within 100 Hz of the offset. Frequencies in Hz.
#pragma once

#include <vector>

#include "core/iir.h"

class CAFC
{
  public:
    CAFC();

    void SetTap(int n);                        // places of the average
    void SetTone(double hz);                   // measured frequency, whole history = hz
    void SetPara(double scale, double offset); // Hz per unit, Hz
    // Returns 1 when a new accepted measurement is in m_fq.
    int Do(double d);

    int m_Count = 0; // samples since the last measurement
    int m_MinCount;  // minimum samples between measurements
    int m_MaxCount;  // a measurement happens at the latest after this many
    int m_Max = 32;  // places of the average
    double m_Sum = 0.0;
    double m_Avg = 0.0;
    std::vector<double> m_Hist;
    int m_HistW = 0;
    int m_HistCnt = 0;
    double m_d = 0.0; // previous filtered input
    double m_min = 65536.0;
    double m_max = -65536.0;
    double m_fq = 1750.0; // measured frequency, Hz
    CIIR m_LPF;
    double m_LMax = 0.0;    // last period's maximum
    double m_LMin = 0.0;    // last period's minimum
    double m_Scale;         // Hz per unit of input
    double m_Offset = 0.0;  // Hz
    double m_Speed = 31.25; // Bd
    double m_SampleFreq;    // Hz
};
