// CCOLLECT: a scope trace of the engine: up to 'capacity' integer values,
// appended one by one; values beyond the capacity are dropped.
#pragma once

#include <vector>

class CCOLLECT
{
  public:
    // Reallocates (count 0, zero filled) when n differs from the capacity.
    void Create(int n);
    void Do(int v);
    void Delete();

    int m_Max = 0; // capacity
    int m_Cnt = 0; // count
    std::vector<int> m_Buf;
};
