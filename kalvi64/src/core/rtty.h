// CRTTY: received Baudot codes (5 bits) to ASCII: FIGS and LTRS switch the
// receiving shift, every other code is read in the current shift. Options:
// the apostrophe variant (the figures 's' gives an apostrophe and the
// apostrophe a 'j') and unshift-on-space (a space in figures returns to
// letters, on by default).
#pragma once

class CRTTY
{
  public:
    // The character of a received code, or 0 for none (shift codes, codes
    // without a character).
    int ConvAscii(int code);

    int m_CodeSet = 0; // apostrophe variant
    int m_fig = 0;     // receiving shift: 0 letters, 1 figures
    int m_uos = 1;     // unshift on space
};

extern const char g_tRttyLetters[32];
extern const char g_tRttyFigures[32];
