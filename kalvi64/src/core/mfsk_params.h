// The MFSK types of the modem: 0 is 16 tones of 15.625 Hz (4 bits per
// symbol), 1 is 32 tones of 7.8125 Hz (5 bits), 2 is 8 tones of 31.25 Hz
// (3 bits). The tone spacing equals the symbol rate; the bandwidth of a type
// is (tones - 1) * spacing. Shared by the modulator, the transmit encoder
// and the MFSK decoder.
#pragma once

inline constexpr int kMfskTypes = 3;

// Writes the tone count, spacing (Hz) and bits per symbol of the type into
// the outputs that are not null; any other type writes nothing.
void MFSK_SetPara(int type, int *tones, double *spacing, int *bits);
// 8 tones give type 2, 32 tones type 1, anything else type 0.
int MFSK_Tones2Type(int tones);
// Below 28 baud type 0, from 28 baud on type 2 (type 1 is never chosen
// from a speed).
int MFSK_Speed2Type(double baud);
