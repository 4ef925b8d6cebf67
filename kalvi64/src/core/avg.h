// CAVG: moving average over the last 'places' values, kept in a circular
// buffer; while it fills, the mean of what came so far. With no places the
// input passes unchanged. Values in and out in the same units.
#pragma once

#include <vector>

class CAVG
{
  public:
    void Create(int n);   // reallocates when n changes; sum, average, index and fill 0
    void Reset();         // fill, index, sum and average 0; the buffer is kept
    void Reset(double v); // full, every place equal to v
    double Do(double d);

    int m_Max = 0; // places
    double m_Sum = 0.0;
    double m_Avg = 0.0;
    std::vector<double> m_Buf;
    int m_W = 0;   // write index
    int m_Cnt = 0; // fill count
};
