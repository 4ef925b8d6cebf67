// MFSK interleaver: ten stages of B x B bytes.
#include "core/interleaver.h"

#include <cstring>

void CInterLeaver::Init(int size)
{
    if (size < 1)
        size = 1;
    // Keeps row and column indexes inside m_Table and the kMaxSize buffers of EncodeBits and
    // DecodeBits.
    if (size > kMaxSize)
        size = kMaxSize;
    m_Size = size;
    m_SizeM1 = size - 1;
    Reset();
}

void CInterLeaver::Reset()
{
    std::memset(m_Table, 0, sizeof(m_Table));
}

// Both directions shift the same m_Table, so encode and decode calls mixed on one object read each
// other's history.
void CInterLeaver::Run(unsigned char *symbols, bool encode)
{
    for (int s = 0; s < kStages; s++) {
        for (int j = 0; j < m_Size; j++) {
            unsigned char *row = m_Table[s][j];
            for (int k = 0; k < m_SizeM1; k++)
                row[k] = row[k + 1];
            row[m_SizeM1] = symbols[j];
        }
        // With B = 4, encoding takes row 0 at column 3, the byte just stored, and row 3 at column
        // 0, stored three groups ago.
        for (int j = 0; j < m_Size; j++)
            symbols[j] = m_Table[s][j][encode ? m_SizeM1 - j : j];
    }
}

void CInterLeaver::EncodeSyms(unsigned char *symbols)
{
    Run(symbols, true);
}

void CInterLeaver::DecodeSyms(unsigned char *symbols)
{
    Run(symbols, false);
}

void CInterLeaver::Bits2Syms(unsigned char *symbols, int value) const
{
    // Bits above the low B are dropped: with B = 4, both 5 and 21 give 0, 255, 0, 255.
    for (int j = 0; j < m_Size; j++)
        symbols[j] = (value >> (m_SizeM1 - j)) & 1 ? 255 : 0;
}

int CInterLeaver::Syms2Bits(const unsigned char *symbols) const
{
    int value = 0;
    for (int j = 0; j < m_Size; j++)
        value = (value << 1) | (symbols[j] >= 128 ? 1 : 0);
    return value;
}

int CInterLeaver::EncodeBits(int value)
{
    unsigned char syms[kMaxSize];
    Bits2Syms(syms, value);
    EncodeSyms(syms);
    return Syms2Bits(syms);
}

int CInterLeaver::DecodeBits(int value)
{
    unsigned char syms[kMaxSize];
    Bits2Syms(syms, value);
    DecodeSyms(syms);
    return Syms2Bits(syms);
}
