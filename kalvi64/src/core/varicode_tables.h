// Static code tables derived from the published PSK31 and MFSK16 VariCode
// words: the ASCII order table (ASCII character -> index of its PSK31 word
// among the generated VariCode words) with its inverse, and the 256 MFSK
// words in ascending order (16-bit entries: bit count << 12 | bits, the
// 00 separator included) with the maps character <-> position. Built once,
// on first use, and only read afterwards.
#pragma once

#include <cstdint>

struct VariCodeStaticTables {
    unsigned char asciiOrder[128];    // ASCII -> VariCode index
    unsigned char indexToAscii[128];  // VariCode index -> ASCII
    uint16_t mfsk[256];               // MFSK words by position
    unsigned char mfskPosition[256];  // character -> position
    unsigned char mfskCharacter[256]; // position -> character
};

const VariCodeStaticTables &GetVariCodeStaticTables();

// Appends the first n generated VariCode words to out (entry = bit count
// << 24 | word, first bit as the most significant): all words that begin
// and end with 1 and hold no 00, by length and then by value.
void GenerateVariCodeWords(uint32_t *out, int n);
