// CInterLeaver: the MFSK interleaver, ten stages in series, each a square
// of B x B bytes for groups of B symbols (B = bits per MFSK symbol). In a
// stage every row j moves one place towards column 0 and symbol j enters
// row j at the last column; the stage hands on the byte of row j at column
// B - 1 - j when encoding and at column j when decoding. Encoding delays
// symbol j by j groups per stage and decoding by B - 1 - j, so a decoder
// returns the encoder's input 10 * (B - 1) groups later.
//
// The store holds squares of up to 5 x 5, so the 32-tone type (5 bits per
// symbol) fits as well as the 16- and 8-tone types.
#pragma once

class CInterLeaver
{
  public:
    static constexpr int kStages = 10;
    static constexpr int kMaxSize = 5;

    CInterLeaver() { Init(4); }

    // Size B, clamped to 1..kMaxSize; clears the stages.
    void Init(int size);
    void Reset();

    // In place on B symbols (bytes).
    void EncodeSyms(unsigned char *symbols);
    void DecodeSyms(unsigned char *symbols);
    // The same on the B low bits of a value, most significant bit first.
    int EncodeBits(int value);
    int DecodeBits(int value);

    // Bits of a value (most significant first) to B symbols: 255 for a 1,
    // 0 for a 0; and back (a symbol of 128 or more is a 1).
    void Bits2Syms(unsigned char *symbols, int value) const;
    int Syms2Bits(const unsigned char *symbols) const;

    int m_Size = 4;
    int m_SizeM1 = 3;
    unsigned char m_Table[kStages][kMaxSize][kMaxSize] = {};

  private:
    void Run(unsigned char *symbols, bool encode);
};
