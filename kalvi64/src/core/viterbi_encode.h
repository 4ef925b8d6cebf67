// CViterbiEncode: the rate 1/2 convolutional encoder of MFSK (constraint
// length K, two generator polynomials; the modem uses K = 7 with 0x6D and
// 0x4F). Each data bit gives two code bits; the one of the first polynomial
// is sent first.
#pragma once

#include <cstdint>

inline constexpr int kMfskViterbiK = 7;
inline constexpr int kMfskPolyA = 0x6D;
inline constexpr int kMfskPolyB = 0x4F;

class CViterbiEncode
{
  public:
    CViterbiEncode() { Init(kMfskViterbiK, kMfskPolyA, kMfskPolyB); }

    // Stores the polynomials and clears the register (K is implied by them).
    void Init(int k, int polyA, int polyB);
    void Reset() { m_Reg = 0; }
    // Shifts the bit in (any non-zero value is a 1) and returns the code bits
    // as 2 * parity(register & polyA) + parity(register & polyB).
    int Do(int bit);

    uint32_t m_Reg = 0;
    int m_PolyA = 0;
    int m_PolyB = 0;
};
