// Morse table of the call-sign identification: 48 patterns for '0'..'_'
// plus '/', 16 bits each: the element count in the low 4 bits, the elements
// from bit 15 down, 1 = dit, 0 = dah. Lower-case letters (0x60..0x7F) take
// the pattern of the character 0x20 below; characters without a pattern
// give 0.
#pragma once

#include <cstdint>

extern const uint16_t g_tMorseTable[48];
inline constexpr int kMorseFirst = '0';

int GetMorseCode(int c);
