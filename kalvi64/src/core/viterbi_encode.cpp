// Rate 1/2 convolutional encoder of MFSK.
#include "core/viterbi_encode.h"

#include <bit>

// Each data bit enters a shift register at its low end, and the parities of two masked views of
// that register form the code pair.
void CViterbiEncode::Init(int /*k*/, int polyA, int polyB)
{
    m_PolyA = polyA;
    m_PolyB = polyB;
    m_Reg = 0;
}

int CViterbiEncode::Do(int bit)
{
    m_Reg = (m_Reg << 1) | (bit ? 1u : 0u);
    const int a = std::popcount(m_Reg & static_cast<uint32_t>(m_PolyA)) & 1;
    const int b = std::popcount(m_Reg & static_cast<uint32_t>(m_PolyB)) & 1;
    return 2 * a + b;
}
