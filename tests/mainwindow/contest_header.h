// A contest log book's header, shared by the tests of the started program.
#pragma once

#include "../logbooks/fake_host.h"

// A contest header: "Si", the scoring rules, the exchange, the switches,
// a score table of three bands (the fourth place unused), factor 1.5 and
// the Spanish-district multiplier.
inline QStringList ContestHeader()
{
    QStringList h = BookHeader("CONCURSO SMIRK", "EA4CON", {"EA4CON", "EA4OPB"});
    h[1] = "28005";
    h[14] = " Si ";
    h[15] = "2";
    h[16] = "3";
    h[17] = "1";
    h[18] = "4";
    h[19] = "EG4CC";
    h[20] = "numeral";
    h[21] = "10";
    h[22] = "1";
    h[23] = "0";
    h[24] = "1";
    const QStringList bands = {"80M", "40M", "20M", "--", "--", "--", "--"};
    for (int i = 0; i < 7; ++i) {
        h[26 + i] = bands[i];
        h[34 + i] = bands[i] == "--" ? "--" : QString::number(10 * (i + 1));
        h[43 + i] = bands[i] == "--" ? "--" : QString::number(i + 1);
    }
    h[41] = "60";
    h[50] = "6";
    h[84] = "1.5";
    h[90] = "1";
    h[91] = "3";
    return h;
}
