// The MFSK types as the receive side reads them: 0 is 16 tones of
// 15.625 Hz (4 bits per symbol), 1 is 32 tones of 7.8125 Hz (5 bits), 2 is
// 8 tones of 31.25 Hz (3 bits). Any other type writes nothing.
#pragma once

inline void MfskTypePara(int type, int *tones, double *spacing, int *bits)
{
    static constexpr struct {
        int tones;
        double spacing;
        int bits;
    } kTypes[] = {{16, 15.625, 4}, {32, 7.8125, 5}, {8, 31.25, 3}};
    if (type < 0 || type > 2)
        return;
    if (tones)
        *tones = kTypes[type].tones;
    if (spacing)
        *spacing = kTypes[type].spacing;
    if (bits)
        *bits = kTypes[type].bits;
}

inline int MfskTonesToType(int tones)
{
    return tones == 8 ? 2 : (tones == 32 ? 1 : 0);
}
