// CRTTY: received Baudot codes to ASCII with shift handling.
#include "core/rtty.h"

#include "core/baudot.h"

// By code; 0 = nothing.
const char g_tRttyLetters[32] = {
    0,   'T', '\r', 'O', ' ', 'H', 'N', 'M', '\n', 'L', 'R', 'G', 'I', 'P', 'C', 'V',
    'E', 'Z', 'D',  'B', 'S', 'Y', 'F', 'X', 'A',  'W', 'J', 0,   'U', 'Q', 'K', 0,
};
const char g_tRttyFigures[32] = {
    0,   '5', '\r', '9', ' ', 'h', ',', '.', '\n', ')', '4',  '&', '8', '0', ':', ';',
    '3', '"', '$',  '?', 's', '6', '!', '/', '-',  '2', '\'', 0,   '7', '1', '(', 0,
};

int CRTTY::ConvAscii(int code)
{
    // Keeps the table index within 0..31 whatever the upper bits hold.
    code &= 31;
    if (code == kBaudotFigs) {
        m_fig = 1;
        return 0;
    }
    if (code == kBaudotLtrs) {
        m_fig = 0;
        return 0;
    }
    if (!m_fig)
        return g_tRttyLetters[code];
    int c = g_tRttyFigures[code];
    // The two replacements exclude each other, so an apostrophe made from 's' does not go on to
    // become 'j'.
    if (m_CodeSet) {
        if (c == 's')
            c = '\'';
        else if (c == '\'')
            c = 'j';
    }
    // The space itself is still returned; the shift changes for the next code. FIGS, 1, 4, 1 thus
    // reads as '5', space, 'T'.
    if (m_uos && c == ' ')
        m_fig = 0;
    return c;
}
