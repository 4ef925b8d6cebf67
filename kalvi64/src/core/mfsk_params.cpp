// MFSK types: tone count, spacing and bits per symbol.
#include "core/mfsk_params.h"

namespace
{

struct MfskType {
    int tones;
    double spacing;
    int bits;
};

// In each row 2 to the power of bits gives tones, and tones * spacing is 250 Hz (8 * 31.25), the
// deviation the modulator sets for MFSK.
constexpr MfskType kTypes[kMfskTypes] = {{16, 15.625, 4}, {32, 7.8125, 5}, {8, 31.25, 3}};

} // namespace

void MFSK_SetPara(int type, int *tones, double *spacing, int *bits)
{
    if (type < 0 || type >= kMfskTypes)
        return;
    if (tones)
        *tones = kTypes[type].tones;
    if (spacing)
        *spacing = kTypes[type].spacing;
    if (bits)
        *bits = kTypes[type].bits;
}

int MFSK_Tones2Type(int tones)
{
    if (tones == 8)
        return 2;
    if (tones == 32)
        return 1;
    return 0;
}

int MFSK_Speed2Type(double baud)
{
    // 28 lies between the spacings 15.625 and 31.25, which equal the symbol rates.
    return baud < 28.0 ? 0 : 2;
}
