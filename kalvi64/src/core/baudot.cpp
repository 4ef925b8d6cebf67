// Baudot (ITA2) transmit table and frames with shift handling (half-bits).
#include "core/baudot.h"

namespace
{

constexpr unsigned char L = 0; // letters
constexpr unsigned char F = 1; // figures
constexpr unsigned char E = 2; // either

} // namespace

// ASCII 32..127. Characters without a Baudot code send BLANK (0).
const TTYCODE _TTY[96] = {
    {4, E},  {22, F}, {17, F}, {0, E},  {18, F}, {0, E},  {11, F}, {26, F}, // space ! " # $ % & '
    {30, F}, {9, F},  {0, E},  {0, E},  {6, F},  {24, F}, {7, F},  {23, F}, // ( ) * + , - . /
    {13, F}, {29, F}, {25, F}, {16, F}, {10, F}, {1, F},  {21, F}, {28, F}, // 0 1 2 3 4 5 6 7
    {12, F}, {3, F},  {14, F}, {15, F}, {0, E},  {0, E},  {0, E},  {19, F}, // 8 9 : ; < = > ?
    {0, E},  {24, L}, {19, L}, {14, L}, {18, L}, {16, L}, {22, L}, {11, L}, // @ A B C D E F G
    {5, L},  {12, L}, {26, L}, {30, L}, {9, L},  {7, L},  {6, L},  {3, L},  // H I J K L M N O
    {13, L}, {29, L}, {10, L}, {20, L}, {1, L},  {28, L}, {15, L}, {25, L}, // P Q R S T U V W
    {23, L}, {21, L}, {17, L}, {0, E},  {0, E},  {0, E},  {0, E},  {0, E},  // X Y Z [ \ ] ^ _
    {0, E},  {24, L}, {19, L}, {14, L}, {18, L}, {16, L}, {22, L}, {11, L}, // ` a b c d e f g
    {5, L},  {12, L}, {26, L}, {30, L}, {9, L},  {7, L},  {6, L},  {3, L},  // h i j k l m n o
    {13, L}, {29, L}, {10, L}, {20, L}, {1, L},  {28, L}, {15, L}, {25, L}, // p q r s t u v w
    {23, L}, {21, L}, {17, L}, {0, E},  {0, E},  {0, E},  {0, E},  {0, E},  // x y z { | } ~ DEL
};

void CBAUDOT::Reset()
{
    m_Shift = -1;
    m_LastChar = 0;
}

int CBAUDOT::GetOneCode(int &shift, int ch)
{
    if (ch == '\r') {
        shift = E;
        return 2;
    }
    if (ch == '\n') {
        shift = E;
        return 8;
    }
    if (ch < 32 || ch > 127)
        return -1;
    shift = _TTY[ch - 32].shift;
    return _TTY[ch - 32].code;
}

int CBAUDOT::DblCode(int code)
{
    int frame = 0;
    for (int b = 4, pos = 2; b >= 0; b--, pos += 2) {
        if (code & (1 << b))
            frame |= 3 << pos;
    }
    return frame | 0x7000;
}

int CBAUDOT::GetCode(int &halfBits, int ch)
{
    int shift = E;
    const int code = GetOneCode(shift, ch);
    if (code < 0)
        return -1;
    int frame;
    if (m_Shift < 0 || (shift != E && shift != m_Shift)) {
        const bool figures = shift == F;
        m_Shift = figures ? 1 : 0;
        frame = DblCode(figures ? kBaudotFigs : kBaudotLtrs) | (DblCode(code) << 15);
        halfBits = 30;
    } else if (m_LastChar == ' ' && shift == F) {
        frame = DblCode(kBaudotFigs) | (DblCode(code) << 15);
        halfBits = 30;
    } else {
        frame = DblCode(code);
        halfBits = 15;
    }
    m_LastChar = ch;
    return frame;
}
