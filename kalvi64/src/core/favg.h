// CFAVG: leaky average over a number of places (default 16): each new value
// replaces one average's worth of the sum. While it fills, Do gives the
// arithmetic mean of what came so far and DoZ counts the missing places as
// zero. Values in and out in the same units.
#pragma once

class CFAVG
{
  public:
    void Create(int n);
    void Reset();         // sum, average and count 0
    void Reset(double v); // full, every place equal to v
    double Do(double d);
    double DoZ(double d);

    double m_Sum = 0.0;
    double m_Avg = 0.0;
    double m_Mul = 1.0 / 16.0; // 1 / places
    int m_Max = 16;            // places
    int m_Cnt = 0;
};
