// Baudot frames and shift handling on transmit, Baudot to ASCII on receive,
// and the Morse table.
#include <gtest/gtest.h>

#include <string>

#include "core/baudot.h"
#include "core/morse.h"
#include "core/rtty.h"

namespace
{

// The 5-bit code of a 15-half-bit frame, checking its start and stop bits.
int CodeOfFrame(int frame)
{
    EXPECT_EQ(frame & 3, 0) << std::hex << frame;         // start
    EXPECT_EQ((frame >> 12) & 7, 7) << std::hex << frame; // stop
    int code = 0;
    for (int b = 0; b < 5; b++) {
        const int pair = (frame >> (2 + 2 * b)) & 3;
        EXPECT_TRUE(pair == 0 || pair == 3) << std::hex << frame;
        code = code * 2 + (pair == 3);
    }
    return code;
}

std::string Pattern(int code)
{
    std::string s;
    for (int i = 0; i < (code & 15); i++)
        s += code & (0x8000 >> i) ? '.' : '-';
    return s;
}

} // namespace

TEST(Baudot, ShiftAndBlankFrames)
{
    EXPECT_EQ(CBAUDOT::DblCode(kBaudotLtrs), 0x7FFC);
    EXPECT_EQ(CBAUDOT::DblCode(kBaudotFigs), 0x7F3C);
    EXPECT_EQ(CBAUDOT::DblCode(kBaudotBlank), 0x7000);
    for (int code = 0; code < 32; code++)
        EXPECT_EQ(CodeOfFrame(CBAUDOT::DblCode(code)), code);
}

TEST(Baudot, TransmitTableAgreesWithTheReceiveTables)
{
    for (int ch = 32; ch < 128; ch++) {
        int shift = -1;
        const int code = CBAUDOT::GetOneCode(shift, ch);
        if (code == 0) {
            EXPECT_EQ(shift, 2) << ch;
            continue;
        }
        const char *table = shift == 0 ? g_tRttyLetters : g_tRttyFigures;
        const int upper = ch >= 'a' && ch <= 'z' ? ch - 32 : ch;
        EXPECT_EQ(table[code], shift == 2 ? ' ' : upper) << ch;
    }
    int shift = -1;
    EXPECT_EQ(CBAUDOT::GetOneCode(shift, '\r'), 2);
    EXPECT_EQ(shift, 2);
    EXPECT_EQ(CBAUDOT::GetOneCode(shift, '\n'), 8);
    EXPECT_EQ(CBAUDOT::GetOneCode(shift, 7), -1);
    EXPECT_EQ(CBAUDOT::GetOneCode(shift, 200), -1);
}

TEST(Baudot, GetCodePutsTheShiftCharactersWhereNeeded)
{
    struct Step {
        int ch;
        int prefix; // -1 none
    };
    CBAUDOT b;
    // Unknown shift: LTRS first; a digit after letters: FIGS; a space keeps
    // the shift; a figure right after a space: FIGS again; a letter after
    // figures: LTRS.
    const Step steps[] = {{'A', kBaudotLtrs}, {'B', -1},  {'1', kBaudotFigs}, {'2', -1}, {' ', -1},
                          {'3', kBaudotFigs}, {' ', -1},  {'A', kBaudotLtrs}, {' ', -1}, {'C', -1},
                          {'\r', -1},         {'\n', -1}, {'-', kBaudotFigs}};
    for (const Step &s : steps) {
        int halfBits = 0;
        const int frame = b.GetCode(halfBits, s.ch);
        int shift = -1;
        const int code = CBAUDOT::GetOneCode(shift, s.ch);
        if (s.prefix < 0) {
            EXPECT_EQ(halfBits, 15) << s.ch;
            EXPECT_EQ(frame, CBAUDOT::DblCode(code)) << s.ch;
        } else {
            EXPECT_EQ(halfBits, 30) << s.ch;
            EXPECT_EQ(frame, CBAUDOT::DblCode(s.prefix) | (CBAUDOT::DblCode(code) << 15)) << s.ch;
        }
    }
    EXPECT_EQ(b.m_Shift, 1);
    int halfBits = 0;
    EXPECT_EQ(b.GetCode(halfBits, 0x80), -1);
    b.Reset();
    EXPECT_EQ(b.m_Shift, -1);
    // A space in an unknown shift goes out behind LTRS.
    EXPECT_EQ(b.GetCode(halfBits, ' '), CBAUDOT::DblCode(kBaudotLtrs) | (CBAUDOT::DblCode(4) << 15));
    EXPECT_EQ(b.m_Shift, 0);
}

TEST(Baudot, ReceiveFollowsTheShiftCodes)
{
    CRTTY r;
    std::string text;
    // LTRS R Y FIGS 5 space(unshift) 9 FIGS 9 FIGS S J
    for (int code : {31, 10, 21, 27, 1, 4, 3, 27, 3, 27, 20, 26}) {
        if (const int c = r.ConvAscii(code))
            text += static_cast<char>(c);
    }
    EXPECT_EQ(text, "RY5 O9s'");
    r.m_CodeSet = 1;
    r.m_uos = 0;
    text.clear();
    for (int code : {27, 20, 26, 4, 1, 31, 1}) {
        if (const int c = r.ConvAscii(code))
            text += static_cast<char>(c);
    }
    EXPECT_EQ(text, "'j 5T");
    // Figures P is the digit zero; code 0 is nothing in either shift.
    r.m_fig = 1;
    EXPECT_EQ(r.ConvAscii(13), '0');
    EXPECT_EQ(r.ConvAscii(0), 0);
}

TEST(Morse, TablePatterns)
{
    struct Case {
        int ch;
        const char *pattern;
    };
    for (const Case c : {Case{'0', "-----"},  Case{'5', "....."},  Case{'9', "----."}, Case{'A', ".-"},
                         Case{'Q', "--.-"},   Case{'Z', "--.."},   Case{'a', ".-"},    Case{'z', "--.."},
                         Case{'/', "-..-."},  Case{':', "...-.-"}, Case{';', ".-.-."}, Case{'=', "-...-"},
                         Case{'?', "..--.."}, Case{'@', ".-..."},  Case{']', "-.--."}, Case{'<', ""},
                         Case{'>', ""},       Case{'[', ""},       Case{'\\', ""},     Case{'^', ""},
                         Case{'_', ""},       Case{' ', ""},       Case{0x80, ""}}) {
        EXPECT_EQ(Pattern(GetMorseCode(c.ch)), c.pattern) << static_cast<char>(c.ch);
    }
}
