/*
 * Pins the text that the ADIF, Cabrillo and CSV writers produce, from single values up to whole
 * files. The table-driven tests push inputs through one writer function and use non-fatal checks,
 * so one bad case does not hide the others. AdifInfo and CabrilloInfo supply fixed header data,
 * which a test takes as its own copy and alters where needed. The golden test sends the fixture
 * log through the three generators and ExportFileBytes, and ExpectGolden compares the resulting
 * bytes. Cabrillo contact lines also go back through the reader, which ties the column layout to
 * what the import accepts.
 */
#include "importexport/adif_writer.h"
#include "importexport/cabrillo_reader.h"
#include "importexport/cabrillo_writer.h"
#include "importexport/csv_writer.h"
#include "logcore/adif_format.h"

#include "ie_test_util.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace orv::ie;

namespace
{

// Header data with a fixed export time, so the ADIF golden file does not depend on the clock.
TAdifExportInfo AdifInfo()
{
    // The version brings its own leading blank; the header line expected further down has exactly
    // one blank between the program name and the number.
    return TAdifExportInfo{QStringLiteral("EA1XYZ"), QStringLiteral("EA1XYZ"),
                           QStringLiteral("01/06/2024 12:00:00"), QStringLiteral(" 1.4.0.2"),
                           QStringLiteral("Grupo Radio Mirtel - https://club.example - club@example.org")};
}

// Returns a fresh contest header by value, so a test can change fields without affecting another.
// The golden Cabrillo file is made from these values as they stand, so changing one here means a
// new golden file.
TCabrilloExportInfo CabrilloInfo()
{
    TCabrilloExportInfo i;
    i.callsign = QStringLiteral("EA1XYZ");
    i.contest = true;
    i.club = QStringLiteral("Radio Club Henares");
    i.contestName = QStringLiteral("CQ WW");
    i.modeItem = 0;
    i.power = QStringLiteral("LOW");
    i.station = QStringLiteral("FIXED");
    // "No utilizar" is the choice that drops a category: ContestHeaderLines gives it to the
    // station and expects no CATEGORY-STATION line.
    i.transmitter = QStringLiteral("No utilizar");
    i.multiBand = true;
    i.bandSelector = QStringLiteral("40M");
    i.pointsTotal = QStringLiteral("120");
    i.multipliersTotal = QStringLiteral("15");
    // Order matters here, because the header lists operators from last to first, as
    // HeaderWithoutContest shows.
    i.operators = {QStringLiteral("EA1XYZ"), QStringLiteral("EA2OP")};
    i.name = QStringLiteral("José Pérez");
    i.address = QStringLiteral("Calle Sol 1");
    i.state = QStringLiteral("Madrid");
    i.postalCode = QStringLiteral("28001");
    i.country = QStringLiteral("España");
    // Two lines on purpose, so that the golden file also covers a soapbox with a line break.
    i.soapbox = QStringLiteral("Buen concurso\nGracias a todos");
    i.version = QStringLiteral(" 1.4.0.2");
    return i;
}

// Column widths as the log grid would give them: a negative width marks a hidden column, which the
// CSV leaves out unless hidden columns are asked for. The window tests set the same widths,
// because they compare with the same CSV golden file.
std::vector<int> WidthsWithOperadorHidden()
{
    std::vector<int> w(kLogColumns, 64);
    w[kColUnix] = 0;
    w[kColOperador] = -1;
    return w;
}

// Compares with a golden file; a mismatch leaves the bytes produced next to
// the test binary for a look.
void ExpectGolden(const QByteArray &actual, const QString &name)
{
    // The comparison is on raw bytes, so line ends and text encoding count as much as the words.
    const QByteArray golden = orvtest::ReadAll(ietest::DataFile(name));
    if (actual != golden) {
        // The prefix keeps the output from overwriting a golden file of the same name if the tests
        // run in the data directory.
        const QString out = QDir::currentPath() + QStringLiteral("/actual_") + name;
        orvtest::WriteAll(out, actual);
        // A non-fatal failure lets the caller go on to the next format, so one run can leave the
        // output of several mismatches.
        ADD_FAILURE() << name.toStdString() << " differs; produced " << out.toStdString();
    }
}

} // namespace

// The operator types a one-based range that includes both ends; the result is a zero-based first
// contact and a count. So "2 - 5" gives first 1 and count 4 (5 - 2 + 1). A start of 0 counts as 1,
// an end past the log is cut ("8-20" of 10 contacts leaves 3), and a range that starts past the
// log selects nothing. Text that is not two plain numbers in rising order, a signed number
// included, selects the whole log.
TEST(ExportRange, Parse)
{
    struct Case {
        const char *field;
        int contacts;
        const char *cleaned;
        int first, count;
    } cases[] = {
        {"0-3", 10, "0-3", 0, 3},    {"2 - 5", 10, "2-5", 1, 4}, {"5-2", 10, "5-2", 0, 10},
        {"abc", 10, "abc", 0, 10},   {"7", 10, "7", 0, 10},      {"", 10, "", 0, 10},
        {"3-3", 10, "3-3", 2, 1},    {"8-20", 10, "8-20", 7, 3}, {"15-20", 10, "15-20", 0, 0},
        {"00-2", 10, "00-2", 0, 2},  {"-3", 10, "-3", 0, 10},    {"1-2-3", 10, "1-2-3", 0, 10},
        {"+1-3", 10, "+1-3", 0, 10}, {"", 0, "", 0, 0},
    };
    for (const Case &c : cases) {
        QString field = QString::fromLatin1(c.field);
        // The field goes in by pointer because the parser also rewrites it: blanks are removed,
        // while text it cannot use as a range is kept for the operator to see.
        const TExportRange r = ParseExportRange(&field, c.contacts);
        EXPECT_EQ(field, QString::fromLatin1(c.cleaned)) << c.field;
        EXPECT_EQ(r, (TExportRange{c.first, c.count})) << c.field;
    }
}

// The result is in MHz with a decimal point, whatever separator the log used. 7042 on 40M is taken
// as kHz and becomes 7.042, whereas 10368.1 on 3CM stays as it is, so size alone is no sign of
// kHz. Trailing zeros survive (14.07400) but surplus leading ones go (007 becomes 7). An empty or
// zero frequency gives "0", which the contact line must treat as unknown.
TEST(AdifExport, FormatAdifFreq)
{
    struct Case {
        const char *band, *freq, *out;
    } cases[] = {
        {"40M", "7.042", "7.042"},       {"40M", "7,042", "7.042"},    {"40M", "7042", "7.042"},
        {"20M", "14.07400", "14.07400"}, {"23CM", "1296.2", "1296.2"}, {"40M", "", "0"},
        {"40M", "0.000", "0"},           {"6M", "50,313", "50.313"},   {"3CM", "10368.1", "10368.1"},
        {"2m", "144.300", "144.300"},    {"40M", "007", "7"},          {"20M", "14", "14"},
        {"2200M", "0.1357", "0.1357"},   {"", "7.042", "7.042"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatAdifFreq(QString::fromLatin1(c.band), QString::fromLatin1(c.freq)),
                  QString::fromLatin1(c.out))
            << c.band << " " << c.freq;
}

// One row is altered step by step, so each check sees the changes made before it; moving a block
// can change what the later ones test.
TEST(AdifExport, ContactLineFields)
{
    // The values with a colon and a blank inside show that a reader must go by the length in the
    // tag: "DR: PEP" is seven characters, colon included.
    TLogRow row = ietest::RowWith({{kColDistintivo, "EA1AB/P"},
                                   {kColFecha, "2024/05/01"},
                                   {kColUtc, "10:15"},
                                   {kColBanda, "40M"},
                                   {kColModo, "FT2"},
                                   {kColOperador, "EA2OP"},
                                   {kColComentarios, "Tnx: 73"},
                                   {kColNombre, "DR: PEP"},
                                   {kColFrecuencia, "7,074"}});
    // The second argument fills STATION_CALLSIGN, while OPERATOR comes from the row. FT2 is
    // written as mode MFSK with submode FT2, and empty fields keep their tag with length 0. Later
    // calls pass an empty callsign because they look at other parts of the line.
    const QString line = AdifContactLine(row, QStringLiteral("EA1XYZ"));
    EXPECT_EQ(line,
              QStringLiteral("<CALL:7>EA1AB/P <QSO_DATE:8>20240501 <TIME_ON:4>1015 <BAND:3>40M <MODE:4>MFSK "
                             "<SUBMODE:3>FT2 <RST_SENT:0> <RST_RCVD:0> <STATION_CALLSIGN:6>EA1XYZ "
                             "<OPERATOR:5>EA2OP <QSL_SENT:0> <QSL_RCVD:0> <QSL_SENT_VIA:0> "
                             "<EQSL_QSL_RCVD:0> <EQSL_QSL_SENT:0> <NAME:7>DR: PEP <ADDRESS:0> <COUNTRY:0> "
                             "<GRIDSQUARE:0> <EMAIL:0> <QSL_VIA:0> <COMMENT:7>Tnx: 73 <FREQ:5>7.074 <EOR>"));
    // A frequency the log does not know is left out, never written as 0 MHz.
    for (const char *unknown : {"", "0", "0.000", " "}) {
        row[kColFrecuencia] = QString::fromLatin1(unknown);
        // With the frequency missing, the end mark follows the comment directly, so the whole FREQ
        // tag has to be gone and not just its value.
        EXPECT_TRUE(AdifContactLine(row, QString()).endsWith(QStringLiteral("<COMMENT:7>Tnx: 73 <EOR>")))
            << unknown;
    }
    row[kColFrecuencia] = QStringLiteral("27.555");
    row[kColBanda] = QStringLiteral("11M");
    EXPECT_TRUE(AdifContactLine(row, QString()).endsWith(QStringLiteral("<FREQ:6>27.555 <EOR>")));
    row[kColModo] = QStringLiteral("FT8");
    // FT8 is a mode in its own right in ADIF, so the tag must be absent altogether, not present
    // with length 0.
    EXPECT_FALSE(AdifContactLine(row, QString()).contains(QStringLiteral("SUBMODE")));
    // Modes as ADIF 3.1 defines them.
    row[kColModo] = QStringLiteral("FT4");
    EXPECT_TRUE(AdifContactLine(row, QString()).contains(QStringLiteral("<MODE:4>MFSK <SUBMODE:3>FT4 ")));
    row[kColModo] = QStringLiteral("PSK31");
    EXPECT_TRUE(AdifContactLine(row, QString()).contains(QStringLiteral("<MODE:3>PSK <SUBMODE:5>PSK31 ")));

    // An address is what its lines hold, never a run of blanks.
    struct Address {
        const char *line1, *line2, *cp, *address;
    } addresses[] = {{"", "", "", ""},
                     {" ", "", "  ", ""},
                     {"Calle Sol 1", "", "28001", "Calle Sol 1 28001"},
                     {"", "Madrid", "", "Madrid"},
                     {"Calle Sol 1 ", "Madrid", "28001", "Calle Sol 1 Madrid 28001"}};
    for (const Address &a : addresses) {
        row[kColDireccion1] = QString::fromUtf8(a.line1);
        row[kColDireccion2] = QString::fromUtf8(a.line2);
        row[kColCp] = QString::fromUtf8(a.cp);
        // Each part is trimmed, empty parts are skipped and the rest are joined by one blank.
        // "Calle Sol 1 " with its trailing blank therefore still gives a single blank before
        // "Madrid", and three blank parts give an empty address.
        EXPECT_EQ(AdifAddress(row), QString::fromUtf8(a.address)) << a.line1 << "|" << a.line2 << "|" << a.cp;
    }

    // The words are matched with their exact case: "Directa" becomes D, but "directa" comes back
    // unchanged, so text without a code is kept and not lost. Two words may share a code, so the
    // code cannot be turned back into the word.
    struct Via {
        const char *word, *code;
    } vias[] = {{"Directa", "D"}, {"En Mano", "D"}, {"Bureau", "B"},        {"Eurao", "U"},
                {"Digital", "E"}, {"Email", "E"},   {"directa", "directa"}, {"", ""}};
    for (const Via &v : vias)
        EXPECT_EQ(AdifViaCode(QString::fromLatin1(v.word)), QString::fromLatin1(v.code)) << v.word;
}

TEST(AdifExport, EmptyLogHasOnlyTheHeader)
{
    const QStringList lines = GenerateAdifLines({}, TExportRange{}, AdifInfo());
    // Fatal, because the indexing below needs four lines to be there.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("ADIF Creado por Orv Desktop 1.4.0.2"));
    EXPECT_EQ(lines[2], QStringLiteral("Log de EA1XYZ exportado 01/06/2024 12:00:00"));
    EXPECT_EQ(lines[3], QStringLiteral("<EOH>"));
}

// A contact line is built from fixed columns. The first callsign starts at 30 and the pieces take
// 14, 11, 14 and 9 characters with their padding, which gives 30 + 14 + 11 + 14 + 9 = 78. The
// positions are also checked one by one, so a failure shows which column moved.
TEST(CabrilloExport, QsoLineColumns)
{
    const TLogRow row = ietest::RowWith({{kColDistintivo, "EA4ABC"},
                                         {kColFecha, "2024/05/01"},
                                         {kColUtc, "12:30"},
                                         {kColBanda, "40M"},
                                         {kColRstE, "59 001"},
                                         {kColRstR, "57 014"}});
    const QString line = CabrilloQsoLine(row, QStringLiteral("EA1XYZ"), QStringLiteral("PH"));
    EXPECT_EQ(line, QStringLiteral(
                        "QSO:  7000 PH 2024-05-01 1230 EA1XYZ        59 001     EA4ABC        57 014   "));
    EXPECT_EQ(line.size(), 78);
    EXPECT_EQ(line.indexOf(QStringLiteral("EA1XYZ")), 30);
    EXPECT_EQ(line.indexOf(QStringLiteral("59 001")), 44);
    EXPECT_EQ(line.indexOf(QStringLiteral("EA4ABC")), 55);
    EXPECT_EQ(line.indexOf(QStringLiteral("57 014")), 69);

    // Codes are right-aligned in five characters: kHz for the shortwave bands, a designator from
    // 6M up. The leading blanks belong to the code, since the line relies on them for its columns.
    // An empty band gives an empty code.
    struct Band {
        const char *band, *code;
    } bands[] = {{"160M", " 1800"}, {"60M", " 5355"}, {"30M", "10100"},  {"17M", "18068"},  {"12M", "24900"},
                 {"11M", "27000"},  {"6M", "   50"},  {"70CM", "  432"}, {"23CM", " 1.2G"}, {"", ""}};
    for (const Band &b : bands)
        EXPECT_EQ(CabrilloBandCode(QString::fromLatin1(b.band)), QString::fromLatin1(b.code)) << b.band;
}

// A piece that fills its width or runs past it (a VHF exchange with its
// locator, a long report) is still followed by a blank, so the program's
// own import reads every field back; values that fit keep their columns.
TEST(CabrilloExport, APieceThatFillsItsWidthNeverRunsIntoTheNext)
{
    // The sent exchange has 11 characters including its blank. The first case has 13 characters,
    // so with a blank behind it the second callsign moves 3 places right; the second has exactly
    // 11 and moves it by 1; the third fits and moves nothing. The last piece gets no blank when it
    // overruns its 9 characters, as nothing follows it.
    const struct {
        const char *enviado, *llamada, *recibido, *linea;
    } casos[] = {
        {"59 001 IN80DK", "EA4XYZ", "59 002 IN70AB",
         "QSO:   144 PH 2024-05-01 1230 EA1XYZ        59 001 IN80DK EA4XYZ        59 002 IN70AB"},
        {"59 001 IN80", "EA4XYZ", "59 002 IN70", // exactly the width
         "QSO:   144 PH 2024-05-01 1230 EA1XYZ        59 001 IN80 EA4XYZ        59 002 IN70"},
        {"59 1", "EA4XYZ/P", "59 2",
         "QSO:   144 PH 2024-05-01 1230 EA1XYZ        59 1       EA4XYZ/P      59 2     "},
    };
    for (const auto &c : casos) {
        // Names the case in each failure of the loop body, since the checks below do not print the
        // input themselves.
        SCOPED_TRACE(c.enviado);
        const TLogRow row = ietest::RowWith({{kColDistintivo, c.llamada},
                                             {kColFecha, "2024/05/01"},
                                             {kColUtc, "12:30"},
                                             {kColBanda, "2M"},
                                             {kColRstE, c.enviado},
                                             {kColRstR, c.recibido}});
        const QString line = CabrilloQsoLine(row, QStringLiteral("EA1XYZ"), QStringLiteral("PH"));
        EXPECT_EQ(line, QString::fromLatin1(c.linea));
        QStringList leida;
        QString fallo;
        // Fatal, as the fields of a line that could not be read mean nothing; the reader's own
        // message is printed with the failure.
        ASSERT_TRUE(CabrilloQsoRow(line, &leida, &fallo)) << fallo.toStdString();
        // value() gives an empty string when the index is past the end, so a row that is too short
        // shows up as a mismatch and not as a crash. Positions 1, 6 and 7 hold the callsign, the
        // sent and the received exchange.
        EXPECT_EQ(leida.value(1), QString::fromLatin1(c.llamada));
        EXPECT_EQ(leida.value(6), QString::fromLatin1(c.enviado));
        EXPECT_EQ(leida.value(7), QString::fromLatin1(c.recibido));
    }
}

TEST(CabrilloExport, ModesFollowTheContacts)
{
    // Many log modes fold into few Cabrillo codes, and case is ignored ("ft4", "qpsk63"). An
    // unknown mode gives an empty code, which the category checks below depend on for their
    // fallback.
    struct Mode {
        const char *log, *code;
    } modes[] = {{"CW", "CW"},
                 {"SSB", "PH"},
                 {"AM", "PH"},
                 {"FM", "FM"},
                 {"RTTY", "RY"},
                 {"PSK", "DG"},
                 {"FT8", "DG"},
                 {"ft4", "DG"},
                 {"FT2", "DG"},
                 {"ROS", "DG"},
                 {"SSTV", "DG"},
                 {"DIGITALVOICE", "PH"},
                 {"OTRO", ""},
                 {"", ""},
                 // Submodes take the code of their ADIF mode.
                 {"PSK31", "DG"},
                 {"qpsk63", "DG"},
                 {"JS8", "DG"},
                 {"Q65", "DG"},
                 {"ASCI", "RY"},
                 {"C4FM", "PH"},
                 {"PCW", "CW"}};
    for (const Mode &m : modes)
        EXPECT_EQ(CabrilloModeCode(QString::fromLatin1(m.log)), QString::fromLatin1(m.code)) << m.log;

    // Exports one contact for each given mode and returns the text of the CATEGORY-MODE line. It
    // starts from the contest header, because without a contest no category lines are written. If
    // the line is missing the result is empty and matches no expected value.
    auto category = [](std::vector<const char *> logModes, int item) {
        std::vector<TLogRow> rows;
        for (const char *m : logModes) {
            TLogRow r = EmptyLogRow();
            r[kColModo] = QString::fromLatin1(m);
            rows.push_back(r);
        }
        TCabrilloExportInfo info = CabrilloInfo();
        info.modeItem = item;
        const QStringList lines = GenerateCabrilloLines(rows, TExportRange{0, int(rows.size())}, info);
        for (const QString &l : lines)
            if (l.startsWith(QStringLiteral("CATEGORY-MODE: ")))
                return l.mid(15);
        return QString();
    };
    EXPECT_EQ(category({"CW", "CW"}, 0), QStringLiteral("CW"));
    EXPECT_EQ(category({"RTTY"}, 0), QStringLiteral("RTTY"));
    EXPECT_EQ(category({"FT8", "PSK"}, 0), QStringLiteral("DIGI"));
    // The modes are compared by their Cabrillo code: SSB and AM are both PH, so they count as one
    // category and not as MIXED. The contacts win over the window's choice, since item 1 alone
    // would give CW.
    EXPECT_EQ(category({"SSB", "AM"}, 1), QStringLiteral("SSB"));
    EXPECT_EQ(category({"FM"}, 0), QStringLiteral("FM"));
    EXPECT_EQ(category({"CW", "SSB"}, 0), QStringLiteral("MIXED"));
    // A mode unknown to Cabrillo takes the window's choice.
    EXPECT_EQ(category({"OTRO"}, 1), QStringLiteral("CW"));
    // Without contacts, the window's choice.
    EXPECT_EQ(category({}, 2), QStringLiteral("RTTY"));
    // An item past the end of the list falls back to MIXED, and -1, which a combo box reports when
    // nothing is selected, to SSB.
    EXPECT_EQ(category({}, 9), QStringLiteral("MIXED"));
    EXPECT_EQ(category({}, -1), QStringLiteral("SSB"));
}

TEST(CabrilloExport, ContactsOwnFrequencyBelow30MHz)
{
    // Below 30 MHz the field is the contact's own frequency in kHz, right-aligned in five
    // characters: 7.042 becomes " 7042". The value must lie in the contact's band, otherwise the
    // band's code is used. Unlike FormatAdifFreq, a bare 14074 on 20M is not taken as kHz here and
    // gives 14000.
    struct Case {
        const char *band, *freq, *field;
    } cases[] = {
        {"40M", "7.042", " 7042"},
        {"20M", "14,074", "14074"},
        {"80M", "3.5", " 3500"},
        {"160M", "1.840", " 1840"},
        {"11M", "27.165", "27165"},
        {"10M", "28.074", "28074"},
        // No frequency, or none that fits the contact's band: the band.
        {"40M", "", " 7000"},
        {"40M", "0", " 7000"},
        {"40M", "x", " 7000"},
        {"40M", "14.074", " 7000"},
        {"20M", "14074", "14000"},
        // From 30 MHz up, the band's designator.
        {"6M", "50.313", "   50"},
        {"2M", "144.300", "  144"},
        {"23CM", "1296.2", " 1.2G"},
        {"1.5CM", "24048.1", "  24G"},
        {"1.5CM", "", "  24G"},
    };
    for (const Case &c : cases) {
        const TLogRow row =
            ietest::RowWith({{kColBanda, c.band}, {kColFrecuencia, c.freq}, {kColFecha, "2024/05/01"}});
        EXPECT_EQ(CabrilloFrequency(row), QString::fromLatin1(c.field)) << c.band << " " << c.freq;
        // Checks that the contact line carries the same field in its place, so the two functions
        // cannot drift apart.
        EXPECT_TRUE(CabrilloQsoLine(row, QStringLiteral("EA1XYZ"), QStringLiteral("CW"))
                        .startsWith(QStringLiteral("QSO: ") + PadRight(QString::fromLatin1(c.field), 5) +
                                    QStringLiteral(" CW 2024-05-01")))
            << c.band << " " << c.freq;
    }
}

// Without a contest the category, club and score data in the info are ignored. The whole list is
// compared, so an extra line fails as surely as a missing one.
TEST(CabrilloExport, HeaderWithoutContest)
{
    TCabrilloExportInfo info = CabrilloInfo();
    info.contest = false;
    info.operators = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    info.soapbox.clear();
    const QStringList lines = GenerateCabrilloLines({}, TExportRange{}, info);
    // Operators come out in reverse order, each followed by a blank, the last one too. An empty
    // soapbox still gets its line. The literals become QString as UTF-8, so the accented letters
    // need this source saved in that encoding.
    const QStringList expected = {"START-OF-LOG: 3.0",
                                  "CALLSIGN: EA1XYZ",
                                  "OPERATORS: C B A ",
                                  "NAME: José Pérez",
                                  "ADDRESS: Calle Sol 1",
                                  "ADDRESS-STATE: Madrid",
                                  "ADDRESS-POSTALCODE: 28001",
                                  "ADDRESS-COUNTRY: España",
                                  "SOAPBOX: ",
                                  "CREATED-BY: OrvDesktop 1.4.0.2",
                                  "END-OF-LOG:"};
    EXPECT_EQ(lines, expected);
}

TEST(CabrilloExport, ContestHeaderLines)
{
    TCabrilloExportInfo info = CabrilloInfo();
    info.multiBand = false;
    info.multiOperator = true;
    info.bandSelector = QStringLiteral("70CM");
    info.station = QStringLiteral("No utilizar");
    info.transmitter = QStringLiteral("ONE");
    const QStringList lines = GenerateCabrilloLines({}, TExportRange{}, info);
    // The band line uses the designator without its padding: "432", where a contact line has "
    // 432".
    EXPECT_TRUE(lines.contains(QStringLiteral("CATEGORY-BAND: 432")));
    EXPECT_TRUE(lines.contains(QStringLiteral("CATEGORY-OPERATOR: MULTI-OP")));
    EXPECT_TRUE(lines.contains(QStringLiteral("CATEGORY-TRANSMITTER: ONE")));
    // Searches the joined text, so the line is caught whatever value it might carry.
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("CATEGORY-STATION")));

    // The score is points times multipliers times a factor, where a factor of 0 means none: 120 x
    // 15 stays 1800. The result is rounded to the nearest whole number, so 1800 x 0.333 = 599.4
    // gives 599 and 0.5 gives 1. Text that is not a number makes the score 0.
    struct Score {
        const char *points, *mults;
        double fc;
        qint64 score;
    } scores[] = {{"120", "15", 0, 1800}, {"120", "15", 1.5, 2700}, {"120", "15", 0.333, 599},
                  {"1", "1", 0.5, 1},     {"x", "15", 0, 0},        {"100000", "1000", 0, 100000000}};
    for (const Score &s : scores)
        EXPECT_EQ(CabrilloClaimedScore(QString::fromLatin1(s.points), QString::fromLatin1(s.mults), s.fc),
                  s.score)
            << s.points << "x" << s.mults << "x" << s.fc;
}

TEST(CsvExport, Columns)
{
    // Without widths no column counts as hidden. Columns 2 and 3 change places so that the date
    // comes before the time, and the Unix column is left out.
    const std::vector<int> all = CsvColumns({}, false);
    ASSERT_EQ(all.size(), 29u);
    EXPECT_EQ((std::vector<int>(all.begin(), all.begin() + 5)), (std::vector<int>{0, 1, 3, 2, 4}));
    EXPECT_EQ(std::count(all.begin(), all.end(), int(kColUnix)), 0);

    std::vector<int> widths(kLogColumns, 10);
    widths[kColNumeral] = -1;
    widths[kColOperador] = -1;
    const std::vector<int> shown = CsvColumns(widths, false);
    // One less than 29: of the two hidden columns only Operador goes. The Unix column has a width
    // of 10 here and still stays out.
    EXPECT_EQ(shown.size(), 28u);
    EXPECT_EQ(shown[0], 0); // the number column is always there
    EXPECT_EQ(std::count(shown.begin(), shown.end(), int(kColOperador)), 0);
    // The flag asks for hidden columns as well, so the widths no longer matter.
    EXPECT_EQ(CsvColumns(widths, true).size(), 29u);
}

// A leading =, +, - or @ gets an apostrophe so that a spreadsheet takes the cell as text, unless
// the value is a plain number: "-12" stays, "+34 600" with its blank does not. Separators, quotes
// and line breaks put the value in quotes, with inner quotes doubled. The apostrophe is added
// first and so ends up inside the quotes, as the HYPERLINK case shows.
TEST(CsvExport, ValuesAreQuotedAndCannotRunAsFormulas)
{
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"EA1AB", "EA1AB"},
        {"Calle; 5", "\"Calle; 5\""},
        {"Hans \"Hansi\"", "\"Hans \"\"Hansi\"\"\""},
        {"a\nb", "\"a\nb\""},
        {"=1+2", "'=1+2"},
        {"+34 600", "'+34 600"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"},
        {"=HYPERLINK(\"x\";1)", "\"'=HYPERLINK(\"\"x\"\";1)\""},
        // Plain numbers, such as FT8 reports, stay as they are.
        {"-12", "-12"},
        {"+05", "+05"},
        {"-0.5", "-0.5"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CsvValue(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(ExportGolden, ThreeFormatsOfTheFixtureLog)
{
    const ietest::FixtureLog log = ietest::LoadFixture();
    // Fatal, since the golden files hold these five contacts and a changed fixture would make each
    // comparison fail for the wrong reason.
    ASSERT_EQ(log.contacts.size(), 5u);
    const TExportRange all{0, int(log.contacts.size())};
    ExpectGolden(ExportFileBytes(GenerateAdifLines(log.contacts, all, AdifInfo())),
                 QStringLiteral("fixture.adi"));
    ExpectGolden(ExportFileBytes(GenerateCabrilloLines(log.contacts, all, CabrilloInfo())),
                 QStringLiteral("fixture.log"));
    // Hidden columns are not asked for, so Operador is absent from this golden file.
    ExpectGolden(
        ExportFileBytes(GenerateCsvLines(log.titles, log.contacts, all, WidthsWithOperadorHidden(), false)),
        QStringLiteral("fixture.csv"));
}

TEST(AdifExport, BannerNamesTheClubAndWhatIsConfigured)
{
    // Must come before the first call, so that the banner is read from an empty home and not from
    // the settings of whoever runs the tests.
    orvtest::TempHome home;
    // With nothing configured the club name stands alone, without a dangling separator.
    EXPECT_EQ(AdifBannerLine(), QStringLiteral("Grupo Radio Mirtel"));
    ASSERT_TRUE(
        orvtest::WriteAll(home.file(QStringLiteral("config.ini")),
                          "[section 1]\r\nClubWeb=https://club.example\r\nClubEmail=club@example.org\r\n"));
    // The settings file was written between the two calls, so the banner has to be read anew each
    // time and not kept from the first.
    EXPECT_EQ(AdifBannerLine(),
              QStringLiteral("Grupo Radio Mirtel - https://club.example - club@example.org"));
}
