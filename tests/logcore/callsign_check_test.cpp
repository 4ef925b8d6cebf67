// The one test of whether a text can be a callsign, which the entry panel,
// the editor, the hand-overs and the imports all ask.
#include "logcore/callsign_check.h"

#include <gtest/gtest.h>

namespace
{

TEST(MotivoIndicativoNoValido, RefusesWhatSplitsKeysFieldsOrLinesAndOverlongTexts)
{
    const struct {
        QString call;
        bool valido;
    } casos[] = {
        {QStringLiteral("EA4ABC"), true},
        {QStringLiteral("VP2E/EA4ABC/P"), true}, // 13 characters, the most taken
        {QStringLiteral("VP2E/EA4ABC/PP"), false},
        {QStringLiteral(" EA4ABC "), true}, // blanks around do not count
        {QStringLiteral("30AT123"), true},
        {QStringLiteral("EA1:AB"), true},
        {QStringLiteral("EA4ÑAB"), true},
        {QStringLiteral(""), true}, // empty is the caller's own case
        {QStringLiteral("EA5|PIPE"), false},
        {QStringLiteral("EA5<AB"), false},
        {QStringLiteral("EA5>AB"), false},
        {QStringLiteral("EA5\tAB"), false},
        {QStringLiteral("EA5\x7f"
                        "AB"),
         false},
        {QString::fromUtf16(u"EA5\u0085AB"), false},
        {QStringLiteral("EA5AB\r\n"), true}, // the line end around is trimmed
        {QStringLiteral("EA5\nAB"), false},
        {QStringLiteral("EA5 SPACE"), false}, // two words
        {QStringLiteral("EA5\u00A0AB"), false},
        // Beyond ASCII, letters and digits only: a stray byte 0x85 of a
        // Windows-1252 file reads as "…".
        {QStringLiteral("EA4ØAB"), true},
        {QStringLiteral("EA4…TST"), false},
        {QStringLiteral("EA4€TST"), false},
        {QStringLiteral("EA4\u200BTST"), false},
    };
    for (const auto &c : casos)
        EXPECT_EQ(MotivoIndicativoNoValido(c.call).isEmpty(), c.valido) << c.call.toStdString();
}

TEST(MotivoIndicativoNoValido, TheReasonNeverHoldsTheRawControlCharacter)
{
    const QString m = MotivoIndicativoNoValido(QStringLiteral("EA5\x01"
                                                              "AB"));
    EXPECT_EQ(m, QStringLiteral("el indicativo EA5[U+0001]AB tiene un carácter de control (U+0001), que no "
                                "puede ir en un indicativo"));
    EXPECT_EQ(
        MotivoIndicativoNoValido(QStringLiteral("EA4…TST")),
        QStringLiteral("el indicativo EA4…TST tiene el carácter «…», que no puede ir en un indicativo"));
    EXPECT_EQ(MotivoIndicativoNoValido(QStringLiteral("EA4\u200BTST")),
              QStringLiteral("el indicativo EA4\u200BTST tiene el carácter «U+200B», que no puede ir en un "
                             "indicativo"));
    EXPECT_EQ(
        MotivoIndicativoNoValido(QStringLiteral("EA5ABCDEFGHIJKLMNOP")),
        QStringLiteral("el indicativo EA5ABCDEFGHIJKLMNOP tiene 19 caracteres; un indicativo tiene como "
                       "mucho 13"));
}

} // namespace
