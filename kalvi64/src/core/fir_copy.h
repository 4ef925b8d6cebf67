// Copying a FIR filter whose window pointer points into its own delay line.
#pragma once

// The copy reads its own delay line: its window pointer is moved onto it
// rather than left in the filter it was copied from.
template <class Fir> Fir &CopyFir(Fir &to, const Fir &from)
{
    if (&to == &from)
        return to;
    to.m_Tap = from.m_Tap;
    to.m_TapHalf = from.m_TapHalf;
    to.m_Z = from.m_Z;
    to.m_H = from.m_H;
    to.m_pZP = from.m_pZP ? to.m_Z.data() + (from.m_pZP - from.m_Z.data()) : nullptr;
    to.m_W = from.m_W;
    to.m_fs = from.m_fs;
    return to;
}
