// Contest scoring over the log grid: the strict whole-number reader, the
// registration cut out of a report cell, the full recount and the
// per-contact step.
#include "logbooks/contest_scoring.h"
#include "logcore/callsign_lookup.h"
#include "logcore/reference_tables.h"

#include "orv_test.h"

#include <algorithm>
#include <optional>

namespace
{

// One contact: callsign, band, received report cell, DXCC cell, date.
struct Contacto {
    // The date has a default because only the per-contact rebuild test needs contacts on different
    // days.
    QString call, band, rstR, dxcc, date = "2024/05/01";
};

// Builds the grid as the scoring reads it: row 0 is the heading, contacts fill the rows from 1 on,
// and a last row marked ">>" is no contact. An empty list therefore still gives two rows.
TStringGrid Log(const QList<Contacto> &contacts)
{
    TStringGrid g;
    PrepararRejillaLog(g);
    g.SetRowCount(int(contacts.size()) + 2);
    for (int i = 0; i < contacts.size(); ++i) {
        const Contacto &c = contacts[i];
        g.SetCell(kColNumeral, i + 1, QString::number(i + 1).rightJustified(5, '0'));
        g.SetCell(kColDistintivo, i + 1, c.call);
        g.SetCell(kColFecha, i + 1, c.date);
        g.SetCell(kColBanda, i + 1, c.band);
        g.SetCell(kColRstR, i + 1, c.rstR);
        g.SetCell(kColDxcc, i + 1, c.dxcc);
    }
    g.SetCell(kColNumeral, g.RowCount() - 1, ">>");
    return g;
}

// A prefix table of a few entities, as dxfile.dat holds them.
const TReferenceTables &Tablas()
{
    // Built once, on first use. The lambda fills a table that can still be changed and hands it
    // over as the const one that the tests share.
    static const TReferenceTables t = [] {
        TReferenceTables r;
        r.SetEntitiesText(QStringLiteral("Spain:14:37:EU:40.37:3.7:-1.0:281:EA;\n"
                                         "Canary Is.:33:36:AF:28.3:15.8:0.0:29:EA8;\n"
                                         "France:14:27:EU:46.0:-2.0:-1.0:227:F;"));
        return r;
    }();
    return t;
}

// The lookup handed to the scoring functions for contacts whose DXCC cell is blank. With the table
// above EA4XX gives 281.
QString Entidad(const QString &call)
{
    return DatosDeIndicativo(Tablas(), call).dxcc;
}

// The defaults give 2 points for a Spanish station and 1 for any other, 1 multiplier per entity
// and 3 per registration, with call areas off. The numbers are passed as text so that a test can
// also hand in something that is no number.
TCamposConcurso Campos(const char *ea = "2", const char *dx = "1", const char *mdx = "1",
                       const char *mmat = "3", int distritos = 0)
{
    TCamposConcurso c;
    c.puntosea = ea;
    c.puntosdx = dx;
    c.multidx = mdx;
    c.multimatricula = mmat;
    c.distritos = distritos;
    c.multiea = "0";
    return c;
}

// A table as the main window holds it before a recount: fixed labels, an
// old score.
TablaPuntos TablaVieja()
{
    // Cells are addressed as column, row: row 0 holds the titles, row 1 the points, row 2 the
    // multipliers, and column 8 the totals. "OLD", "9" and "99" make it plain when a recount
    // leaves an old cell standing.
    TablaPuntos t;
    const char *const col0[] = {"B", "P", "M"};
    for (int r = 0; r < 3; ++r) {
        t.at(0, r) = col0[r];
        for (int c = 1; c <= 7; ++c)
            t.at(c, r) = r == 0 ? "OLD" : "9";
    }
    t.at(8, 0) = "T";
    t.at(8, 1) = t.at(8, 2) = "99";
    return t;
}

// Skips the label in column 0. With the default last the list has eight entries, seven bands and
// the total.
QStringList Fila(const TablaPuntos &t, int r, int last = 8)
{
    QStringList out;
    for (int c = 1; c <= last; ++c)
        out << t.at(c, r);
    return out;
}

} // namespace

TEST(ContestScoring, StrToIntStrictReadsAsTheOriginalDid)
{
    // Blanks are accepted before the number but not after it. Hexadecimal may use all 32 bits, so
    // $FFFFFFFF wraps to -1, while the decimal 2147483648 is one above the largest int and is
    // refused. The smallest int is written as a subtraction because 2147483648 does not fit an int
    // literal.
    const struct {
        const char *text;
        std::optional<int> value;
    } cases[] = {
        {"59", 59},
        {"599", 599},
        {"  7", 7},
        {"-3", -3},
        {"+12", 12},
        {"$1F", 31},
        {"0x10", 16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$FFFFFFFF", -1},
        {"59 ", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"5.0", std::nullopt},
        {"2147483648", std::nullopt},
        {"dos", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // A marker that no case uses as its value: after a refusal it must still be there, since
        // the reader may not touch its output then.
        int v = -12345;
        EXPECT_EQ(StrToIntStrict(c.text, &v), c.value.has_value());
        EXPECT_EQ(v, c.value.value_or(-12345));
        // Both readers must agree on each text; one reports a refusal by its return value, the
        // other by an exception.
        if (c.value)
            EXPECT_EQ(StrToIntOExcepcion(c.text), *c.value);
        else
            EXPECT_THROW(StrToIntOExcepcion(c.text), EConversionEntero);
    }
}

TEST(ContestScoring, DamematriCutsTheRegistrationOutOfTheReportCell)
{
    // Works for reports of two and three digits. A cell without a registration gives an empty
    // text, leading zeros stay, and so does a blank at the end: "59 ABC " gives "ABC ".
    const struct {
        const char *cell, *registration;
    } cases[] = {
        {"59 ABC", "ABC"}, {"599 ABC", "ABC"}, {"59", ""}, {"", ""},
        {"599", ""},       {"59 007", "007"},  {"5", ""},  {"59 ABC ", "ABC "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(damematri(c.cell), c.registration) << c.cell;
}

// The full recount over the log: points once per callsign and band,
// multipliers once per entity, registration (Spanish stations only) and
// call area per band, at most seven band columns, silent columns blanked.
TEST(ContestScoring, FullRecountCases)
{
    struct Case {
        const char *what;
        // These bands take the first columns in the order given. "--" and blank entries take none;
        // a listed band without contacts does, even though its title is blanked afterwards.
        QStringList bands; // the entry panel's band list
        TCamposConcurso fields;
        QList<Contacto> log;
        // The eighth entry is the total. A zero is written as an empty cell, in the total as well,
        // so a row without any score equals none.
        QStringList titles, points, multipliers; // columns 1 to 8
        QString caption;
    };
    const QStringList none = {"", "", "", "", "", "", "", ""};
    // Registrations: three Spanish contacts and one French give 3 x 2 + 1 = 7 points. EA8, 29 and
    // 227 count as three entities, TF and GC add 3 each, PAR adds nothing: 3 + 6 = 9, and 7 x 9 =
    // 63. Call areas: four entities plus W4, VK2, VE3 and JA1 give 8, times 7 points is 56. Seven
    // bands: the silent 160M and 80M still hold their columns, so 15M, 20M, 10M and 6M fill the
    // rest and 2M is not scored.
    const Case cases[] = {
        {"same call twice on one band scores once",
         {"40M"},
         Campos(),
         {{"EA1AA", "40M", "59", "281"}, {"EA1AA", "40M", "59", "281"}},
         {"40M", "", "", "", "", "", "", "T"},
         {"2", "", "", "", "", "", "", "2"},
         {"1", "", "", "", "", "", "", "1"},
         "PUNTOS: 2"},
        {"the same call on two bands scores twice",
         {"40M", "20M"},
         Campos(),
         {{"EA1AA", "40M", "59", "281"}, {"ea1aa ", "20m", "59", "281"}},
         {"40M", "20M", "", "", "", "", "", "T"},
         {"2", "2", "", "", "", "", "", "4"},
         {"1", "1", "", "", "", "", "", "2"},
         "PUNTOS: 8"},
        {"two calls of one entity give one multiplier per band",
         {"40M"},
         Campos(),
         {{"F5AA", "40M", "59", "227"}, {"F6BB", "40M", "59", "227"}},
         {"40M", "", "", "", "", "", "", "T"},
         {"2", "", "", "", "", "", "", "2"},
         {"1", "", "", "", "", "", "", "1"},
         "PUNTOS: 2"},
        {"registrations count for Spanish stations under both designator sets",
         {"40M"},
         Campos(),
         {{"EA8AA", "40M", "59 TF", "EA8"},
          {"EA8BB", "40M", "599 GC", "29"},
          {"EA8CC", "40M", "59 GC", "29"},
          {"F5AA", "40M", "59 PAR", "227"}},
         {"40M", "", "", "", "", "", "", "T"},
         {"7", "", "", "", "", "", "", "7"},
         {"9", "", "", "", "", "", "", "9"},
         "PUNTOS: 63"},
        {"call areas W#, VK#, VE#, JA# but not WA#, K#",
         {"20M"},
         Campos("2", "1", "1", "3", 1),
         {{"W4AA", "20M", "59", "291"},
          {"W4BB", "20M", "59", "291"},
          {"VK2AA", "20M", "59", "150"},
          {"VE3AA", "20M", "59", "1"},
          {"JA1AA", "20M", "59", "339"},
          {"WA4AA", "20M", "59", "291"},
          {"K4AA", "20M", "59", "291"}},
         {"20M", "", "", "", "", "", "", "T"},
         {"7", "", "", "", "", "", "", "7"},
         {"8", "", "", "", "", "", "", "8"},
         "PUNTOS: 56"},
        {"seven bands at most, further ones in order of first appearance",
         {"160M", "80M", "40M"},
         Campos(),
         {{"F1A", "15M", "59", "227"},
          {"F2B", "20M", "59", "227"},
          {"F3C", "15M", "59", "227"},
          {"F4D", "10M", "59", "227"},
          {"F5E", "6M", "59", "227"},
          {"F6F", "2M", "59", "227"},
          {"F7G", "40M", "59", "227"}},
         {"", "", "40M", "15M", "20M", "10M", "6M", "T"},
         {"", "", "1", "2", "1", "1", "1", "6"},
         {"", "", "1", "1", "1", "1", "1", "5"},
         "PUNTOS: 30"},
        {"a listed band without contacts loses its title",
         {"40M", "--", " ", "20M", "15M"},
         Campos(),
         {{"F1A", "40M", "59", "227"}, {"F2B", "15M", "59", "227"}, {"F3C", "", "59", "227"}},
         {"40M", "", "15M", "", "", "", "", "T"},
         {"1", "", "1", "", "", "", "", "2"},
         {"1", "", "1", "", "", "", "", "2"},
         "PUNTOS: 4"},
        {"an empty log", {}, Campos(), {}, {"", "", "", "", "", "", "", "T"}, none, none, "PUNTOS: 0"},
        {"a blank DXCC cell is looked up in the prefix table",
         {"40M"},
         Campos(),
         {{"EA4XX", "40M", "59 M", ""}},
         {"40M", "", "", "", "", "", "", "T"},
         {"2", "", "", "", "", "", "", "2"},
         {"4", "", "", "", "", "", "", "4"},
         "PUNTOS: 8"},
        {"settings that are not whole numbers count 0",
         {"40M"},
         Campos("dos", " 1 ", "uno", "3"),
         {{"EA1AA", "40M", "59", "281"}, {"F5AA", "40M", "59", "227"}},
         {"40M", "", "", "", "", "", "", "T"},
         {"1", "", "", "", "", "", "", "1"},
         none,
         "PUNTOS: 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TablaPuntos t = TablaVieja();
        // The spare column gets a title of its own, so that a recount which clears or fills it is
        // noticed.
        t.at(9, 0) = "2M";
        const ResultadoConcurso r = RecalcularConcurso(Log(c.log), c.bands, c.fields, Entidad, t);
        EXPECT_EQ(Fila(t, 0), c.titles);
        EXPECT_EQ(Fila(t, 1), c.points);
        EXPECT_EQ(Fila(t, 2), c.multipliers);
        EXPECT_EQ(r.texto, c.caption);
        // The fixed labels and the spare column are not the recount's.
        EXPECT_EQ(t.at(0, 1), "P");
        EXPECT_EQ(t.at(9, 0), "2M");
    }
}

// The score of a log does not depend on the order of its contacts (the
// column order may).
TEST(ContestScoring, FullRecountTotalsIgnoreTheOrderOfTheLog)
{
    // On 40M, 6 points and 2 entities + 2 x 3 for M and TF = 8. On 20M, 4 points and 3 entities +
    // 3 for M + 1 for JA1 = 7. On 15M, 2 points and 1 entity + 1 for W4 = 2. That makes 12 x 17 =
    // 204.
    QList<Contacto> contacts = {{"EA1AA", "40M", "59 M", "281"},  {"F5AA", "20M", "59", "227"},
                                {"EA8BB", "40M", "59 TF", "29"},  {"EA1AA", "20M", "59 M", "281"},
                                {"W4AA", "15M", "59", "291"},     {"W4BB", "15M", "59", "291"},
                                {"EA1CC", "40M", "599 M", "281"}, {"JA1AA", "20M", "59", "339"}};
    const TCamposConcurso f = Campos("2", "1", "1", "3", 1);
    TablaPuntos t;
    const ResultadoConcurso first = RecalcularConcurso(Log(contacts), {}, f, Entidad, t);
    EXPECT_EQ(first.texto, "PUNTOS: 204");
    // Each round shuffles the list left by the round before and reuses t, so the score of one
    // order must not leak into the next. Only totals are compared, because with an empty band list
    // the columns follow first appearance.
    for (int k = 0; k < 5; ++k) {
        std::rotate(contacts.begin(), contacts.begin() + 3, contacts.end());
        std::swap(contacts[1], contacts[6]);
        const ResultadoConcurso r = RecalcularConcurso(Log(contacts), {}, f, Entidad, t);
        EXPECT_EQ(r.puntos, first.puntos);
        EXPECT_EQ(r.multiplicador, first.multiplicador);
    }
}

// The per-contact rebuild credits each multiplier to the last contact that
// earns it, scores a callsign once per date and band, and raises on a
// setting that is no whole number.
TEST(ContestScoring, PerContactRebuild)
{
    const TStringGrid log = Log({{"EA1AA", "40M", "59", "281", "2024/05/01"},
                                 {"F5AA", "40M", "59", "227", "2024/05/01"},
                                 {"EA1AA", "40M", "59", "281", "2024/05/02"}});
    // Registrations count 0 here, which leaves points and entities: 2 + 1 + 2 = 5 points, as EA1AA
    // scores again on the second date, times the two entities 281 and 227 is 10.
    TCamposConcurso f = Campos("2", "1", "1", "0");
    TablaPuntos t;
    // The titles are set by hand because the rebuild starts from the columns the table already
    // has, where the full recount is given a band list.
    t.at(1, 0) = "40M";
    t.at(8, 0) = "T";
    EXPECT_EQ(RecontarConcursoPorContactos(log, f, Entidad, t), "PUNTOS: 10");
    EXPECT_EQ(Fila(t, 0), (QStringList{"40M", "", "", "", "", "", "", "T"}));
    EXPECT_EQ(Fila(t, 1), (QStringList{"5", "", "", "", "", "", "", "5"}));
    EXPECT_EQ(Fila(t, 2), (QStringList{"2", "", "", "", "", "", "", "2"}));

    // The full recount counts the repeated call once.
    TablaPuntos full;
    // Dates play no part here, so EA1AA scores once: 2 + 1 = 3 points, times 2 entities is 6.
    EXPECT_EQ(RecalcularConcurso(log, {"40M"}, f, Entidad, full).texto, "PUNTOS: 6");

    // A band beyond the seven columns goes to the spare column 9.
    TablaPuntos lleno;
    // Titles B1 to B7 take all the band columns and none of them is 40M, so the contact finds no
    // column of its own.
    for (int c = 1; c <= 7; ++c)
        lleno.at(c, 0) = QString("B%1").arg(c);
    lleno.at(8, 0) = "T";
    lleno.at(8, 1) = lleno.at(8, 2) = "0";
    recalcula(log, f, Entidad, lleno, "F5AA", "40M", "2024/05/01", "", 2);
    EXPECT_EQ(lleno.at(9, 0), "40M");
    // F5AA is the log's only contact with entity 227, so it earns that one multiplier.
    EXPECT_EQ(lleno.at(9, 2), "1");

    // The same "uno" counts 0 in the full recount. Callers of the per-contact rebuild have to be
    // ready for the exception instead.
    f.multidx = "uno";
    TablaPuntos t2;
    t2.at(8, 0) = "T";
    EXPECT_THROW(RecontarConcursoPorContactos(log, f, Entidad, t2), EConversionEntero);
}

TEST(ContestScoring, SpanishEntitiesUnderBothDesignatorSets)
{
    // The whole text has to match, with capitals and without blanks: "ea" and " 281" fail. EA1
    // fails as well, being a call prefix and not one of the entity designators.
    for (const char *e : {"EA", "EA6", "EA8", "EA9", "281", "21", "29", "32"})
        EXPECT_TRUE(EsEntidadEspanola(e)) << e;
    for (const char *e : {"", "F", "227", "EA1", "ea", " 281", "CT"})
        EXPECT_FALSE(EsEntidadEspanola(e)) << e;
}
