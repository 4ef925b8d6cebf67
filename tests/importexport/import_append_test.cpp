/*
 * Checks how rows that were read become log contacts: their number, the duplicate rule, the entity
 * columns, the Unix time, the mapping from review columns to log columns, and the summary text.
 * Most tests run a table of cases, and those about appending call AppendImported on a
 * TMemoryImportLog and look at the contacts left in it. The clock and the reference tables are
 * global, so a test that installs its own puts the default back at the end.
 */
#include "importexport/import_append.h"

#include "platform/clock.h"

#include "orv_test.h"

#include "ie_test_util.h"

#include <gtest/gtest.h>

using namespace orv::ie;

namespace
{

// The defaults make two contacts with the same callsign duplicates of each other, so a test passes
// only the field it wants to differ. A {} as the number stands for a row that has not been
// numbered yet.
TLogRow Contact(const QString &num, const QString &call, const QString &fecha = QStringLiteral("2024/05/01"),
                const QString &banda = QStringLiteral("40M"), const QString &modo = QStringLiteral("SSB"),
                const QString &utc = QStringLiteral("10:00"))
{
    TLogRow r = EmptyLogRow();
    r[kColNumeral] = num;
    r[kColDistintivo] = call;
    r[kColFecha] = fecha;
    r[kColBanda] = banda;
    r[kColModo] = modo;
    r[kColUtc] = utc;
    return r;
}

// Fixes the program's clock at 2025-03-04 05:06:07 UTC for one scope. The global keeps a pointer
// to the member, so the destructor takes it back before the member is gone.
struct ManualClockScope {
    orv::ManualClock clock;
    ManualClockScope()
    {
        clock.utc = QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::UTC);
        orv::SetClockForTests(&clock);
    }
    ~ManualClockScope() { orv::SetClockForTests(nullptr); }
};

} // namespace

TEST(ImportAppend, NumbersNeverRepeatExistingOnesAndProgresivoFollows)
{
    // The first number is the larger of progresivo and one above the highest number in the log.
    // With 1 to 5, 7 and 8 in the log and progresivo at 8, the highest is 8, so 9 is next. The
    // order of the contacts does not matter, spaces around a number are ignored, and text that is
    // no number counts for nothing.
    struct Case {
        std::vector<const char *> existing;
        int progresivo;
        int first;
    } cases[] = {
        {{}, 1, 1},
        {{}, 0, 1},
        {{"1", "2", "3", "4", "5", "6", "7"}, 8, 8},
        {{"7", "3", "1", "2", "6", "5", "4"}, 8, 8},
        {{"1", "2", "3", "4", "5", "8", "7"}, 8, 9},
        {{"1", "2", "3", "4", "5", "7", "8"}, 8, 9},
        {{"00001", " 00002 ", "abc", ""}, 1, 3},
        // A higher `progresivo` (contacts deleted from the end) is kept.
        {{"1", "2"}, 20, 20},
        {{"123456"}, 1, 123457},
    };
    for (const Case &c : cases) {
        TMemoryImportLog log;
        log.progresivo = c.progresivo;
        int k = 0;
        // Each old contact gets a callsign of its own, OLD0, OLD1 and so on, so that none can
        // match the two imported ones and be skipped.
        for (const char *n : c.existing)
            log.contacts.push_back(Contact(QString::fromLatin1(n), QStringLiteral("OLD%1").arg(k++)));
        const TAppendResult r = AppendImported(
            log, {Contact({}, QStringLiteral("EA1AB")), Contact({}, QStringLiteral("EA2AB"))}, true, {});
        ASSERT_EQ(r.appended, 2);
        EXPECT_EQ(r.firstNumber, c.first);
        // The old contacts keep their places, so their count is also the index of the first new
        // one.
        EXPECT_EQ(log.contacts[c.existing.size()][kColNumeral], NumeralText(c.first));
        EXPECT_EQ(log.contacts[c.existing.size() + 1][kColNumeral], NumeralText(c.first + 1));
        // Two numbers were used: with first = 9 the contacts are 9 and 10, and the next is 11.
        EXPECT_EQ(log.progresivo, c.first + 2);
    }
    // Numbers are padded to five digits, and longer ones are not cut.
    EXPECT_EQ(NumeralText(1), QStringLiteral("00001"));
    EXPECT_EQ(NumeralText(123456), QStringLiteral("123456"));
}

TEST(ImportAppend, DuplicatesCompareCallDateBandAndModeNotTime)
{
    TMemoryImportLog log;
    // This contact has the default values: 2024/05/01, 40M, SSB at 10:00.
    log.contacts.push_back(Contact(QStringLiteral("00001"), QStringLiteral("EA1AB")));
    const std::vector<TLogRow> rows = {
        Contact({}, QStringLiteral("EA1AB"), QStringLiteral("2024/05/01"), QStringLiteral("40M"),
                QStringLiteral("SSB"), QStringLiteral("23:59")), // in the log (time differs)
        Contact({}, QStringLiteral("EA1AB"), QStringLiteral("2024/05/01"),
                QStringLiteral("20M")), // other band
        Contact({}, QStringLiteral("EA1AB"), QStringLiteral("2024/05/01"), QStringLiteral("40M"),
                QStringLiteral("CW")),        // other mode
        Contact({}, QStringLiteral("ea1ab")), // exact text only
        Contact({}, QStringLiteral("EA1AB"), QStringLiteral("2024/05/01"),
                QStringLiteral("20M")), // earlier in run
    };
    // A copy, so that this pass and the one below start from the same log of one contact.
    TMemoryImportLog skipping = log;
    const TAppendResult r = AppendImported(skipping, rows, true, {});
    // The second, third and fourth rows come in. The first matches the contact in the log, and the
    // fifth matches the second row, which this same run has just added.
    EXPECT_EQ(r.appended, 3);
    EXPECT_EQ(r.duplicates, 2);
    ASSERT_EQ(skipping.contacts.size(), 4u);
    EXPECT_EQ(skipping.contacts[1][kColBanda], QStringLiteral("20M"));
    EXPECT_EQ(skipping.contacts[2][kColModo], QStringLiteral("CW"));
    EXPECT_EQ(skipping.contacts[3][kColDistintivo], QStringLiteral("ea1ab"));

    TMemoryImportLog keeping = log;
    // With skipping off, the same five rows all come in.
    EXPECT_EQ(AppendImported(keeping, rows, false, {}).appended, 5);
}

TEST(ImportAppend, EntityColumnsAndUnixTime)
{
    ManualClockScope clock;
    TMemoryImportLog log;
    TLogRow row = Contact({}, QStringLiteral("EA4ABC"), QStringLiteral("2024/05/01"), QStringLiteral("40M"),
                          QStringLiteral("SSB"), QStringLiteral("10:15"));
    row[kColNombre] = QStringLiteral("ANA");
    QStringList looked;
    // Notes the callsigns it is asked for and returns fixed cells, so the test needs no reference
    // tables. AppendImported also hands it the band, which is not used here.
    AppendImported(log, {row}, true, [&](const QString &call, const QString &) {
        looked << call;
        return TEntityCells{QStringLiteral("281"), QStringLiteral("EU"), QStringLiteral("14"),
                            QStringLiteral("37")};
    });
    ASSERT_EQ(log.contacts.size(), 1u);
    const TLogRow &c = log.contacts[0];
    // One entry means one lookup for the one contact.
    EXPECT_EQ(looked, QStringList{QStringLiteral("EA4ABC")});
    EXPECT_EQ(c[kColDxcc], QStringLiteral("281"));
    EXPECT_EQ(c[kColCont], QStringLiteral("EU"));
    EXPECT_EQ(c[kColCq], QStringLiteral("14"));
    EXPECT_EQ(c[kColItu], QStringLiteral("37"));
    // 2024-05-01 10:15 read as UTC: 1714521600 for midnight plus 36900 seconds.
    EXPECT_EQ(c[kColUnix], QStringLiteral("1714558500"));
    // The lookup fills its four columns and leaves the name that came with the record.
    EXPECT_EQ(c[kColNombre], QStringLiteral("ANA"));
    EXPECT_EQ(c.size(), kLogColumns);
}

TEST(ImportAppend, UnixTimeLimitsAndFallback)
{
    const QDateTime now(QDate(2025, 3, 4), QTime(5, 6, 7), Qt::LocalTime);
    // The fallback takes the date and time shown by `now` and reads them as UTC without converting
    // the zone. The expected value is built the same way, so it does not depend on the time zone
    // of the machine.
    const qint64 nowSecs = QDateTime(now.date(), now.time(), Qt::UTC).toSecsSinceEpoch();
    auto utc = [](int y, int mo, int d, int h, int mi) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toSecsSinceEpoch();
    };
    // Limits apply to values that are too large: month 14 becomes 12 and minute 75 becomes 59. A
    // zero is not raised to 1, so month 00 makes no date and falls back to `now`. Day 30 is within
    // the limit of 31 but does not exist in February, so that falls back as well.
    struct Case {
        const char *fecha, *hora;
        qint64 expected;
    } cases[] = {
        {"2024/05/01", "10:15", utc(2024, 5, 1, 10, 15)},
        {"2024/14/01", "10:15", utc(2024, 12, 1, 10, 15)}, // month limited to 12
        {"2024/01/45", "25:75", utc(2024, 1, 31, 23, 59)}, // day, hour, minute limited
        {"2300/05/01", "10:15", utc(2025, 5, 1, 10, 15)},  // year: the current one
        {"2024/-1/01", "10:15", utc(2024, 12, 1, 10, 15)}, // negative reads as very large
        {"2023/02/30", "10:15", nowSecs},                  // no such day
        {"0000/05/01", "10:15", nowSecs},
        {"2024/00/01", "10:15", nowSecs},
        {"2024/AB/01", "10:15", nowSecs}, // not a number
        {"//", ":", nowSecs},             // empty date and time
        {"2024/05/01", "", nowSecs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImportUnixTime(QString::fromLatin1(c.fecha), QString::fromLatin1(c.hora), now), c.expected)
            << c.fecha << " " << c.hora;
}

TEST(ImportAppend, ReviewRowsToLogRows)
{
    QStringList adif;
    // Every review cell gets a text of its own, a1 to a21, so a value in the wrong log column can
    // be recognised. Cell 0 holds the SI or NO mark.
    for (int i = 0; i < 22; ++i)
        adif << QStringLiteral("a%1").arg(i);
    adif[0] = QStringLiteral("SI");
    const TLogRow a = LogRowFromAdifReview(adif);
    // Pairs of review column and log column. They are not in step: the review shows the date
    // before the time and the log stores the time first, so 2 goes to 3 and 3 to 2; 12 and 13
    // cross in the same way.
    const int adifMap[][2] = {{1, 1},   {3, 2},   {2, 3},   {4, 4},   {5, 5},   {6, 6},   {7, 7},
                              {8, 12},  {9, 14},  {10, 15}, {11, 16}, {13, 17}, {12, 18}, {14, 19},
                              {15, 20}, {16, 23}, {17, 24}, {18, 25}, {19, 26}, {20, 27}, {21, 29}};
    for (const auto &m : adifMap)
        EXPECT_EQ(a[m[1]], adif[m[0]]) << m[1];
    // Together with the targets above, these make up log columns 0 to 29, so a cell written by
    // mistake is noticed.
    for (const int unwritten : {0, 8, 9, 10, 11, 13, 21, 22, 28})
        EXPECT_TRUE(a[unwritten].isEmpty()) << unwritten;

    // The Cabrillo review is shorter and has an order of its own: cell 8 goes to log column 12 and
    // cell 9 to column 29.
    const QStringList cab = {"SI",  "CALL", "2024/05/01", "10:15", "40M",
                             "SSB", "59 1", "57 2",       "OWN",   "7.042"};
    const TLogRow c = LogRowFromCabrilloReview(cab);
    EXPECT_EQ(c[1], QStringLiteral("CALL"));
    EXPECT_EQ(c[2], QStringLiteral("10:15"));
    EXPECT_EQ(c[3], QStringLiteral("2024/05/01"));
    EXPECT_EQ(c[12], QStringLiteral("OWN"));
    EXPECT_EQ(c[29], QStringLiteral("7.042"));

    QStringList no = cab;
    no[0] = QStringLiteral("NO");
    // The row marked NO is dropped, and the two equal rows both stay: selection does not look for
    // duplicates.
    EXPECT_EQ(SelectedCabrilloRows({cab, no, cab}).size(), 2u);
}

TEST(ImportAppend, LookupPrefixDataTakesTheLongestPrefix)
{
    TReferenceTables t;
    // Each line gives the name, CQ zone, ITU zone, continent, latitude, longitude, time offset,
    // DXCC number and prefix. EA8 begins with EA, so a callsign such as EA8XYZ matches two lines
    // and the longer prefix must win.
    t.SetEntitiesText(QStringLiteral("Spain:14:37:EU:40.37:3.70:-1.0:281:EA;\n"
                                     "Canary Islands:33:36:AF:28.32:15.85:0.0:29:EA8;\n"
                                     "Fed. Rep. of Germany:14:28:EU:51.0:-10.0:-1.0:230:DL;\n"));
    struct Case {
        const char *call, *nombre, *dxcc;
    } cases[] = {{"EA4ABC", "Spain", "281"},
                 {"ea8xyz", "Canary Islands", "29"},
                 {"EA8/DL1ABC", "Canary Islands", "29"}, // no handling of "/"
                 {"DL1ABC", "Fed. Rep. of Germany", "230"},
                 {"QQ1ABC", "", ""},
                 {"", "", ""}};
    for (const Case &c : cases) {
        const datosindi d = LookupPrefixData(t, QString::fromLatin1(c.call));
        EXPECT_EQ(d.nombre, QString::fromLatin1(c.nombre)) << c.call;
        EXPECT_EQ(d.dxcc, QString::fromLatin1(c.dxcc)) << c.call;
    }
    const datosindi ea = LookupPrefixData(t, QStringLiteral("EA1AB"));
    EXPECT_EQ(ea.prefijo, QStringLiteral("EA"));
    EXPECT_EQ(ea.cq, QStringLiteral("14"));
    EXPECT_EQ(ea.itu, QStringLiteral("37"));
    EXPECT_EQ(ea.conti, QStringLiteral("EU"));
    // Longitudes in this table are positive to the west: Spain has 3.70 and Germany -10.0. The
    // lookup passes the text on with its sign unchanged.
    EXPECT_EQ(ea.longi, QStringLiteral("3.70")); // as stored
    EXPECT_TRUE(ea.locator.isEmpty());
}

// The entity columns come from the program's tables as the entry panel
// writes them: on 11M the CB division of the callsign, so an export and
// re-import of a CB contact keeps its division.
TEST(ImportAppend, CbContactTakesItsDivision)
{
    // ImportEntityCells reads the tables installed for the whole program, so they have to be in
    // place before the first call.
    InstalarTablasReferencia(TReferenceTables::LoadFromFolder(orvtest::BinDir()));
    struct Case {
        const char *call, *band, *dxcc, *conti, *cq, *itu;
    } cases[] = {
        {"14AT001", "11M", "14", "EU", "14", "27"},
        {"14at001", "11M", "14", "EU", "14", "27"},
    };
    for (const Case &c : cases) {
        const TEntityCells e = ImportEntityCells(QString::fromLatin1(c.call), QString::fromLatin1(c.band));
        EXPECT_EQ(e.dxcc, QString::fromLatin1(c.dxcc)) << c.call;
        EXPECT_EQ(e.conti, QString::fromLatin1(c.conti)) << c.call;
        EXPECT_EQ(e.cq, QString::fromLatin1(c.cq)) << c.call;
        EXPECT_EQ(e.itu, QString::fromLatin1(c.itu)) << c.call;
    }
    // Off 11M the same callsign is looked up in the entity table.
    const datosindi entity = LookupPrefixData(QStringLiteral("14AT001"));
    // Compared with the lookup itself and not with a fixed number, so that a change in the shipped
    // table does not break the test.
    EXPECT_EQ(ImportEntityCells(QStringLiteral("14AT001"), QStringLiteral("40M")).dxcc, entity.dxcc);

    TMemoryImportLog log;
    // The same function now serves as the lookup inside AppendImported, which shows that the
    // contact's band reaches it. Without the 11M the division would not be used.
    AppendImported(
        log, {Contact({}, QStringLiteral("14AT001"), QStringLiteral("2024/05/01"), QStringLiteral("11M"))},
        true, ImportEntityCells);
    ASSERT_EQ(log.contacts.size(), 1u);
    EXPECT_EQ(log.contacts[0][kColDxcc], QStringLiteral("14"));
    EXPECT_EQ(log.contacts[0][kColCont], QStringLiteral("EU"));
    // Takes the tables out again so that later tests do not find them installed.
    InstalarTablasReferencia(nullptr);
}

// One of a kind is said in the singular ("1 duplicado omitido").
TEST(ImportSummary, SingularForOne)
{
    // The refused records are passed to ImportSummary on their own, since they never reach
    // AppendImported and TAppendResult does not hold them. Zero takes the plural.
    const struct {
        int appended, duplicates, refused;
        const char *text;
    } cases[] = {
        {1, 1, 1, "1 contacto importado, 1 duplicado omitido, 1 con error"},
        {0, 0, 0, "0 contactos importados, 0 duplicados omitidos, 0 con errores"},
        {2, 3, 4, "2 contactos importados, 3 duplicados omitidos, 4 con errores"},
    };
    for (const auto &c : cases) {
        TAppendResult r;
        r.appended = c.appended;
        r.duplicates = c.duplicates;
        EXPECT_EQ(ImportSummary(r, c.refused), QString::fromUtf8(c.text));
    }
}
