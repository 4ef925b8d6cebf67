// The Baudot (ITA2) code of RTTY. _TTY gives, for ASCII 32..127, the 5-bit
// code (first transmitted bit as bit 4) and the shift it needs: 0 letters,
// 1 figures, 2 either. CBAUDOT turns characters into transmit frames with
// the shift characters they need: a frame is 15 half-bits sent from bit 0
// (start 2 half-bits of 0, five code bits of 2 half-bits each from bit 4
// down, stop 3 half-bits of 1), or 30 with a shift character in front.
#pragma once

struct TTYCODE {
    unsigned char code;
    unsigned char shift;
};

extern const TTYCODE _TTY[96];

inline constexpr int kBaudotLtrs = 31;
inline constexpr int kBaudotFigs = 27;
inline constexpr int kBaudotBlank = 0;

class CBAUDOT
{
  public:
    void Reset();
    // Frame of a character with its shift handling; halfBits receives 15 or
    // 30. -1 for a character outside the table.
    int GetCode(int &halfBits, int ch);
    // 5-bit code and shift of a character (CR and LF in either shift), or -1.
    static int GetOneCode(int &shift, int ch);
    // Frame of one code without shift.
    static int DblCode(int code);

    int m_Shift = -1;   // -1 unknown, 0 letters, 1 figures
    int m_LastChar = 0; // last character sent
};
