// The DX cluster's text work: line framing of the node's stream, the spot
// line's columns, the login question, the two band tables and the spot
// line of a logged contact.
#include "services/dx_spot.h"

#include "dx_test_support.h"

#include <gtest/gtest.h>

namespace
{

// Checks the parser against a whole line typed by hand. Counted from 0, the kHz end at column 23,
// the callsign starts at 26, the comment at 39 and the time at 70, so one blank more or less in
// the literal shifts the fields behind it.
TEST(DxSpotLine, FieldsAtTheirColumns)
{
    // As a DX Spider node writes it.
    const QString line =
        QStringLiteral("DX de EA4URE:    14025.0  JA1ABC       CW 599 tnx QSO                 1234Z");
    TDxSpot s;
    ASSERT_TRUE(ParseDxSpotLine(line, &s));
    EXPECT_EQ(s.spotter, QStringLiteral("EA4URE"));
    EXPECT_EQ(s.frecuencia, QStringLiteral("14025.0"));
    EXPECT_EQ(s.indicativo, QStringLiteral("JA1ABC"));
    EXPECT_EQ(s.comentario, QStringLiteral("CW 599 tnx QSO                ")); // 30, blanks kept
    EXPECT_EQ(s.hora, QStringLiteral("1234"));
    // The typed line also pins down dxtest::SpotLine. Later tests build their lines with that
    // helper, so a change to its padding shows up here.
    EXPECT_EQ(line,
              dxtest::SpotLine(QStringLiteral("EA4URE"), QStringLiteral("14025.0"), QStringLiteral("JA1ABC"),
                               QStringLiteral("CW 599 tnx QSO"), QStringLiteral("1234")));
}

TEST(DxSpotLine, MarkerCaseShortLinesAndOtherText)
{
    TDxSpot s;
    // This line stops after 26 characters, exactly where the callsign would begin. It still counts
    // as a spot: the spotter and the frequency are enough, and the missing fields come back empty.
    EXPECT_TRUE(ParseDxSpotLine(QStringLiteral("dx De K1AB:       7010.0  "), &s));
    EXPECT_EQ(s.spotter, QStringLiteral("K1AB"));
    EXPECT_EQ(s.frecuencia, QStringLiteral("7010.0"));
    EXPECT_TRUE(s.indicativo.isEmpty());
    EXPECT_TRUE(s.hora.isEmpty());

    // Lines that are no spot, "DX de" or not.
    const auto spot = [](const char *khz) {
        // Only the kHz text varies; the rest of the line is a complete spot, so a refusal can only
        // come from the number.
        return dxtest::SpotLine(QStringLiteral("EA4URE"), QLatin1String(khz), QStringLiteral("JA1ABC"),
                                QStringLiteral("CW"), QStringLiteral("1200"));
    };
    const QStringList noSpots = {
        QStringLiteral("DX de nothing here"),                              // no colon, no frequency
        QStringLiteral("DX de EA4URE: hello to everybody on the cluster"), // talk where the frequency goes
        spot("14O25.0"),                                                   // letter O in the number
        spot("-7010.0"),                                                   // no frequency below zero
        spot("0.0"),                                                       // nor zero
        QStringLiteral("DX de EA4URE:"),                                   // cut after the spotter
        QStringLiteral("DX de K1AB 14025.0 JA1ABC 599: via some bridge"),  // colon inside the frequency
        QStringLiteral("WWV de W0MU <18>:   SFI=70"),                      // another kind of line
        QStringLiteral(" DX de EA4URE:    14025.0  JA1ABC"),               // marker not at the start
        QString(),
    };
    for (const QString &line : noSpots)
        EXPECT_FALSE(ParseDxSpotLine(line, &s)) << line.toStdString();
    // The counterpart of the refusals above: the same builder with a good number is accepted,
    // which shows that its layout was not what got the others refused.
    EXPECT_TRUE(ParseDxSpotLine(spot("14025.0"), &s));
}

TEST(DxLineSplitter, LinesWhereverTheReadsSplitThem)
{
    const QByteArray a =
        dxtest::SpotLine(QStringLiteral("EA4URE"), QStringLiteral("14025.0"), QStringLiteral("JA1ABC"),
                         QStringLiteral("CW"), QStringLiteral("1234"))
            .toLatin1();
    const QByteArray b =
        dxtest::SpotLine(QStringLiteral("K1AB"), QStringLiteral("7010.0"), QStringLiteral("DL1XX"),
                         QStringLiteral("up 2"), QStringLiteral("1235"))
            .toLatin1();
    // One splitter serves the whole test, because what it keeps between calls is the thing being
    // tested. Each step must leave nothing pending, or its rest would turn up at the front of the
    // next step's first line.
    TDxLineSplitter sp;
    // Two lines in one read.
    EXPECT_EQ(sp.Feed(a + "\r\n" + b + "\r\n"),
              QStringList({QString::fromLatin1(a), QString::fromLatin1(b)}));
    // One line over three reads, the CR LF itself split.
    EXPECT_TRUE(sp.Feed(a.left(20)).isEmpty());
    // The text is complete here and the CR has come, but without the LF there is no line yet.
    EXPECT_TRUE(sp.Feed(a.mid(20) + "\r").isEmpty());
    // The lone LF releases the line, and the CR that came with the read before is not part of it.
    EXPECT_EQ(sp.Feed("\n"), QStringList({QString::fromLatin1(a)}));
    // Bare LF ends a line too; an empty line is a line.
    EXPECT_EQ(sp.Feed("one\n\ntwo\n"),
              QStringList({QStringLiteral("one"), QString(), QStringLiteral("two")}));
    // A prompt waits without a line end; Windows-1252 text.
    EXPECT_TRUE(sp.Feed("Bienvenido a \xd1odo\r\nlogin: ").size() == 1);
    // A node asks for the login without ending the line, so Feed never returns the question;
    // Pending is how a caller gets to see it.
    EXPECT_EQ(sp.Pending(), QStringLiteral("login: "));
    // Without this the next line would come out as "login: " with the new text stuck to it.
    sp.DropPending();
    EXPECT_TRUE(sp.Pending().isEmpty());
    EXPECT_EQ(sp.Feed("x\xd1\n"), QStringList({QStringLiteral("x\u00d1")}));
}

TEST(DxLineSplitter, EndlessLineIsDropped)
{
    TDxLineSplitter sp;
    // One byte over the limit and no LF, the smallest input that must be thrown away.
    const QByteArray junk(TDxLineSplitter::kMaxLine + 1, 'x');
    EXPECT_TRUE(sp.Feed(junk).isEmpty());
    EXPECT_TRUE(sp.Pending().isEmpty());
    // A plain "ok" shows that none of the dropped bytes were kept in front of the next line.
    EXPECT_EQ(sp.Feed("ok\n"), QStringList({QStringLiteral("ok")}));
}

TEST(DxLogin, QuestionAndAnswer)
{
    EXPECT_TRUE(EsPeticionLogin(QStringLiteral("login: ")));
    EXPECT_TRUE(EsPeticionLogin(QStringLiteral("LOGIN")));
    EXPECT_TRUE(EsPeticionLogin(QStringLiteral("LoGiN please")));
    // The word has to open the text: neither words nor a single blank may stand before it, while
    // text after it does no harm.
    EXPECT_FALSE(EsPeticionLogin(QStringLiteral("Please login: ")));
    EXPECT_FALSE(EsPeticionLogin(QStringLiteral(" login:")));
    EXPECT_FALSE(EsPeticionLogin(QStringLiteral("logi")));
    EXPECT_EQ(RespuestaLogin(QStringLiteral("EA1XYZ"), QStringLiteral("clave")),
              QByteArray("EA1XYZ\r\nclave\r\n"));
    // An empty password still sends its own line end, so the node gets two lines in either case.
    EXPECT_EQ(RespuestaLogin(QStringLiteral("EA1XYZ"), QString()), QByteArray("EA1XYZ\r\n\r\n"));
}

TEST(DxBandFilter, ItemRanges)
{
    struct Case {
        const char *item;
        const char *khz;
        bool pasa;
    };
    // Most rows sit on or just beside a range's end: 160M refuses 1809.9 and 2700.1 but lets 2500
    // through. Text that is no number passes TODAS only.
    const Case cases[] = {
        {"TODAS", "10050.0", true}, {"TODAS", "abc", true},    {"160M", "2500", true},
        {"160M", "2700.1", false},  {"160M", "1809.9", false}, {"30M", "10000", true},
        {"30M", "10150", true},     {"60M", "5350", false},    {"60M", "5357.0", true},
        {"12M", "24990", true},     {"4M", "70154.0", true},   {"6M", "52000.1", false},
        {"70CM", "440000", true},   {"40M", "abc", false},     {"20M", "", false},
        {"20M", "14074.0", true},
    };
    const QStringList &items = BandasFiltroCluster();
    ASSERT_EQ(items.size(), 15);
    for (const Case &c : cases) {
        const int i = int(items.indexOf(QLatin1String(c.item)));
        // An item missing from the list gives -1, which lets any frequency pass, as checked below.
        // Without this stop a misspelt name would look like a working filter.
        ASSERT_GE(i, 0) << c.item;
        EXPECT_EQ(PasaFiltroBanda(i, QLatin1String(c.khz)), c.pasa) << c.item << " " << c.khz;
    }
    EXPECT_TRUE(PasaFiltroBanda(-1, QStringLiteral("1")));
    // The 15 items have the indices 0 to 14, so 15 is the first one past the end; like -1 it
    // filters nothing.
    EXPECT_TRUE(PasaFiltroBanda(15, QStringLiteral("1")));
}

TEST(DxBandOfKhz, BandOrNothing)
{
    // This table is narrower than the filter's: 2500 passes the 160M item there but has no band
    // here. 27999 and 28000 check the step from 11M to 10M.
    const std::pair<const char *, const char *> cases[] = {
        {"10120.0", "30M"},
        {"14025.0", "20M"},
        {"1810", "160M"},
        {"2000", "160M"},
        {"24950.0", "12M"},
        {"24990", "12M"},
        {"26000", "11M"},
        {"27999", "11M"},
        {"28000", "10M"},
        {"5357", "60M"},
        {"70154", "4M"},
        {"1296000", "23CM"},
        {"2320000", "13CM"},
        {"432100", "70CM"},
        // Outside every band: no band at all (never a made-up "40M").
        {"10050.0", ""},
        {"2500", ""},
        {"7301", ""},
        {"0", ""},
        {"abc", ""},
        {"", ""},
    };
    for (const auto &[khz, band] : cases)
        EXPECT_EQ(BandOfKhz(QLatin1String(khz)), QLatin1String(band)) << khz;
}

TEST(DxSpotOfContact, KhzWithOneDecimal)
{
    EXPECT_EQ(LineaSpotAlta(14074000, QStringLiteral("EA1XYZ")),
              QStringLiteral("DX 14074.0 EA1XYZ TU QSO. 73 by Orv Desktop\r\n"));
    EXPECT_EQ(LineaSpotAlta(7074000, QStringLiteral("K1AB")),
              QStringLiteral("DX 7074.0 K1AB TU QSO. 73 by Orv Desktop\r\n"));
    // The input is in hertz: 7074550 is 7074.55 kHz, rounded up to 7074.6. mid(3, 6) skips "DX "
    // and takes the six characters of the number.
    EXPECT_EQ(LineaSpotAlta(7074550, QStringLiteral("K1AB")).mid(3, 6), QStringLiteral("7074.6"));
    // 2400000040 does not fit a signed 32-bit integer, hence the LL. It is 2400000.04 kHz, which
    // rounds down to 2400000.0.
    EXPECT_EQ(LineaSpotAlta(2400000040LL, QStringLiteral("K1AB")).mid(3, 9), QStringLiteral("2400000.0"));
}

} // namespace
