// The process-wide sine table of the oscillators (48000 entries per cycle).
#include "core/sin_table.h"

#include <cmath>
#include <numbers>

CSinTable::CSinTable()
{
    for (int i = 0; i < kSize; i++)
        m_tSin[i] = std::sin(2.0 * std::numbers::pi * i / kSize);
}

const CSinTable g_SinTable;
