// The header file format: reading, writing, upgrade of old headers and the
// reading rules both openers share.
#include "logbooks/log_header.h"
#include "logbooks/log_header_station.h"
#include "logbooks/log_paths.h"

#include "orv_test.h"
#include "platform/atomic_file.h"

#include <QDir>

namespace
{

// A current header whose lines the cases below change one by one.
QStringList BaseHeader()
{
    QStringList l = CabeceraVacia();
    l[0] = "PRUEBA";
    l[1] = "28079";
    l[2] = "EA4ABC";
    l[3] = "2";
    l[4] = "EA4ABC";
    l[5] = "EA4XYZ";
    l[14] = "No";
    for (int i = 15; i <= 18; ++i)
        l[i] = "1";
    l[19] = "";
    l[20] = "";
    l[21] = "0";
    l[22] = l[23] = l[24] = "0";
    for (int i = 0; i < 21; ++i)
        l[52 + i] = BandasEstandar()[i];
    l[90] = l[91] = "0";
    return l;
}

QStringList ContestHeader()
{
    QStringList l = BaseHeader();
    l[14] = "Si";
    l[15] = "2";
    l[16] = "1";
    l[17] = "3";
    l[18] = "1";
    l[20] = "numeral";
    l[22] = "1";
    l[23] = "0";
    l[24] = "1";
    l[26] = "40M";
    l[27] = "20M";
    for (int i = 28; i <= 32; ++i)
        l[i] = "--";
    l[34] = "10";
    l[35] = "4";
    l[41] = "14";
    l[43] = "3";
    l[44] = "2";
    l[50] = "5";
    l[84] = "1.5";
    l[90] = "1";
    l[91] = "2";
    return l;
}

AjustesCabecera Interpret(const QStringList &lines, CuentaOperadores c = CuentaOperadores::Estricta)
{
    AjustesCabecera a;
    QString err;
    EXPECT_TRUE(InterpretarCabecera(lines, c, &a, &err)) << err.toStdString();
    return a;
}

} // namespace

TEST(LogHeaderFile, WritesCp1252WithCrLfAndReadsItBack)
{
    orvtest::TempHome home;
    QStringList lines = BaseHeader();
    // Both letters tell the encodings apart: in Windows-1252 Ñ is the single byte D1 and € is 80,
    // while UTF-8 needs two and three bytes, and Latin-1 has no € at all.
    lines[0] = QString::fromUtf8("ESPAÑA €");
    const QString path = home.file("x.lbh");
    QString err;
    ASSERT_TRUE(EscribirCabecera(path, lines, &err)) << err.toStdString();

    const QByteArray bytes = orvtest::ReadAll(path);
    // The literal is split after D1 because a hex escape takes in all hex digits that follow, and
    // the next letter, A, is one.
    EXPECT_TRUE(bytes.startsWith("ESPA\xD1"
                                 "A \x80\r\n28079\r\n"));
    EXPECT_TRUE(bytes.endsWith("--\r\n"));
    // One line end for each of the 101 lines, the last included. The equal count of bare newlines
    // below proves that none was written without its carriage return.
    EXPECT_EQ(bytes.count("\r\n"), 101);
    EXPECT_EQ(bytes.count('\n'), 101);

    QStringList back;
    ASSERT_TRUE(LeerCabecera(path, &back));
    EXPECT_EQ(back, lines);
}

TEST(LogHeaderFile, FailedWriteKeepsTheOldFile)
{
    orvtest::TempHome home;
    const QString path = home.file("x.lbh");
    ASSERT_TRUE(orvtest::WriteAll(path, "OLD\r\n"));
    // The hook makes the atomic write fail for any path. It is global state, so it has to be reset
    // before the test ends or later tests that write files would fail too.
    orv::SetAtomicWriteFaultForTests([](const QString &) { return true; });
    QString err;
    EXPECT_FALSE(EscribirCabecera(path, BaseHeader(), &err));
    orv::SetAtomicWriteFaultForTests(nullptr);
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(orvtest::ReadAll(path), QByteArray("OLD\r\n"));
    // The listing must hold just the original, which shows that a failed write leaves no temporary
    // file in the folder.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList{"x.lbh"});
}

TEST(LogHeaderFile, UnreadableFileIsAnError)
{
    orvtest::TempHome home;
    QStringList lines;
    QString err;
    EXPECT_FALSE(LeerCabecera(home.file("missing.lbh"), &lines, &err));
    EXPECT_FALSE(err.isEmpty());
}

TEST(LogHeaderUpgrade, OldHeaderKeepsItsFirstFiveLinesAndGetsTheDefaults)
{
    // 91 lines is the largest size still treated as old; from 92 on a header is left untouched.
    // The numbered texts make any old line that survives past the fifth easy to spot.
    QStringList old;
    for (int i = 0; i < 91; ++i)
        old << QString("L%1").arg(i);
    old[3] = "3";
    ActualizarCabecera(old, "VIEJO", false);

    ASSERT_EQ(old.size(), 101);
    EXPECT_EQ(old.mid(0, 5), (QStringList{"L0", "L1", "L2", "3", "L4"}));
    const std::map<int, QString> expected = {
        {14, "No"},  {15, "2"},   {16, "1"},   {17, "1"}, {18, "1"}, {19, "1"},   {20, ""},
        {21, "0"},   {22, "0"},   {23, "1"},   {24, "1"}, {25, "1"}, {26, "80M"}, {27, "40M"},
        {28, "20M"}, {29, "15M"}, {30, "10M"}, {31, ""},  {32, ""},  {52, "80M"}, {53, "40M"},
        {54, "20M"}, {55, "15M"}, {56, "10M"}, {90, "0"}, {91, "0"}};
    for (int i = 5; i < 101; ++i) {
        QString want = "--";
        if (expected.count(i))
            want = expected.at(i);
        else if ((i >= 34 && i <= 41) || (i >= 43 && i <= 50))
            want = "0";
        EXPECT_EQ(old[i], want) << "line " << i;
    }
    // The old count stays: operators past the first read back as "--".
    const AjustesCabecera a = Interpret(old);
    EXPECT_EQ(a.operadores, (QStringList{"L4", "--", "--"}));
    EXPECT_FALSE(a.esConcurso);
}

TEST(LogHeaderUpgrade, FillsEmptyAndMissingIdentityLines)
{
    struct Case {
        QStringList old;
        QStringList first5;
    };
    const QString ph = IndicativoProvisional();
    const Case cases[] = {
        {{"", " ", "", "", ""}, {"NOMBRE", "0", ph, "1", ph}},
        {{"MI LOG", "28079"}, {"MI LOG", "28079", ph, "1", ph}},
        {{}, {"NOMBRE", "0", ph, "1", ph}},
    };
    for (const Case &c : cases) {
        QStringList l = c.old;
        ActualizarCabecera(l, "NOMBRE", true);
        ASSERT_EQ(l.size(), 101);
        EXPECT_EQ(l.mid(0, 5), c.first5) << c.old.join('|').toStdString();
        // The third argument decides the contest switch: true gives "Si" here, while false gave
        // "No" in the test above.
        EXPECT_EQ(l[14], "Si");
    }
}

TEST(LogHeaderStation, HeadersThatNameNoStation)
{
    const auto with = [](int line, const char *value) {
        QStringList l = BaseHeader();
        l[line] = QString::fromUtf8(value);
        return l;
    };
    QStringList upgradedEmpty;
    ActualizarCabecera(upgradedEmpty, "VACIO", false);
    const struct {
        const char *what;
        QStringList lines;
        bool sinEstacion;
    } cases[] = {
        {"sound", BaseHeader(), false},
        {"no lines", {}, true},
        {"two lines", {"LOG", "28079"}, true},
        {"blank callsign", with(2, "  "), true},
        {"unset callsign", with(2, "--"), true},
        {"placeholder callsign", with(2, " n0call"), true},
        {"placeholder operator", with(5, "N0CALL"), true},
        {"placeholder past the operator count", with(6, "N0CALL"), false},
        {"upgraded empty header", upgradedEmpty, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CabeceraSinEstacion(c.lines), c.sinEstacion) << c.what;
}

TEST(LogHeaderStation, RebuildAroundTheStationCallsign)
{
    // Nothing usable: a fresh non-contest header like a new log book's.
    for (const QStringList &empty : {QStringList{}, QStringList{"", " ", "--"}}) {
        const QStringList l = ReconstruirCabecera(empty, "MILOG", "EA4XYZ");
        ASSERT_EQ(l.size(), 101);
        EXPECT_EQ(l.mid(0, 6), (QStringList{"MILOG", "0", "EA4XYZ", "1", "EA4XYZ", "--"}));
        EXPECT_EQ(l[14], "No");
        // A fresh header starts with zero scoring and the full standard band list, unlike an
        // upgraded one, which gets 2, 1, 1, 1 and a list of five bands.
        EXPECT_EQ(l.mid(15, 4), (QStringList{"0", "0", "0", "0"}));
        EXPECT_EQ(l.mid(52, 21), BandasEstandar());
        EXPECT_FALSE(CabeceraSinEstacion(l));
        const AjustesCabecera a = Interpret(l);
        EXPECT_EQ(a.indicativo, "EA4XYZ");
        EXPECT_EQ(a.operadores, QStringList{"EA4XYZ"});
        EXPECT_FALSE(a.esConcurso);
    }

    // A contest header that lost its callsign keeps everything else.
    QStringList contest = ContestHeader();
    contest[2] = "";
    contest[5] = "N0CALL";
    const QStringList r = ReconstruirCabecera(contest, "OTRO", "EA4XYZ");
    QStringList want = ContestHeader();
    want[2] = "EA4XYZ";
    want[5] = "EA4XYZ";
    EXPECT_EQ(r, want);

    // An old header without callsign or operators: upgraded, then named.
    const QStringList old = ReconstruirCabecera({"VIEJO", "123", "", "0"}, "VIEJO", "EA4XYZ");
    ASSERT_EQ(old.size(), 101);
    EXPECT_EQ(old.mid(0, 5), (QStringList{"VIEJO", "123", "EA4XYZ", "1", "EA4XYZ"}));
    EXPECT_EQ(old[52], "80M");
    EXPECT_FALSE(CabeceraSinEstacion(old));
}

TEST(LogHeaderUpgrade, CurrentHeadersAreLeftAlone)
{
    // 92 is the smallest size taken as current. Such a header is not padded to 101 lines either,
    // so code that reads lines past 91 must check the size itself.
    for (int size : {92, 101}) {
        QStringList l = BaseHeader().mid(0, size);
        const QStringList before = l;
        ActualizarCabecera(l, "X", false);
        EXPECT_EQ(l, before) << size;
    }
}

TEST(LogHeaderContest, CompleteContestTable)
{
    // Complete means at least 92 lines, the switch set to "Si", scoring lines that aren't blank,
    // and a band in either the score table or the band list. Each case starts from a complete
    // header and breaks or varies one condition.
    struct Case {
        const char *what;
        std::function<void(QStringList &)> change;
        bool complete;
    };
    const Case cases[] = {
        {"complete", [](QStringList &) {}, true},
        {"91 lines", [](QStringList &l) { l = l.mid(0, 91); }, false},
        {"92 lines", [](QStringList &l) { l = l.mid(0, 92); }, true},
        {"switch with blanks", [](QStringList &l) { l[14] = " Si "; }, true},
        {"switch No", [](QStringList &l) { l[14] = "No"; }, false},
        {"line 18 empty", [](QStringList &l) { l[18] = " "; }, false},
        {"line 15 empty", [](QStringList &l) { l[15] = ""; }, false},
        {"bands only in the band list",
         [](QStringList &l) {
             for (int i = 26; i <= 32; ++i)
                 l[i] = "--";
         },
         true},
        {"no band anywhere",
         [](QStringList &l) {
             // Mixes empty lines, "--" and "--" with blanks around it, since each of them has to
             // count as no band.
             for (int i = 26; i <= 32; ++i)
                 l[i] = i % 2 ? "" : "--";
             for (int i = 52; i <= 72; ++i)
                 l[i] = i % 2 ? " -- " : "";
         },
         false},
    };
    for (const Case &c : cases) {
        QStringList l = ContestHeader();
        c.change(l);
        EXPECT_EQ(ConcursoCompleto(l), c.complete) << c.what;
    }
}

TEST(LogHeaderReading, ContestHeaderSetsEveryContestValue)
{
    const AjustesCabecera a = Interpret(ContestHeader());
    EXPECT_TRUE(a.esConcurso);
    EXPECT_EQ(a.valores.puntosEa, "2");
    EXPECT_EQ(a.valores.puntosDx, "1");
    EXPECT_EQ(a.valores.multiDx, "3");
    EXPECT_EQ(a.valores.multiMatricula, "1");
    EXPECT_EQ(a.intercambio, "numeral");
    EXPECT_EQ(a.valores.indicativoPuntos, "0");
    EXPECT_EQ(a.valores.multiOperador, 1);
    EXPECT_EQ(a.valores.multiBanda, 0);
    EXPECT_EQ(a.valores.distritos, 1);
    EXPECT_EQ(a.valores.distritosEa, 1);
    EXPECT_EQ(a.valores.multiEa, "2");
    EXPECT_DOUBLE_EQ(a.fc, 1.5);
    EXPECT_EQ(a.operadores, (QStringList{"EA4ABC", "EA4XYZ"}));

    TablaPuntos t;
    t.at(0, 0) = "B"; // the fixed labels are not stored and stay
    t.at(8, 0) = "T";
    CargarTablaPuntos(ContestHeader(), t);
    EXPECT_EQ(t.at(1, 0), "40M");
    EXPECT_EQ(t.at(3, 0), "--");
    EXPECT_EQ(t.at(1, 1), "10");
    EXPECT_EQ(t.at(8, 1), "14");
    EXPECT_EQ(t.at(8, 2), "5");
    EXPECT_EQ(t.at(0, 0), "B");
    EXPECT_EQ(t.at(8, 0), "T");
    // Sorting moves whole columns, so the 4 points must stay under 20M. Columns 3 to 7 had "--" as
    // their band and end up with all three cells empty; column 8 takes no part and keeps its 14.
    OrdenarTablaPuntos(t);
    EXPECT_EQ(t.at(2, 0), "20M");
    EXPECT_EQ(t.at(2, 1), "4");
    for (int c = 3; c <= 7; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(t.at(c, r), "") << c << "," << r;
    EXPECT_EQ(t.at(8, 1), "14");
}

TEST(LogHeaderReading, RulesTable)
{
    struct Case {
        const char *what;
        std::function<void(QStringList &)> change;
        std::function<void(const AjustesCabecera &)> check;
    };
    const Case cases[] = {
        {"line 91 '--' gives 0", [](QStringList &l) { l[91] = "--"; },
         [](const AjustesCabecera &a) { EXPECT_EQ(a.valores.multiEa, "0"); }},
        {"line 91 empty gives 0", [](QStringList &l) { l[91] = ""; },
         [](const AjustesCabecera &a) { EXPECT_EQ(a.valores.multiEa, "0"); }},
        {"line 91 '00' sorts after 0", [](QStringList &l) { l[91] = "00"; },
         [](const AjustesCabecera &a) { EXPECT_EQ(a.valores.multiEa, "00"); }},
        {"line 84 '--' gives 0", [](QStringList &l) { l[84] = "--"; },
         [](const AjustesCabecera &a) { EXPECT_EQ(a.fc, 0.0); }},
        {"line 84 with comma is not a number", [](QStringList &l) { l[84] = "1,5"; },
         [](const AjustesCabecera &a) { EXPECT_EQ(a.fc, 0.0); }},
        {"line 14 with blanks", [](QStringList &l) { l[14] = " S i "; },
         [](const AjustesCabecera &a) {
             EXPECT_EQ(a.concurso, "Si");
             EXPECT_FALSE(a.esConcurso); // the complete test trims only the ends
         }},
        {"line 52 '--' gives the standard bands",
         [](QStringList &l) {
             l[52] = "--";
             l[53] = "2M";
         },
         [](const AjustesCabecera &a) {
             EXPECT_EQ(a.bandas, BandasEstandar());
             EXPECT_EQ(a.bandaSeleccionada, 3);
         }},
        {"own band list skips '--' and keeps empty places",
         [](QStringList &l) {
             for (int i = 52; i <= 72; ++i)
                 l[i] = "--";
             l[52] = "20M";
             l[54] = "";
             l[60] = "2M";
         },
         [](const AjustesCabecera &a) {
             EXPECT_EQ(a.bandas, (QStringList{"20M", "", "2M"}));
             EXPECT_EQ(a.bandaSeleccionada, 0);
         }},
        {"flags are exactly '1'",
         [](QStringList &l) {
             l[22] = " 1";
             l[23] = "1";
             l[24] = "2";
         },
         [](const AjustesCabecera &a) {
             EXPECT_EQ(a.valores.multiOperador, 0);
             EXPECT_EQ(a.valores.multiBanda, 1);
             EXPECT_EQ(a.valores.distritos, 0);
         }},
        {"operator count above ten reads ten", [](QStringList &l) { l[3] = "40"; },
         [](const AjustesCabecera &a) { EXPECT_EQ(a.operadores.size(), 10); }},
        {"operator count with blanks", [](QStringList &l) { l[3] = " 1 "; },
         [](const AjustesCabecera &a) { EXPECT_EQ(a.operadores, QStringList{"EA4ABC"}); }},
    };
    for (const Case &c : cases) {
        // The checks run inside lambdas shared by one loop, so without the trace a failure would
        // not say which case it belongs to.
        SCOPED_TRACE(c.what);
        QStringList l = ContestHeader();
        c.change(l);
        c.check(Interpret(l));
    }
}

TEST(LogHeaderReading, NonContestLeavesContestValuesUnset)
{
    QStringList l = ContestHeader();
    l[14] = "No";
    const AjustesCabecera a = Interpret(l);
    EXPECT_FALSE(a.esConcurso);
    EXPECT_EQ(a.valores.multiEa, "");
    EXPECT_EQ(a.valores.distritosEa, 0);
    EXPECT_EQ(a.intercambio, "numeral"); // the exchange is taken always
}

TEST(LogHeaderReading, BadOperatorCountAndShortHeaders)
{
    QStringList bad = BaseHeader();
    bad[3] = "dos";
    AjustesCabecera a;
    QString err;
    EXPECT_FALSE(InterpretarCabecera(bad, CuentaOperadores::Estricta, &a, &err));
    EXPECT_TRUE(err.contains("operadores"));
    // The tolerant count turns an unreadable number into an empty operator list and lets the rest
    // of the header load, where the strict one refuses the header.
    ASSERT_TRUE(InterpretarCabecera(bad, CuentaOperadores::Tolerante, &a, &err));
    EXPECT_TRUE(a.operadores.isEmpty());

    err.clear();
    // 72 lines end at index 71, one short of the band list, and even the tolerant mode refuses
    // that. With 73 the list is whole and the header is accepted.
    EXPECT_FALSE(InterpretarCabecera(BaseHeader().mid(0, 72), CuentaOperadores::Tolerante, &a, &err));
    EXPECT_FALSE(err.isEmpty());
    // Without the factor line the factor is 0.
    ASSERT_TRUE(InterpretarCabecera(BaseHeader().mid(0, 73), CuentaOperadores::Tolerante, &a, &err));
    EXPECT_EQ(a.fc, 0.0);
}

TEST(LogHeaderFactor, TextAndBack)
{
    const std::pair<double, const char *> cases[] = {{0, "--"},
                                                     {2, "2"},
                                                     {1.5, "1.5"},
                                                     {0.1, "0.1"},
                                                     {-3.25, "-3.25"},
                                                     {1e20, "1E20"},
                                                     {123456.789, "123456.789"}};
    for (const auto &[v, text] : cases) {
        EXPECT_EQ(TextoFactor(v), QString(text)) << v;
        // Zero is written as "--", not as a number, so it is left out of the round trip here. The
        // large and the nine-digit values check that no digits are lost and that the exponent has
        // no plus sign.
        if (v != 0) {
            EXPECT_DOUBLE_EQ(LeerFactor(text), v);
        }
    }
    EXPECT_EQ(LeerFactor("abc"), 0.0);
    EXPECT_EQ(LeerFactor(""), 0.0);
}

TEST(LogHeaderScoreTable, WriteBackAndShortHeader)
{
    TablaPuntos t;
    t.at(1, 0) = "40M";
    t.at(1, 1) = "7";
    t.at(8, 1) = "7";
    t.at(8, 2) = "1";
    QStringList l = BaseHeader();
    GuardarTablaPuntos(t, l);
    EXPECT_EQ(l[26], "40M");
    // An empty cell is stored as an empty line and replaces the "--" that was there; otherwise the
    // table read back would not equal the one saved.
    EXPECT_EQ(l[27], "");
    EXPECT_EQ(l[34], "7");
    EXPECT_EQ(l[41], "7");
    EXPECT_EQ(l[50], "1");
    EXPECT_EQ(l[25], "--");
    EXPECT_EQ(l[33], "--");
    TablaPuntos back;
    CargarTablaPuntos(l, back);
    EXPECT_EQ(back.celda, t.celda);

    TablaPuntos shortOne;
    shortOne.at(1, 0) = "X";
    // 40 lines include the band row but not all the points. The table is not loaded in part: the
    // old "X" is cleared, the band stays empty instead of "--", and the two cells of column 8
    // become "0".
    CargarTablaPuntos(BaseHeader().mid(0, 40), shortOne);
    EXPECT_EQ(shortOne.at(1, 0), "");
    EXPECT_EQ(shortOne.at(8, 1), "0");
    EXPECT_EQ(shortOne.at(8, 2), "0");
}

TEST(LogHeaderCompose, ExchangeOperatorsAndLists)
{
    DatosLibroNuevo d;
    d.nombre = "C";
    d.operadores = {"A1", "", "A3"};
    d.numeral = true;
    d.intercambio = "M";
    d.modos = ModosEstandar();
    d.bandas = {"20M", "", "40M"};
    const QStringList l = ComponerCabecera(d);
    ASSERT_EQ(l.size(), 101);
    EXPECT_EQ(l[3], "3");
    EXPECT_EQ(l.mid(4, 4), (QStringList{"A1", "--", "A3", "--"}));
    // The numeral flag wins over the exchange text "M" given with it.
    EXPECT_EQ(l[20], "numeral");
    EXPECT_EQ(l.mid(52, 4), (QStringList{"20M", "--", "40M", "--"}));
    EXPECT_EQ(l[83], "FT8"); // ten modes at most
    EXPECT_EQ(l[84], "--");
    EXPECT_EQ(l[73], "--");

    d.operadores.clear();
    for (int i = 0; i < 12; ++i)
        d.operadores << QString("OP%1").arg(i);
    const QStringList many = ComponerCabecera(d);
    EXPECT_EQ(many[3], "10");
    EXPECT_EQ(many[13], "OP9");
    EXPECT_EQ(many[14], "No");
}

TEST(LogPaths, NamesThatAreNotPlainFileNamesAreRefused)
{
    // A leading dot and two dots in a row are refused even without a separator, while inner blanks
    // and single dots are fine. A message is set exactly when the name is refused.
    const std::pair<const char *, bool> cases[] = {
        {"PRUEBA", true},   {"CQ WW 2024", true}, {"", false},         {"  ", false},
        {"../X", false},    {"A/B", false},       {"A\\B", false},     {"..", false},
        {".oculto", false}, {"A..B", false},      {"EA-2024.1", true},
    };
    for (const auto &[name, ok] : cases) {
        QString msg;
        EXPECT_EQ(NombreLogValido(name, &msg), ok) << name;
        EXPECT_EQ(msg.isEmpty(), ok) << name;
    }
}

TEST(LogPaths, FolderListingAndCaseInsensitiveLookup)
{
    orvtest::TempHome home;
    ASSERT_TRUE(AsegurarCarpetaLogs());
    for (const char *f : {"beta.lbh", "Alfa.LBH", "Gamma.lbh", "gamma.lbk", "notas.txt"})
        ASSERT_TRUE(orvtest::WriteAll(CarpetaLogs() + "/" + f, "x"));
    // The extension matches in any case and the order ignores case too; a plain byte order would
    // put Gamma before beta.
    EXPECT_EQ(ListarCabeceras(), (QStringList{"Alfa.LBH", "beta.lbh", "Gamma.lbh"}));
    // The lookup returns the spelling found on disk. For a name that does not exist, as with
    // nuevo.lbh below, it returns the path as asked, so a result is no proof that the file is
    // there.
    EXPECT_EQ(BuscarEnLogs("GAMMA.lbk"), CarpetaLogs() + "/gamma.lbk");
    EXPECT_EQ(BuscarEnLogs("beta.lbh"), CarpetaLogs() + "/beta.lbh");
    EXPECT_EQ(BuscarEnLogs("nuevo.lbh"), CarpetaLogs() + "/nuevo.lbh");
    EXPECT_EQ(RutaContactosDe(CarpetaLogs() + "/Alfa.LBH"), CarpetaLogs() + "/Alfa.lbk");
    // Paths are compared after ".." is resolved. A missing file is not the same as anything, not
    // even as itself under the same path.
    EXPECT_TRUE(MismoFichero(CarpetaLogs() + "/beta.lbh", CarpetaLogs() + "/../logs/beta.lbh"));
    EXPECT_FALSE(MismoFichero(CarpetaLogs() + "/beta.lbh", CarpetaLogs() + "/Gamma.lbh"));
    EXPECT_FALSE(MismoFichero(CarpetaLogs() + "/none.lbh", CarpetaLogs() + "/none.lbh"));
}
