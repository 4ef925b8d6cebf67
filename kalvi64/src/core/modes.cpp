// Mode families of the engine's channel modes (numbers of KalviMode).
#include "core/modes.h"

int IsFSK(int mode)
{
    return mode == 0 || mode == 1;
}

int Is170(int mode)
{
    return mode == 2 || mode == 5 || mode == 6;
}

int IsBPSK(int mode)
{
    return mode == 3 || mode == 4;
}

int IsRTTY(int mode)
{
    return mode == 5 || mode == 6;
}

int IsMFSK(int mode)
{
    return mode == 7 || mode == 8;
}

int IsQPSK(int mode)
{
    return mode == 9 || mode == 10;
}

int IsPSK(int mode)
{
    return IsBPSK(mode) || IsQPSK(mode);
}
