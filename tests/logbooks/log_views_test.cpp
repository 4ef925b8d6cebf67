// The log views' arithmetic: the DXCC matrix, the CB division update and
// the printed listing's lines and rich text.
#include "logbooks/views/cb_divisions.h"
#include "logbooks/views/dxcc_matrix.h"
#include "logbooks/views/log_listing.h"

#include "orv_test.h"

#include <algorithm>
#include <vector>

namespace
{

// A contact for the views: the cells they read.
struct Qso {
    // Both confirmation fields default to "N", so a contact written with four values is an
    // unconfirmed one.
    QString call, band, mode, dxcc, qslRec = QStringLiteral("N"), eqslRc = QStringLiteral("N");
};

// Builds a log grid the way the views expect it: titles in row 0, contacts from row 1 in the given
// order, and one unfilled entry row at the end. An empty list still gives two rows.
TStringGrid Log(const std::vector<Qso> &qsos)
{
    TStringGrid g;
    PrepararRejillaLog(g);
    g.SetRowCount(int(qsos.size()) + 2);
    for (size_t i = 0; i < qsos.size(); ++i) {
        const int r = int(i) + 1;
        g.SetCell(kColDistintivo, r, qsos[i].call);
        g.SetCell(kColBanda, r, qsos[i].band);
        g.SetCell(kColModo, r, qsos[i].mode);
        g.SetCell(kColDxcc, r, qsos[i].dxcc);
        g.SetCell(kColQslRec, r, qsos[i].qslRec);
        g.SetCell(kColEqslRc, r, qsos[i].eqslRc);
    }
    return g;
}

// Counts the cells that are not NoTrabajado. Together with At it shows that the expected cell is
// lit and that no other one is.
int Lit(const MatrizDxcc &m)
{
    return int(std::count_if(m.begin(), m.end(), [](EstadoDxcc e) { return e != EstadoDxcc::NoTrabajado; }));
}

// Finds a cell by its captions, so the tests do not depend on the order of bands and modes. Both
// captions must exist: indexOf gives -1 for an unknown one, and that would go into the cell number
// unchecked.
EstadoDxcc At(const MatrizDxcc &m, const QString &band, const QString &modeRow)
{
    return m[size_t(
        CeldaDxcc(int(TitulosBandasDxcc().indexOf(band)), int(TitulosModosDxcc().indexOf(modeRow))))];
}

} // namespace

// Each case gets a matrix of its own from a single contact, so exactly one cell may light. The
// band caption is the band without its unit: "13CM" is found under "13".
TEST(DxccMatrix, OneContactLightsItsBandAndModeRow)
{
    struct Case {
        Qso qso;
        const char *bandCaption;
        const char *row;
        EstadoDxcc expected;
    };
    // RTTY has no row of its own and falls into MGM, as do an empty mode and "cw", because modes
    // compare with their case. Likewise only a capital "Y" confirms.
    const Case cases[] = {
        {{"EA1A", "20M", "RTTY", "281"}, "20", "MGM", EstadoDxcc::Trabajado},
        {{"EA1A", "20M", "RTTY", "281", "N", "Y"}, "20", "MGM", EstadoDxcc::Confirmado}, // eQSL only
        {{"EA1A", "40M", "SSB", "281", "Y", "N"}, "40", "SSB", EstadoDxcc::Confirmado},
        {{"EA1A", "40M", "SSB", "281", "y", "y"}, "40", "SSB", EstadoDxcc::Trabajado}, // lower case
        {{"EA1A", "160M", "AM", "281"}, "160", "AM", EstadoDxcc::Trabajado},
        {{"EA1A", "13CM", "FM", "281"}, "13", "FM", EstadoDxcc::Trabajado},
        {{"EA1A", "10M", "cw", "281"}, "10", "MGM", EstadoDxcc::Trabajado}, // lower-case mode
        {{"EA1A", "70CM", "", "281"}, "70", "MGM", EstadoDxcc::Trabajado},
        {{"EA1A", "2M", "CW", "281"}, "2", "CW", EstadoDxcc::Trabajado},
    };
    for (const Case &c : cases) {
        const MatrizDxcc m = CalcularMatrizDxcc(QStringLiteral("281"), Log({c.qso}));
        SCOPED_TRACE(qPrintable(c.qso.band + QLatin1Char(' ') + c.qso.mode));
        EXPECT_EQ(At(m, QLatin1String(c.bandCaption), QLatin1String(c.row)), c.expected);
        EXPECT_EQ(Lit(m), 1);
    }
}

// Every contact here is confirmed both ways, so a cell that lit by mistake could not be put down
// to a missing confirmation.
TEST(DxccMatrix, BandsWithoutAColumnAndOtherEntitiesLightNothing)
{
    std::vector<Qso> log;
    // "20m" belongs with the bands that have no column: band names compare with their case, so it
    // is not "20M".
    for (const char *band : {"11M", "6CM", "3CM", "1.5CM", "6MM", "20m", ""})
        log.push_back({"EA1A", band, "SSB", "281", "Y", "Y"});
    log.push_back({"F1A", "20M", "SSB", "227", "Y", "Y"});
    log.push_back({"EA1B", "20M", "SSB", "281 ", "Y", "Y"}); // the key compares exactly
    EXPECT_EQ(Lit(CalcularMatrizDxcc(QStringLiteral("281"), Log(log))), 0);
    // The title row and the entry row never match.
    EXPECT_EQ(Lit(CalcularMatrizDxcc(QStringLiteral("DXCC"), Log({}))), 0);
    // An empty key could match the entry row, whose DXCC cell Log leaves unfilled. Nothing may
    // light there either.
    EXPECT_EQ(Lit(CalcularMatrizDxcc(QString(), Log({}))), 0);
}

TEST(DxccMatrix, ConfirmedWinsWhateverTheOrder)
{
    // The first three contacts share the 20 m SSB cell and only the third is confirmed; the fourth
    // lights 40 m CW. That makes two lit cells, however many contacts stand behind them.
    std::vector<Qso> log = {{"EA1A", "20M", "SSB", "281"},
                            {"EA1B", "20M", "SSB", "281"},
                            {"EA1C", "20M", "SSB", "281", "Y", "N"},
                            {"EA1D", "40M", "CW", "281"}};
    // Must start in ascending order: next_permutation stops after the last arrangement, so only a
    // sorted start visits all 24. This puts the confirmed contact before, between and after the
    // unconfirmed ones.
    std::vector<int> order = {0, 1, 2, 3};
    do {
        std::vector<Qso> shuffled;
        for (int i : order)
            shuffled.push_back(log[size_t(i)]);
        const MatrizDxcc m = CalcularMatrizDxcc(QStringLiteral("281"), Log(shuffled));
        EXPECT_EQ(At(m, "20", "SSB"), EstadoDxcc::Confirmado);
        EXPECT_EQ(At(m, "40", "CW"), EstadoDxcc::Trabajado);
        EXPECT_EQ(Lit(m), 2);
    } while (std::next_permutation(order.begin(), order.end()));
}

// Entities repeat once per prefix in the table. An item is dropped when both number and name are
// already listed, ignoring case: "SPAIN" adds nothing to "281 - Spain", while number 21 stays
// twice because its names differ.
TEST(DxccMatrix, EntityItemsCoverEveryRowOnce)
{
    TReferenceTables t;
    t.SetEntitiesText(QStringLiteral("Spain:14:37:EU:40.37:3.7:-1.0:281:EA;\n"
                                     "Spain:14:37:EU:40.37:3.7:-1.0:281:EB;\n"
                                     "SPAIN:14:37:EU:40.37:3.7:-1.0:281:EC;\n"
                                     "Balearic Is.:14:37:EU:39.6:-2.9:-1.0:21:EA6;\n"
                                     "Baleares:14:37:EU:39.6:-2.9:-1.0:21:EB6;\n"
                                     "Canary Is.:33:36:AF:28.3:15.8:0.0:29:EA8;"));
    const QStringList items = ElementosEntidadesDxcc(t);
    EXPECT_EQ(items, (QStringList{"281 - Spain", "21 - Balearic Is.", "21 - Baleares", "29 - Canary Is."}));
    // The key is the text before the first blank, "29" for "29 - Canary Is."; a text without a
    // blank gives an empty key.
    EXPECT_EQ(ClaveEntidadDxcc(items.last()), "29");
    EXPECT_EQ(ClaveEntidadDxcc("sinblanco"), "");
}

// The number is read from the digits at the very start of the call, three at most: "1234" gives
// 123 and "030X" gives 30. A call that starts with anything else, even "/30", gives 0, which
// stands for no division.
TEST(CbDivisions, DivisionNumberOfACallsign)
{
    const std::pair<const char *, int> cases[] = {
        {"161AB", 161}, {"30A", 30}, {"9A", 9},  {"A1", 0},  {"030X", 30}, {"1234", 123},
        {"", 0},        {"/30", 0},  {"30", 30}, {"٣٠A", 0}, // digits of other scripts do not count
    };
    for (const auto &[call, n] : cases)
        EXPECT_EQ(NumeroDivisionCB(QString::fromUtf8(call)), n) << call;
}

namespace
{

// The rows are deliberately out of numeric order, since results must keep the table's order, and
// the last one has no line ending but must still be read.
std::vector<TDivisionRow> Divisions()
{
    TReferenceTables t;
    t.SetDivisionsText(QStringLiteral("1,Italy,EU,JN62gt\r\n14,France,EU,JN16aa\r\n9,Trinidad,SA,FK90aa\r\n"
                                      "30,Spain,EU,IN80gh\r\n123,Somewhere,EU,JN00aa"));
    return t.Divisiones();
}

// Flattens the rows to "number=state", so that one comparison checks order, numbers and states
// together. A division never worked shows as "1=".
QStringList States(const EstadisticaDivisiones &e)
{
    QStringList out;
    for (const FilaDivision &f : e.filas)
        out << f.numero + QLatin1Char('=') + f.estado;
    return out;
}

} // namespace

// Division 30 gets three unconfirmed contacts, one of them written "030XY", and then a confirmed
// one, yet counts once. Band plays no part: 9A1AA on 20M still marks division 9.
TEST(CbDivisions, UpdateMarksWorkedAndConfirmedOncePerDivision)
{
    const TStringGrid log = Log({{"30AT001", "11M", "SSB", ""},
                                 {"30AT002", "11M", "SSB", ""},
                                 {"030XY", "11M", "SSB", ""},
                                 {"30AT004", "11M", "SSB", "", "Y", "N"},
                                 {"14FR01", "11M", "SSB", "", "Y", "N"},
                                 {"9A1AA", "20M", "SSB", ""},    // amateur call on 20 m: division 9
                                 {"1234AB", "11M", "SSB", ""},   // division 123, the table's last row
                                 {"77XX", "11M", "SSB", ""},     // no such division: skipped
                                 {"EA1ABC", "11M", "SSB", ""}}); // no division number
    const EstadisticaDivisiones e = CalcularDivisiones(Divisions(), log);
    EXPECT_EQ(States(e),
              (QStringList{"1=", "14=Confirmada", "9=Trabajada", "30=Confirmada", "123=Trabajada"}));
    // Worked are 14, 9, 30 and 123. The two confirmed ones, 14 and 30, are included in that
    // figure, so the counts overlap and must not be added up.
    EXPECT_EQ(e.trabajadas, 4);
    EXPECT_EQ(e.confirmadas, 2);
    // Two calls match no row, 77XX and EA1ABC, but only one of them is counted here.
    EXPECT_EQ(e.sinDivision, 1);
    EXPECT_EQ(e.filas[4].nombre, "Somewhere");
    EXPECT_EQ(ResumenDivisiones(e),
              "Estadísticas del log:\nEntidades Trabajadas:  4\nEntidades Confirmadas: 2");
    // The same log gives the same result again.
    EXPECT_EQ(States(CalcularDivisiones(Divisions(), log)), States(e));
}

// The fourth contact is confirmed by eQSL alone. It raises division 30 from worked to confirmed
// without counting it as worked a second time.
TEST(CbDivisions, ThreeUnconfirmedThenOneConfirmedCountOnceEach)
{
    const EstadisticaDivisiones e =
        CalcularDivisiones(Divisions(), Log({{"30A", "11M", "SSB", ""},
                                             {"30B", "11M", "SSB", ""},
                                             {"30C", "11M", "SSB", ""},
                                             {"30D", "11M", "SSB", "", "N", "Y"}}));
    EXPECT_EQ(e.trabajadas, 1);
    EXPECT_EQ(e.confirmadas, 1);
    EXPECT_EQ(e.filas[3].estado, "Confirmada");

    // An empty log still returns every division of the table, each with an empty state.
    const EstadisticaDivisiones vacio = CalcularDivisiones(Divisions(), Log({}));
    EXPECT_EQ(vacio.trabajadas + vacio.confirmadas, 0);
    EXPECT_EQ(States(vacio), (QStringList{"1=", "14=", "9=", "30=", "123="}));
}

// The result is as long as the wider of field and text, plus one: an empty text in a field of 12
// gives 13 blanks. Length counts characters, not bytes, so "EA1ñ" in a field of 5 gets two blanks.
TEST(LogListing, PadColumnAlwaysLeavesABlank)
{
    const QString twenty(20, QLatin1Char('X'));
    EXPECT_EQ(PadColumn(twenty, 20), twenty + " ");
    // Wider than the field: still one blank, so fields never run together.
    EXPECT_EQ(PadColumn(twenty + "Y", 20), twenty + "Y ");
    EXPECT_EQ(PadColumn(QString(), 12), QString(13, QLatin1Char(' ')));
    EXPECT_EQ(PadColumn(QStringLiteral("EA1ñ"), 5), QStringLiteral("EA1ñ  "));

    // A contest report wider than its field of 5 and the operator after it.
    TStringGrid log = Log({{"EA1ZZ", "20M", "SSB", ""}});
    // "59 001" has six characters, so it pushes the operator one place to the right instead of
    // being cut or joined to it.
    log.SetCell(kColRstE, 1, "59 001");
    log.SetCell(kColOperador, 1, "EA4TST");
    EXPECT_TRUE(LineaContactoListado(log, 1).contains("59 001 EA4TST"))
        << LineaContactoListado(log, 1).toStdString();
}

// The calls are entered in reverse alphabetical order, so a listing that sorted them would fail
// here.
TEST(LogListing, LinesFollowTheGridOrderUnderTheHeading)
{
    TStringGrid log = Log({{"EA1ZZ", "20M", "SSB", ""}, {"EA1AA", "40M", "CW", ""}});
    for (int r = 1; r <= 2; ++r) {
        log.SetCell(kColFecha, r, "2024/05/0" + QString::number(r));
        log.SetCell(kColUtc, r, "10:0" + QString::number(r));
        log.SetCell(kColRstE, r, "59");
        log.SetCell(kColOperador, r, "EA1OP");
    }
    const QStringList l = LineasListado(log, "EA1ABC", "Mi log", "1/2/24 10:00:00");
    ASSERT_EQ(l.size(), 8);
    EXPECT_EQ(l[0], "Libro de Guardia de EA1ABC");
    EXPECT_EQ(l[1], "Referencia: Mi log");
    EXPECT_EQ(l[2], "Exportado : 1/2/24 10:00:00 por Orv Desktop");
    EXPECT_EQ(l[3], QString(88, QLatin1Char('-')));
    EXPECT_EQ(l[5], l[3]);
    EXPECT_EQ(l[4],
              "INDICAT.             FECHA        UTC      MODO       BANDA      RST   OPERADOR        ");
    EXPECT_EQ(l[6],
              "EA1ZZ                2024/05/01   10:01    SSB        20M        59    EA1OP           ");
    EXPECT_TRUE(l[7].startsWith("EA1AA "));
    // The columns take 21, 13, 9, 11, 11, 6 and 16 characters, blanks included, which makes 87.
    // The dashed rule is one longer, at 88.
    EXPECT_EQ(l[4].size(), 87);
    EXPECT_EQ(l[6].size(), 87);
    // An empty log: the six heading lines alone.
    EXPECT_EQ(LineasListado(Log({}), "", "", "x").size(), 6);
}

// The moment of "Exportado : " keeps the system's order of day, month and
// year, and names months in Spanish as the rest of the listing speaks
// (a system set to English or to "C" gave "15 Dec 2026").
TEST(LogListing, ExportMomentNamesTheMonthInSpanish)
{
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    for (int mes = 1; mes <= 12; ++mes) {
        const QDateTime cuando(QDate(2026, mes, 15), QTime(14, 7, 5));
        const QString m = MomentoListado(cuando);
        SCOPED_TRACE(m.toStdString());
        // The expected date takes its pattern from the system locale and its names from the
        // Spanish one, so the test passes on a machine with any regional setting.
        EXPECT_TRUE(
            m.startsWith(es.toString(cuando.date(), QLocale::system().dateFormat(QLocale::ShortFormat))));
        // Looks for hour, minutes and seconds separately, which leaves the separators free.
        EXPECT_TRUE(m.contains("14") && m.contains("07") && m.contains("05"));
        for (const QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat}) {
            // Where both languages write a month alike, finding the name proves nothing, so that
            // pair is left out.
            if (QLocale::c().monthName(mes, f) != es.monthName(mes, f)) {
                EXPECT_FALSE(m.contains(QLocale::c().monthName(mes, f)));
            }
        }
    }
}

// The first line is bold at 26 half-points, the others plain at 20. Colour 1 serves the title
// lines and colour 2 the part from the column headings on.
TEST(LogListing, RichTextKeepsColoursSizesAndEscapes)
{
    const QByteArray rtf = RtfListado(
        {"Libro de Guardia de EA1ÑU", "Referencia: {a}\\b", "Exportado : x", "---", "HEAD", "---", "EA1€ ☃"});
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi"));
    EXPECT_TRUE(rtf.endsWith("}\r\n"));
    EXPECT_TRUE(rtf.contains("{\\colortbl;\\red88\\green88\\blue88;\\red0\\green0\\blue0;}"));
    // Characters found in Windows-1252 become a hex escape, Ñ as \'d1 and the euro sign as \'80.
    // Others, like the snowman, take their decimal code (9731) with "?" for readers that cannot
    // show it.
    EXPECT_TRUE(rtf.contains("\\cf1\\b\\fs26 Libro de Guardia de EA1\\'d1U\\par"));
    // Braces and backslashes have a meaning in RTF, so those in the log's name must be escaped or
    // they would break the document's structure.
    EXPECT_TRUE(rtf.contains("\\cf1\\b0\\fs20 Referencia: \\{a\\}\\\\b\\par"));
    EXPECT_TRUE(rtf.contains("\\cf2\\b0\\fs20 HEAD\\par"));
    EXPECT_TRUE(rtf.contains("EA1\\'80 \\u9731?\\par"));
    EXPECT_EQ(rtf.count("\\par\r\n"), 7);
}
