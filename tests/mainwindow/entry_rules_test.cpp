// The entry panel's rules that need no window: frequency to band, default
// frequencies and reports, the clock texts, and the callsign index checked
// against the plain rule over a grid that goes through every kind of change.
#include "panel_fixture.h"

#include "logbooks/log_header.h"
#include "platform/clock.h"

#include <random>

namespace
{

TEST(BandaDeFrecuencia, FollowsTheTableWithBothBoundsIncluded)
{
    // Point and comma both serve as the decimal mark, and spaces around the number are ignored.
    // Nada is for text that gives no usable number, a negative one included; FueraDeBanda is for a
    // number that no band covers, 0 among them. The pair 7.3 and 7.3001 fixes the upper bound of
    // 40M as part of the band.
    const struct {
        const char *texto;
        ResultadoFrecuencia::Tipo tipo;
        const char *banda;
    } casos[] = {
        {"7.042", ResultadoFrecuencia::Banda, "40M"},    {"7,042", ResultadoFrecuencia::Banda, "40M"},
        {" 7.042 ", ResultadoFrecuencia::Banda, "40M"},  {"7", ResultadoFrecuencia::Banda, "40M"},
        {"7.3", ResultadoFrecuencia::Banda, "40M"},      {"7.3001", ResultadoFrecuencia::FueraDeBanda, ""},
        {"26.965", ResultadoFrecuencia::Banda, "11M"},   {"27.405", ResultadoFrecuencia::Banda, "11M"},
        {"25.5", ResultadoFrecuencia::FueraDeBanda, ""}, {"1.8", ResultadoFrecuencia::Banda, "160M"},
        {"2", ResultadoFrecuencia::Banda, "160M"},       {"18.068", ResultadoFrecuencia::Banda, "17M"},
        {"29.7", ResultadoFrecuencia::Banda, "10M"},     {"70.5", ResultadoFrecuencia::Banda, "4M"},
        {"223.5", ResultadoFrecuencia::Banda, "1.25M"},  {"915", ResultadoFrecuencia::Banda, "33CM"},
        {"3400", ResultadoFrecuencia::Banda, "9CM"},     {"47200", ResultadoFrecuencia::Banda, "6MM"},
        {"0", ResultadoFrecuencia::FueraDeBanda, ""},    {"100", ResultadoFrecuencia::FueraDeBanda, ""},
        {"abc", ResultadoFrecuencia::Nada, ""},          {"", ResultadoFrecuencia::Nada, ""},
        {"   ", ResultadoFrecuencia::Nada, ""},          {"-7.042", ResultadoFrecuencia::Nada, ""},
    };
    for (const auto &c : casos) {
        const ResultadoFrecuencia r = BandaDeTextoFrecuencia(QString::fromUtf8(c.texto));
        EXPECT_EQ(r.tipo, c.tipo) << c.texto;
        // The band text must be empty for both results without a band, so a caller can't pick up a
        // stale or nearest band.
        EXPECT_EQ(r.banda, QString::fromUtf8(c.banda)) << c.texto;
    }
}

TEST(BandaDeFrecuencia, DefaultFrequencyOfEveryListedBand)
{
    // A band without a default gives empty text, and the name is compared with its case: "40M"
    // gives 7.042 while "40m" gives nothing.
    const struct {
        const char *banda, *frecuencia;
    } casos[] = {{"160M", "1.870"},    {"40M", "7.042"}, {"11M", "27.165"}, {"2M", "145.500"},
                 {"13CM", "2320.000"}, {"6CM", ""},      {"3CM", ""},       {"1.5CM", ""},
                 {"6MM", ""},          {"9CM", ""},      {"40m", ""}};
    for (const auto &c : casos)
        EXPECT_EQ(FrecuenciaPorDefectoDeBanda(QLatin1String(c.banda)), QLatin1String(c.frecuencia))
            << c.banda;
    // Every default lies inside its own band.
    for (const QString &b : BandasEstandar()) {
        // Feeds each default back through the frequency rule, so an edit to either table that puts
        // them at odds fails here. Bands without a default are skipped, because empty text belongs
        // to no band.
        const QString f = FrecuenciaPorDefectoDeBanda(b);
        if (!f.isEmpty()) {
            EXPECT_EQ(BandaDeTextoFrecuencia(f).banda, b) << b.toStdString();
        }
    }
}

TEST(InformesPorDefecto, ModeChosenAndCallsignEntered)
{
    // The report functions take a mode's position in this list together with its text. indexOf
    // gives -1 for a text the list lacks, so a negative position is a legal argument.
    const QStringList &modos = ListaModosPanel();
    const struct {
        const char *modo;
        const char *elegido;
    } elegidos[] = {{"SSB", "59"}, {"CW", "599"},  {"AM", "59"},   {"RTTY", "599"}, {"PSK", "599"},
                    {"ROS", "59"}, {"FT8", "+00"}, {"FT4", "+00"}, {"FT2", "+00"},  {"OTRO", "59"}};
    for (const auto &e : elegidos) {
        const QString m = QLatin1String(e.modo);
        EXPECT_EQ(InformePorDefectoDeModo(int(modos.indexOf(m)), m), QLatin1String(e.elegido)) << e.modo;
    }

    // For a new contact only some reports are replaced: in CW 579 and 559 both become 599, while
    // in SSB 57 and 55 stay. For a contact under way a typed 579 stays in CW, but 59, the default
    // of another mode, becomes 599. An empty report counts as not typed and gets the default, as
    // the FT4 case shows.
    const struct {
        const char *modo;
        bool enCurso;
        const char *rec, *env;
        const char *recDespues, *envDespues;
    } entradas[] = {
        // A new contact: the rules as they stand.
        {"SSB", false, "599", "57", "59", "59"},
        {"SSB", false, "57", "55", "57", "55"},
        {"CW", false, "579", "559", "599", "599"},
        {"FT8", false, "-10", "59", "+00", "+00"},
        {"ROS", false, "599", "599", "599", "599"},
        // Back in the callsign of a contact under way: typed reports stay,
        // defaults follow the mode.
        {"CW", true, "579", "59", "579", "599"},
        {"SSB", true, "599", "57", "59", "57"},
        {"FT8", true, "-10", "599", "-10", "+00"},
        {"FT4", true, "", "+00", "+00", "+00"},
    };
    for (const auto &e : entradas) {
        const QString m = QLatin1String(e.modo);
        // The function changes both reports in place, so every case starts from its own copies.
        QString rec = QLatin1String(e.rec), env = QLatin1String(e.env);
        InformesAlEntrarIndicativo(int(modos.indexOf(m)), m, e.enCurso, rec, env);
        EXPECT_EQ(rec, QLatin1String(e.recDespues)) << e.modo << " " << e.rec << " en curso " << e.enCurso;
        EXPECT_EQ(env, QLatin1String(e.envDespues)) << e.modo << " " << e.env << " en curso " << e.enCurso;
    }
}

TEST(RelojUTC, TextsOfTheProgramClock)
{
    orv::ManualClock reloj;
    orv::SetClockForTests(&reloj);
    // The 59 seconds show that the time is cut to the minute and not rounded: 07:09:59 must read
    // 07:09.
    reloj.utc = QDateTime(QDate(2024, 1, 5), QTime(7, 9, 59), Qt::UTC);
    EXPECT_EQ(HoraUTC(), "07:09");
    EXPECT_EQ(FechaUTC(), "2024/01/05");
    reloj.utc = QDateTime(QDate(2031, 12, 31), QTime(23, 59), Qt::UTC);
    EXPECT_EQ(HoraUTC(), "23:59");
    EXPECT_EQ(FechaUTC(), "2031/12/31");
    // The clock is a local object, so the program has to let go of its pointer before the test
    // returns. The checks above are EXPECT and not ASSERT, so a failed one still reaches this
    // line.
    orv::SetClockForTests(nullptr);
}

// ------------------------------------------------------ The callsign index

// The rule the index stands for, read straight off the grid.
TIndiceIndicativos::Resultado ReglaDirecta(const TStringGrid &g, const QString &indi, const QString &banda,
                                           const QString &modo)
{
    // Two different comparisons feed this result: filas takes every call that begins with indi,
    // while trabajado needs the whole call, the band and the mode to agree in one and the same
    // row.
    TIndiceIndicativos::Resultado r;
    // Starts at 1 to leave out the titles and runs to the last row, so filas comes out in rising
    // order and can be compared element by element.
    for (int f = 1; f < g.RowCount(); ++f) {
        const QString &call = g.Cells(kColDistintivo, f);
        if (!call.startsWith(indi))
            continue;
        r.filas.push_back(f);
        // Only the copy loses its trailing spaces. "EA1ABC  " therefore counts as worked for
        // "EA1ABC", though the query itself is not trimmed.
        QString recortado = call;
        while (recortado.endsWith(QLatin1Char(' ')))
            recortado.chop(1);
        if (recortado == indi && g.Cells(kColBanda, f) == banda && g.Cells(kColModo, f) == modo)
            r.trabajado = true;
    }
    return r;
}

// Compares the cell as it stands, unlike the worked check above: "EA1ABC  " is not equal to
// "EA1ABC" here.
std::vector<int> IgualesDirecto(const TStringGrid &g, const QString &indi)
{
    std::vector<int> filas;
    for (int f = 1; f < g.RowCount(); ++f)
        if (g.Cells(kColDistintivo, f) == indi)
            filas.push_back(f);
    return filas;
}

TEST(IndiceIndicativos, AgreesWithTheRuleThroughEveryKindOfGridChange)
{
    // Few calls with long shared beginnings make repeated calls and prefix matches frequent. The
    // two 19-character calls differ only in their last letter, so an index that compares just the
    // start of a call would mix them up.
    const QStringList calls = {QString(),
                               QStringLiteral("EA"),
                               QStringLiteral("EA1AB"),
                               QStringLiteral("EA1ABC"),
                               QStringLiteral("EA1ABC  "),
                               QStringLiteral("EA1ABCD"),
                               QStringLiteral("F5AB"),
                               QStringLiteral("EA1ABCDEFGHIJKLMNOP"), // longer than the inline part
                               QStringLiteral("EA1ABCDEFGHIJKLMNOQ"),
                               QStringLiteral("EA1ABCDEFGHIJK"), // exactly the inline part
                               QStringLiteral("ÑA1ÄÖ")};
    const QStringList bandas = {QStringLiteral("40M"), QStringLiteral("20M"), QString()};
    const QStringList modos = {QStringLiteral("SSB"), QStringLiteral("CW")};
    // The query lengths lie on both sides of the inline part: 14 characters fill it, 15 go one
    // past it and still match both long calls, and 19 must tell those two apart. "XX" matches no
    // call.
    const QStringList consultas = {QStringLiteral("E"),
                                   QStringLiteral("EA"),
                                   QStringLiteral("EA1AB"),
                                   QStringLiteral("EA1ABC"),
                                   QStringLiteral("EA1ABCDEFGHIJK"),
                                   QStringLiteral("EA1ABCDEFGHIJKL"),
                                   QStringLiteral("EA1ABCDEFGHIJKLMNOP"),
                                   QStringLiteral("ÑA1"),
                                   QStringLiteral("XX")};

    TStringGrid g;
    PrepararRejillaLog(g);
    // Built once, before the changes begin, so its answers stay right only if it follows every
    // later change of the grid.
    TIndiceIndicativos indice(&g);
    // The fixed seed makes the same build go through the same changes on each run, so the step
    // number in a failure message leads back to the same grid.
    std::mt19937 rnd(20240105);
    const auto elegir = [&](const QStringList &l) { return l.at(int(rnd() % unsigned(l.size()))); };
    // Gives a row from desde to the last one: with 5 rows and desde 1 the remainder is 0 to 3 and
    // the row 1 to 4. The grid must have more than desde rows, or the remainder would be taken by
    // zero.
    const auto filaAlAzar = [&](int desde) { return desde + int(rnd() % unsigned(g.RowCount() - desde)); };
    // The number column plays no part in the rule, so writing to it must leave the answers as they
    // were.
    const int columnas[] = {kColNumeral, kColDistintivo, kColBanda, kColModo};

    for (int paso = 0; paso < 3000; ++paso) {
        // Three of the nine values change one cell. When a size condition below is not met the
        // step changes nothing, but the queries still run. The conditions also keep the grid from
        // shrinking to its titles or growing past 42 rows.
        const unsigned op = rnd() % 9;
        if (op <= 2) { // one cell
            const int col = columnas[rnd() % 4];
            const QStringList &valores = col == kColBanda ? bandas : col == kColModo ? modos : calls;
            g.SetCell(col, filaAlAzar(1), elegir(valores));
        } else if (op == 3 && g.RowCount() < 40) { // rows appended
            g.SetRowCount(g.RowCount() + 1 + int(rnd() % 3));
        } else if (op == 4 && g.RowCount() > 3) { // rows cut off the end
            g.SetRowCount(g.RowCount() - 1);
        } else if (op == 5 && g.RowCount() > 2) { // one row deleted
            DeleteRow(g, filaAlAzar(1));
        } else if (op == 6 && g.RowCount() > 2) {
            // Both picks can be the same row, so swapping a row with itself is covered too.
            g.SwapRows(filaAlAzar(1), filaAlAzar(1));
        } else if (op == 7 && g.RowCount() > 3) { // a sort
            // One entry for each row below the titles, counted from 0: a grid of 4 rows shuffles
            // 0, 1 and 2. The 1 given to PermuteRows keeps the title row out of the sort.
            std::vector<int> orden(size_t(g.RowCount() - 1));
            for (size_t i = 0; i < orden.size(); ++i)
                orden[i] = int(i);
            std::shuffle(orden.begin(), orden.end(), rnd);
            g.PermuteRows(1, orden);
        } else if (op == 8) { // a bulk change, seen as one reset
            // The guard lives until the end of this branch, so the queries below run once the bulk
            // change is over.
            GridUpdate u(g);
            for (int i = 0; i < 3; ++i)
                g.SetCell(kColDistintivo, filaAlAzar(1), elegir(calls));
            if (rnd() % 2)
                g.SetRowCells(filaAlAzar(1), GridRow{QString(), elegir(calls), QString(), QString(),
                                                     elegir(bandas), elegir(modos)});
        }
        for (const QString &q : consultas) {
            const QString banda = elegir(bandas), modo = elegir(modos);
            const TIndiceIndicativos::Resultado esperado = ReglaDirecta(g, q, banda, modo);
            const TIndiceIndicativos::Resultado r = indice.Comprobar(q, banda, modo);
            // ASSERT ends the test at the first difference; going on would bury the step that
            // caused it under repeated failures.
            ASSERT_EQ(r.filas, esperado.filas) << "paso " << paso << " consulta " << q.toStdString();
            ASSERT_EQ(r.trabajado, esperado.trabajado) << "paso " << paso << " consulta " << q.toStdString();
            // Empiezan has to give the same rows as Comprobar, so both are held against one
            // expected list.
            ASSERT_EQ(indice.Empiezan(q), esperado.filas) << "paso " << paso;
            ASSERT_EQ(indice.Iguales(q), IgualesDirecto(g, q))
                << "paso " << paso << " consulta " << q.toStdString();
        }
    }
}

TEST(IndiceIndicativos, TitleRowIsNeverAContactAndAGoneGridIsEmpty)
{
    // Held by pointer so that the grid can be destroyed while the index still exists.
    auto g = std::make_unique<TStringGrid>();
    PrepararRejillaLog(*g);
    g->SetRowCount(3);
    g->SetCell(kColDistintivo, 1, QStringLiteral("DI1ABC"));
    TIndiceIndicativos indice(g.get());
    // Row 0 holds the title "Distintivo".
    EXPECT_EQ(indice.Empiezan(QStringLiteral("DI")), std::vector<int>{1});
    g.reset();
    // The index holds a grid it does not own. Once that grid is gone it must answer with no rows
    // instead of reading it.
    EXPECT_TRUE(indice.Empiezan(QStringLiteral("DI")).empty());
}

} // namespace
