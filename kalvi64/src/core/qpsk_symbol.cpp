// QPSK convolutional code table, built from its two generators.
#include "core/qpsk_symbol.h"

#include <array>
#include <bit>

namespace
{

// Builds the symbol table by masking the register with the two generators and taking the parity of
// what remains. Register 2 gives parities 0 and 1, hence symbol 3; register 3 gives 1 and 0, hence
// symbol 0.
constexpr std::array<unsigned char, 32> MakeTable()
{
    std::array<unsigned char, 32> t{};
    for (unsigned r = 0; r < 32; r++) {
        const int p1 = std::popcount(r & static_cast<unsigned>(kQpskPolyA)) & 1;
        const int p2 = std::popcount(r & static_cast<unsigned>(kQpskPolyB)) & 1;
        // (p1, p2): 00 -> 2, 11 -> 1, 01 -> 3, 10 -> 0.
        constexpr unsigned char kSymbol[2][2] = {{2, 3}, {0, 1}};
        t[r] = kSymbol[p1][p2];
    }
    return t;
}

constexpr std::array<unsigned char, 32> kTable = MakeTable();

} // namespace

// The entries are compile-time constants, so the table is ready before any dynamic initialiser in
// the program reads it.
const unsigned char g_tQPSKSymbol[32] = {
    kTable[0],  kTable[1],  kTable[2],  kTable[3],  kTable[4],  kTable[5],  kTable[6],  kTable[7],
    kTable[8],  kTable[9],  kTable[10], kTable[11], kTable[12], kTable[13], kTable[14], kTable[15],
    kTable[16], kTable[17], kTable[18], kTable[19], kTable[20], kTable[21], kTable[22], kTable[23],
    kTable[24], kTable[25], kTable[26], kTable[27], kTable[28], kTable[29], kTable[30], kTable[31],
};
