// The add's rules that need no window: guards, numbering, the exchange, the
// panel's date and time, and the one composition of a contact and its row.
#include "mainwindow/add_contact.h"

#include <gtest/gtest.h>

namespace
{

// Each row sets the state left by the last add, then asks whether a new one may go in. A peer's
// add skips the repeat check alone: the row with both the peer flag and an add in course still
// expects AltaEnCurso. With the merge and an add in course both set, the merge is the reason
// given.
TEST(GuardiasAlta, TableOfRefusals)
{
    // The two keys differ in the callsign alone, so the row that uses `b` at the same tick shows
    // that one differing field is enough to make another contact.
    const QString a = QStringLiteral("EA3AAA|20240305|1406|20M|SSB");
    const QString b = QStringLiteral("EA3BBB|20240305|1406|20M|SSB");
    const struct {
        bool resinc, enCurso, remoto;
        // Milliseconds in 32 bits. The elapsed time has to come from an unsigned subtraction,
        // which stays right when the counter wraps: 0x100 - 0xFFFFFF00 gives 0x200. A last tick of
        // 0 stands for no add yet, which is why the first row is accepted although only 5 ms
        // separate its ticks and the key is the same.
        uint32_t ultima, ahora;
        QString clave; // the last add's contact was `a`
        GuardiaAlta esperada;
    } casos[] = {
        {false, false, false, 0, 5, a, GuardiaAlta::Aceptada},               // no add yet
        {false, false, false, 1000, 2499, a, GuardiaAlta::DobleClic},        // the same contact 1499 ms later
        {false, false, false, 1000, 2500, a, GuardiaAlta::Aceptada},         // exactly 1500 ms
        {false, false, false, 1000, 1000, b, GuardiaAlta::Aceptada},         // another contact at once
        {false, false, false, 1000, 1001, QString(), GuardiaAlta::Aceptada}, // an empty panel is no repeat
        {false, false, true, 1000, 1001, a, GuardiaAlta::Aceptada}, // a peer's add is never held back
        {false, false, false, 0xFFFFFF00u, 0x100, a, GuardiaAlta::DobleClic}, // 512 ms across the wrap
        {false, false, false, 0xFFFFFF00u, 0x600, a, GuardiaAlta::Aceptada},  // 1792 ms across the wrap
        {false, true, true, 0, 5, a, GuardiaAlta::AltaEnCurso},
        {true, true, false, 1000, 1001, a, GuardiaAlta::Resincronizando}, // the merge is tested first
    };
    for (const auto &c : casos) {
        TCamposAlta campos;
        campos.FSincroResincronizando = c.resinc;
        campos.FAltaEnCurso = c.enCurso;
        campos.FProcesandoRemoto = c.remoto;
        campos.FUltimaAltaTick = c.ultima;
        // Set even in the rows whose last tick is 0, so there the tick alone has to let the
        // contact in.
        campos.FUltimaAltaClave = a;
        EXPECT_EQ(ComprobarGuardiasAlta(campos, c.ahora, c.clave), c.esperada)
            << c.ultima << " " << c.ahora << " " << c.clave.toStdString();
    }
    // The wording is fixed here because the add's trace line and the reason handed back to the
    // FT8/FT4 window carry it too; a change of text has to be made in those tests as well.
    EXPECT_EQ(TextoGuardiaAlta(GuardiaAlta::DobleClic), "alta ignorada: doble clic (menos de 1,5 s)");
    EXPECT_EQ(TextoGuardiaAlta(GuardiaAlta::AltaEnCurso), "alta ignorada: ya hay un alta en curso");
    EXPECT_EQ(TextoGuardiaAlta(GuardiaAlta::Resincronizando), "alta ignorada: fusion de log en curso");
}

// Builds a log grid as the numbering expects it: row 0 is the header, rows 1 to n hold the
// contacts, and row n + 1 is the entry row. Hence the n + 2 rows; an empty list gives a header and
// an entry row only.
TStringGrid RejillaConNumeros(const QStringList &numeros)
{
    TStringGrid g(kLogColumns, numeros.size() + 2);
    for (int i = 0; i < numeros.size(); ++i)
        g.SetCell(kColNumeral, i + 1, numeros[i]);
    g.SetCell(kColNumeral, numeros.size() + 1, QStringLiteral(">>"));
    return g;
}

// All three results come from the largest number in the log plus one, not from the row count or
// the bottom row. With 5 as the largest, the contact is 00006, its serial 006, and progresivo is
// 7, the serial for the contact after it.
TEST(NumeracionAlta, NextNumberAndSerialFollowTheLargestNumber)
{
    // The widths of five and three digits are minimums: after 99999 both texts grow to 100000
    // instead of being cut. Cells are read with blanks trimmed, and those that hold no positive
    // number are passed over, so " 00007 " among "abc", "" and "-40" still leads to 8.
    const struct {
        QStringList filas;
        const char *numero, *serial;
        int progresivo;
    } casos[] = {
        {{}, "00001", "001", 2},
        {{"00001", "00002", "00003"}, "00004", "004", 5},
        // Sorted so that 2 is the bottom row: the serial still follows 5,
        // never repeating one already sent.
        {{"00001", "00005", "00002"}, "00006", "006", 7},
        {{"00099"}, "00100", "100", 101},
        {{" 00007 ", "abc", "", "-40", ">>"}, "00008", "008", 9},
        {{"99999"}, "100000", "100000", 100001},
    };
    for (const auto &c : casos) {
        const TNumeracionAlta n = NumerarAlta(RejillaConNumeros(c.filas));
        EXPECT_EQ(n.numero, c.numero) << c.filas.join(',').toStdString();
        EXPECT_EQ(n.serial, c.serial) << c.filas.join(',').toStdString();
        EXPECT_EQ(n.progresivo, c.progresivo) << c.filas.join(',').toStdString();
    }
}

TEST(NumeracionAlta, EntryRowNumberIsNotCounted)
{
    TStringGrid g = RejillaConNumeros({"00003"});
    // With one contact in the grid, row 2 is the entry row. If the numbering read it, the result
    // would be 00051 instead of 00004.
    g.SetCell(kColNumeral, 2, QStringLiteral("00050")); // the entry row
    EXPECT_EQ(NumerarAlta(g).numero, "00004");
}

// Only a text made wholly of digits is padded, up to three places. An empty exchange stays empty
// instead of turning into "000", and "-5" is left alone although it would parse as a number.
TEST(IntercambioAlta, ShortNumbersGetLeadingZeros)
{
    const struct {
        const char *entrada, *salida;
    } casos[] = {{"7", "007"}, {"42", "042"}, {"123", "123"}, {"1234", "1234"},
                 {"AB", "AB"}, {"7A", "7A"},  {"", ""},       {"-5", "-5"}};
    for (const auto &c : casos)
        EXPECT_EQ(RellenarIntercambio(QString::fromUtf8(c.entrada)), c.salida) << c.entrada;
}

TEST(FechaHoraAlta, PanelFieldsMakeOneUtcMoment)
{
    // The two texts are read as UTC whatever the machine's time zone: midnight of 2024/03/05 is
    // 1709596800, and 14:07 adds 50820 seconds, which gives 1709647620.
    const auto bien = FechaHoraPanel(QStringLiteral("2024/03/05"), QStringLiteral("14:07"));
    // Ends the test when there is no value, since the next line dereferences it.
    ASSERT_TRUE(bien);
    EXPECT_EQ(UnixDe(*bien), 1709647620u);
    // Parsing is strict: a day the month lacks, hour 25, a month and day without leading zeros,
    // empty fields and missing minutes each give no value, not a corrected moment.
    for (const auto &[fecha, hora] :
         {std::pair{"2024/02/30", "14:07"}, std::pair{"2024/03/05", "25:00"}, std::pair{"2024/3/5", "14:07"},
          std::pair{"", ""}, std::pair{"2024/03/05", "14:"}})
        EXPECT_FALSE(FechaHoraPanel(QLatin1String(fecha), QLatin1String(hora))) << fecha << " " << hora;
}

// The base panel that the row tests alter field by field. The sent report (57) and the received
// one (59) differ, so swapping them would show, and the frequency has a decimal comma, so a row
// holding 7.042 proves it was converted.
TPanelAlta PanelTipico()
{
    TPanelAlta p;
    p.indicativo = QStringLiteral("EA3XYZ");
    p.rstRecibido = QStringLiteral("59");
    p.rstEnviado = QStringLiteral("57");
    p.frecuencia = QStringLiteral("7,042");
    p.banda = QStringLiteral("40M");
    p.modo = QStringLiteral("SSB");
    p.operador = QStringLiteral("EA1ABC");
    p.fechaHora = *FechaHoraPanel(QStringLiteral("2024/03/05"), QStringLiteral("14:07"));
    return p;
}

// The three values belong together, as NumerarAlta would return them for a log whose largest
// number is 11. The row's number and the "012" of the contest tests come from here.
TNumeracionAlta Numeracion()
{
    return {QStringLiteral("00012"), QStringLiteral("012"), 13};
}

// A hand-over with nothing but a callsign; a test fills in what it needs, and the rest counts as
// not given.
TEntregaAlta Entrega(const QString &indicativo)
{
    TEntregaAlta e;
    e.indicativo = indicativo;
    return e;
}

// The row of a contact composed from the panel (and a hand-over).
GridRow Fila(const TPanelAlta &p, const TCamposConcurso &campos = {}, const TEntregaAlta *e = nullptr,
             GridRow entrada = GridRow(kLogColumns))
{
    TContacto c = ComponerContacto(p, Numeracion(), campos, e);
    // The entity columns are set by hand after composing, so the tests in this file say nothing
    // about how a callsign's entity is looked up.
    c.dxcc = QStringLiteral("281");
    c.continente = QStringLiteral("EU");
    c.cq = QStringLiteral("14");
    c.itu = QStringLiteral("37");
    // The panel's Unix time is passed even when a hand-over brings its own date and time. The row
    // must then still show the contact's moment, as HandOverValuesWinOverThePanel checks, so this
    // argument is not simply copied to the column.
    return FilaDeContacto(entrada, c, Numeracion().numero, UnixDe(p.fechaHora));
}

TEST(FilaAlta, HandedOverFtContactKeepsItsOwnReports)
{
    // An FT8/FT4 contact without a received report keeps it empty; another
    // hand-over without one takes the panel's.
    struct Caso {
        // The sent report follows the same rule: the FT4 case without one expects it empty, not
        // the panel's 57.
        const char *modo, *enviado, *recibido, *esperadoEnv, *esperadoRec;
    } casos[] = {{"FT8", "-10", "", "-10", ""}, {"FT4", "", "-05", "", "-05"}, {"RTTY", "", "", "57", "59"}};
    for (const Caso &c : casos) {
        TEntregaAlta e = Entrega(QStringLiteral("EA3ZZ"));
        e.modo = QLatin1String(c.modo);
        e.rstEnviado = QLatin1String(c.enviado);
        e.rstRecibido = QLatin1String(c.recibido);
        const TContacto k = ComponerContacto(PanelTipico(), Numeracion(), {}, &e);
        EXPECT_EQ(k.rstEnviado, c.esperadoEnv) << c.modo;
        EXPECT_EQ(k.rstRecibido, c.esperadoRec) << c.modo;
    }
}

TEST(FilaAlta, TypedContactFillsEveryColumnItOwns)
{
    GridRow entrada(kLogColumns);
    entrada[kColQslVia] = QStringLiteral("BURO"); // columns the add does not write are kept
    // The whole row is compared in column order, so a value that lands one column off fails, as
    // does a write to a column the add should leave alone. The "N" marks on both sides of BURO are
    // written by the add itself.
    const QStringList esperada = {
        "00012", "EA3XYZ", "14:07",  "2024/03/05", "40M", "SSB", "57",   "59", "281", "EU",
        "14",    "37",     "EA1ABC", "1709647620", "N",   "N",   "BURO", "N",  "N",   "",
        "",      "",       "",       "",           "",    "",    "",     "",   "",    "7.042"};
    EXPECT_EQ(QStringList(Fila(PanelTipico(), {}, nullptr, entrada)), esperada);
    const TContacto c = ComponerContacto(PanelTipico(), Numeracion(), {});
    EXPECT_EQ(c.rstEnviado, "57");
    EXPECT_EQ(c.rstRecibido, "59");
}

TEST(FilaAlta, FrequencyFieldIsNormalisedOrLeftEmpty)
{
    // A comma becomes a dot, blanks are trimmed and at most five decimals remain. Text that is no
    // number gives an empty column, while "00000" passes through unchanged.
    const struct {
        const char *campo, *columna;
    } casos[] = {{"7,042", "7.042"}, {"00000", "00000"}, {" 14.074 ", "14.074"}, {"14.07412345", "14.07412"},
                 {"", ""},           {"abc", ""},        {"7.0.4", ""}};
    for (const auto &c : casos) {
        TPanelAlta p = PanelTipico();
        p.frecuencia = QLatin1String(c.campo);
        EXPECT_EQ(Fila(p)[kColFrecuencia], c.columna) << c.campo;
    }
}

TEST(FilaAlta, ContestExchangeJoinsTheReports)
{
    // The word "numeral" stands for the contact's own serial, here 012; other text, such as "M",
    // is sent as it is. The received side takes the panel's exchange padded as in
    // ShortNumbersGetLeadingZeros, so 59 and "7" make "59 007".
    const struct {
        const char *intercambio, *edit5, *col6, *col7;
    } casos[] = {
        {"numeral", "7", "57 012", "59 007"},
        {"M", "AB", "57 M", "59 AB"},
        {"numeral", "123", "57 012", "59 123"},
    };
    for (const auto &c : casos) {
        TCamposConcurso campos;
        campos.intercambio = QLatin1String(c.intercambio);
        TPanelAlta p = PanelTipico();
        p.intercambioActivo = true;
        p.intercambio = QLatin1String(c.edit5);
        const GridRow f = Fila(p, campos);
        EXPECT_EQ(f[kColRstE], c.col6) << c.intercambio << " " << c.edit5;
        EXPECT_EQ(f[kColRstR], c.col7) << c.intercambio << " " << c.edit5;
        EXPECT_EQ(ComponerContacto(p, Numeracion(), campos).rstEnviado, "57")
            << "the report alone is kept apart";
        // A contact handed over never takes the exchange typed in the panel.
        const TEntregaAlta e = Entrega(QStringLiteral("EA3FT8"));
        // Same panel and same contest fields as above; the hand-over alone makes the column go
        // back to the bare report.
        EXPECT_EQ(Fila(p, campos, &e)[kColRstE], "57");
    }
}

TEST(FilaAlta, HandOverValuesWinOverThePanel)
{
    TEntregaAlta e;
    e.indicativo = QStringLiteral("EA3FT8");
    e.hora = QStringLiteral("09:30");
    e.fecha = QStringLiteral("2024/03/04");
    e.banda = QStringLiteral("20M");
    e.modo = QStringLiteral("FT8");
    e.rstEnviado = QStringLiteral("-10");
    e.rstRecibido = QStringLiteral("-03");
    e.operador = QStringLiteral("EA1OPS");
    e.locator = QStringLiteral("JN11");
    e.frecuencia = QStringLiteral("14.074");
    e.comentario = QStringLiteral("FT8 73");
    TPanelAlta p = PanelTipico();
    // The digital modes window fills only what the hand-over does not bring: the name, city and
    // country reach the row, but its locator IN80 loses to JN11.
    p.deModosDigitales = true;
    p.modosDigitales = {QStringLiteral("X"),      QStringLiteral("Juan"),  QStringLiteral("IN80"),
                        QStringLiteral("Madrid"), QStringLiteral("Spain"), QString()};
    const GridRow c = Fila(p, {}, &e);
    EXPECT_EQ(c[kColDistintivo], "EA3FT8");
    EXPECT_EQ(c[kColUtc], "09:30");
    EXPECT_EQ(c[kColFecha], "2024/03/04");
    // 2024/03/04 09:30 UTC. The panel's moment, 1709647620, is what Fila passed in, so this
    // catches a row stamped with the panel's time.
    EXPECT_EQ(c[kColUnix], "1709544600") << "the Unix time tells the contact's own moment";
    EXPECT_EQ(c[kColBanda], "20M");
    EXPECT_EQ(c[kColModo], "FT8");
    EXPECT_EQ(c[kColRstE], "-10");
    EXPECT_EQ(c[kColRstR], "-03");
    EXPECT_EQ(c[kColOperador], "EA1OPS");
    EXPECT_EQ(c[kColLocator], "JN11") << "the hand-over wins over the digital modes window's locator";
    EXPECT_EQ(c[kColNombre], "Juan");
    EXPECT_EQ(c[kColDireccion2], "Madrid");
    EXPECT_EQ(c[kColPais], "Spain");
    EXPECT_EQ(c[kColFrecuencia], "14.074");
    EXPECT_EQ(c[kColComentarios], "FT8 73");

    // What the hand-over leaves empty comes from the panel.
    const TEntregaAlta solo = Entrega(QStringLiteral("EA3FT8"));
    p.deModosDigitales = false;
    // The mode falls back to the panel's SSB, so the rule that keeps FT8/FT4 reports empty does
    // not apply and both reports fall back too.
    const GridRow d = Fila(p, {}, &solo);
    EXPECT_EQ(QStringList({d[kColUtc], d[kColFecha], d[kColBanda], d[kColModo], d[kColRstE], d[kColRstR],
                           d[kColOperador], d[kColFrecuencia]}),
              (QStringList{"14:07", "2024/03/05", "40M", "SSB", "57", "59", "EA1ABC", "7.042"}));
}

// A contact from another program without BAND lies where its FREQ says;
// one without FREQ takes the panel's frequency only inside its own band.
// The panel stands on 40M at 7.042.
TEST(FilaAlta, HandedOverBandAndFrequencyNeverDisagree)
{
    // The case with 20M and no frequency ends with an empty column because the panel's 7.042 would
    // contradict the band. For 99.999 no band can be derived, so the panel's band is used and the
    // given frequency is still kept.
    const struct {
        const char *nombre, *banda, *frecuencia;
        const char *bandaFila, *frecuenciaFila;
    } casos[] = {
        {"no band: the frequency's", "", "14.200", "20M", "14.200"},
        {"no band, frequency outside every band: the panel's", "", "99.999", "40M", "99.999"},
        {"no band, no frequency: the panel's both", "", "", "40M", "7.042"},
        {"no frequency, the panel's band: its frequency", "40M", "", "40M", "7.042"},
        {"no frequency, another band: none", "20M", "", "20M", ""},
        {"both given: as given", "20M", "14.074", "20M", "14.074"},
    };
    for (const auto &k : casos) {
        SCOPED_TRACE(k.nombre);
        TEntregaAlta e = Entrega(QStringLiteral("EA3API"));
        e.banda = QLatin1String(k.banda);
        e.frecuencia = QLatin1String(k.frecuencia);
        const GridRow f = Fila(PanelTipico(), {}, &e);
        EXPECT_EQ(f[kColBanda], k.bandaFila);
        EXPECT_EQ(f[kColFrecuencia], k.frecuenciaFila);
    }
    // The operator's own contact keeps what the panel shows.
    TPanelAlta p = PanelTipico();
    // 14.200 lies in 20M, yet the row keeps 40M: the band is derived from the frequency only for a
    // hand-over.
    p.frecuencia = QStringLiteral("14.200");
    const GridRow propio = Fila(p);
    EXPECT_EQ(propio[kColBanda], "40M");
    EXPECT_EQ(propio[kColFrecuencia], "14.200");
}

TEST(FilaAlta, PermanentCommentUnlessTheContactBringsItsOwn)
{
    const struct {
        const char *permanente, *textoPermanente;
        // Decides whether Fila gets the hand-over or a null pointer. That, and not an empty
        // comment, is what lets the permanent comment in, as the two cases with "1" and an empty
        // comment show.
        bool entregado;
        const char *comment, *columna;
    } casos[] = {
        {"1", "Activación EA-123", false, "", "Activación EA-123"},
        {"0", "Activación EA-123", false, "", ""},
        // A contact handed over by another window keeps its own comment,
        // even an empty one.
        {"1", "Activación EA-123", true, "FT8 73", "FT8 73"},
        {"1", "Activación EA-123", true, "", ""},
        {"0", "", true, "otro", "otro"},
    };
    for (const auto &c : casos) {
        TEntregaAlta e = Entrega(QStringLiteral("EA3FT8"));
        e.comentario = QString::fromUtf8(c.comment);
        TPanelAlta p = PanelTipico();
        p.permanente = QLatin1String(c.permanente);
        // Decoded as UTF-8 because the text has an accented letter, which QLatin1String would turn
        // into two wrong characters.
        p.comentarioPermanente = QString::fromUtf8(c.textoPermanente);
        EXPECT_EQ(Fila(p, {}, c.entregado ? &e : nullptr)[kColComentarios], QString::fromUtf8(c.columna))
            << c.permanente << " " << c.comment;
    }
}

} // namespace
