// g_tQPSKSymbol: the QPSK convolutional code (rate 1/2, constraint length
// 5, generators 0x19 and 0x17). For every 5-bit encoder register r (newest
// bit in bit 0) it gives the phase-change symbol: 0 keeps the phase, 2
// reverses it, 1 and 3 turn it a quarter cycle one way and the other. With
// p1 = parity(r & 0x19) and p2 = parity(r & 0x17): (0,0) -> 2, (1,1) -> 1,
// (0,1) -> 3, (1,0) -> 0. Shared by the modulator and the QPSK decoder.
#pragma once

inline constexpr int kQpskPolyA = 0x19;
inline constexpr int kQpskPolyB = 0x17;

extern const unsigned char g_tQPSKSymbol[32];
