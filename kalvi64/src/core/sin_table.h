// The process-wide sine table of the oscillators: entry i is
// sin(2*pi*i/size), size 48000 (one entry per 1/48000 of a cycle). The
// oscillators read the size from the table, never a literal. It is filled
// once when the library loads and only read afterwards, so every engine of
// the process shares it.
#pragma once

class CSinTable
{
  public:
    static constexpr int kSize = 48000;

    CSinTable();
    CSinTable(const CSinTable &) = delete;
    CSinTable &operator=(const CSinTable &) = delete;

    // A constant, so that it is valid even before the table is filled.
    static constexpr int m_Size = kSize;
    double m_tSin[kSize];
};

extern const CSinTable g_SinTable;
