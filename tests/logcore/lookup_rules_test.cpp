// Rules of the entity and CB division lookups, on small hand-made tables.
#include "logcore/callsign_lookup.h"
#include "platform/clock.h"
#include "platform/settings_store.h"

#include "lookup_print.h"
#include "orv_test.h"

namespace
{

// Columns are name, CQ zone, ITU zone, continent, latitude, longitude, offset, DXCC number and
// prefix. Longitude is positive to the west and the offset has its sign reversed, which the lookup
// turns round. Row order matters: the duplicate prefixes depend on it, and a test below expects
// the Polar row at index 7, counted from 0.
const char kEntities[] = "Spain:14:37:EU:40.32:3.43:-1.0:281:EA;\r\n"
                         "Galicia Test:14:37:EU:42.80:8.00:-1.0:281:EA1;\r\n"
                         "First Dup:1:2:AF:10:-10:-2:900:DUP;\r\n"
                         "Second Dup:3:4:SA:20:20:4:901:DUP;\r\n"
                         "Fed. Rep. of Germany:14:28:EU:51.00:-10.00:-1.0:230:DL;\r\n"
                         "Flip Test:1:1:EU:-3.43:-3.43:--1:902:FLP;\r\n"
                         "Empty Cells:1:1:EU:::::EMP;\r\n"
                         "Polar:40:75:EU:95:0:0:903:POL;\r\n"
                         "North Pole:40:75:EU:90:0:0:904:NPL;\r\n"
                         "India:22:41:AS:22.00:-77.00:-5.5:324:VU;\r\n";

// Columns are number, name, continent and locator. The repeated 14, the zero in front of 30 and
// the "x" where a locator needs a digit are deliberate, as tests below depend on each.
const char kDivisions[] = "14,France,EU,JN16aa\r\n"
                          "14,FranceLast,EU,JN18aa\r\n"
                          "13,Fed.Rep.ofGermany,EU,JO51aa\r\n"
                          "030,LeadingZero,EU,IN80gh\r\n"
                          "0,ZeroDivision,AF,JJ00aa\r\n"
                          "7,BrokenLocator,EU,JNx1aa\r\n";

// Each test gets freshly parsed tables and an empty home, so error counts start from zero. A
// derived fixture that overrides SetUp must call this one first, or its tables stay empty.
class LookupRules : public ::testing::Test
{
  protected:
    orvtest::TempHome home; // the error log lands here
    TReferenceTables t;
    void SetUp() override
    {
        t.SetEntitiesText(QString::fromLatin1(kEntities));
        t.SetDivisionsText(QString::fromLatin1(kDivisions));
    }
    int ErrorLines() const
    {
        const QByteArray log = orvtest::ReadAll(home.file(QStringLiteral("Orv_error.log")));
        // Counts the coordinate message itself, so other entries in the same log do not disturb
        // the result.
        return int(log.count("Coordenadas no validas"));
    }
};

TEST_F(LookupRules, LongestPrefixWinsThenTopmostRow)
{
    const datosindi ea1 = DatosDeIndicativo(t, QStringLiteral("ea1abc"));
    // The prefix comes from the table row, not from the call, hence upper case for a call typed in
    // lower case.
    EXPECT_EQ(ea1.prefijo, QStringLiteral("EA1"));
    EXPECT_EQ(ea1.nombre, QStringLiteral("Galicia Test"));
    const datosindi ea4 = DatosDeIndicativo(t, QStringLiteral("EA4ABC"));
    EXPECT_EQ(ea4.prefijo, QStringLiteral("EA"));
    EXPECT_EQ(ea4.nombre, QStringLiteral("Spain"));

    TReferenceTables onlyEa;
    onlyEa.SetEntitiesText(QStringLiteral("Spain:14:37:EU:40.32:3.43:-1.0:281:EA;"));
    // The same call as above falls back to the shorter prefix once no EA1 row exists.
    EXPECT_EQ(DatosDeIndicativo(onlyEa, QStringLiteral("EA1ABC")).prefijo, QStringLiteral("EA"));

    // Two rows with the same prefix: the upper one.
    EXPECT_EQ(DatosDeIndicativo(t, QStringLiteral("DUP1X")).nombre, QStringLiteral("First Dup"));
    // Only the first five characters are looked at: a portable suffix is
    // never seen, a leading designator is part of the prefix.
    EXPECT_EQ(DatosDeIndicativo(t, QStringLiteral("DL1ABC/EA8")).nombre,
              QStringLiteral("Fed. Rep. of Germany"));
    // The first five characters are "EA1/D"; the keys "EA1/D" and "EA1/" find nothing, then "EA1"
    // matches.
    EXPECT_EQ(DatosDeIndicativo(t, QStringLiteral("EA1/DL1ABC")).nombre, QStringLiteral("Galicia Test"));
}

TEST_F(LookupRules, FoundRowGivesEveryField)
{
    const datosindi d = DatosDeIndicativo(t, QStringLiteral("EA4ABC"));
    // Comparing whole records also covers the field order: prefix, name, ITU, CQ, continent,
    // locator, latitude, longitude, offset, DXCC. From the row, 3.43 becomes "-3.43" and -1.0
    // becomes "1.0".
    EXPECT_EQ(d, (datosindi{QStringLiteral("EA"), QStringLiteral("Spain"), QStringLiteral("37"),
                            QStringLiteral("14"), QStringLiteral("EU"), QStringLiteral("IN80gh"),
                            QStringLiteral("40.32"), QStringLiteral("-3.43"), QStringLiteral("1.0"),
                            QStringLiteral("281")}));
}

TEST_F(LookupRules, UnknownAndEmptyCalls)
{
    // An unknown entity leaves each field empty, unlike an unknown CB division, which is filled
    // with "N/A".
    EXPECT_EQ(DatosDeIndicativo(t, QStringLiteral("ZZ9ZZ")), datosindi{});
    EXPECT_EQ(DatosDeIndicativo(t, QString()), datosindi{});

    // An empty line in the file is a row with an empty prefix, which the
    // empty call finds; its unreadable coordinates are reported.
    TReferenceTables withEmpty;
    withEmpty.SetEntitiesText(
        QStringLiteral("Spain:14:37:EU:40.32:3.43:-1.0:281:EA;\n\nX:1:1:EU:0:0:0:1:X;"));
    ASSERT_EQ(withEmpty.Entidades().size(), 3u);
    const datosindi empty = DatosDeIndicativo(withEmpty, QString());
    EXPECT_EQ(empty.prefijo, QString());
    // An empty longitude cell still passes through the sign flip, which turns empty text into a
    // lone minus.
    EXPECT_EQ(empty.longi, QStringLiteral("-"));
    EXPECT_EQ(empty.locator, QString());
    EXPECT_EQ(ErrorLines(), 1);
}

TEST_F(LookupRules, SignsAreFlippedAsText)
{
    // The flip works on characters, not on a value: text without a minus gets one in front, and
    // otherwise every minus is removed, even one in the middle. That is why "--1" gives "1" and
    // "1-2" gives "12".
    const std::pair<const char *, const char *> flips[] = {
        {"3.43", "-3.43"}, {"-3.43", "3.43"}, {"--1", "1"}, {"", "-"}, {"1-2", "12"}};
    for (const auto &[in, out] : flips)
        EXPECT_EQ(FlipSignText(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;

    const datosindi f = DatosDeIndicativo(t, QStringLiteral("FLP1"));
    // Latitude keeps its sign; only longitude and offset are flipped.
    EXPECT_EQ(f.lati, QStringLiteral("-3.43"));
    EXPECT_EQ(f.longi, QStringLiteral("3.43"));
    EXPECT_EQ(f.huso, QStringLiteral("1"));
    const datosindi e = DatosDeIndicativo(t, QStringLiteral("EMP1"));
    EXPECT_EQ(e.longi, QStringLiteral("-"));
    EXPECT_EQ(e.huso, QStringLiteral("-"));
}

TEST_F(LookupRules, CoordinatesOutOfRangeGiveNoLocatorAndOneLinePerLookup)
{
    EXPECT_EQ(DatosDeIndicativo(t, QStringLiteral("POL1")).locator, QString());
    EXPECT_EQ(ErrorLines(), 1);
    // A second call on the same row writes a second line, so the message is neither held back nor
    // remembered per row.
    EXPECT_EQ(DatosDeIndicativo(t, QStringLiteral("POL2")).locator, QString());
    EXPECT_EQ(ErrorLines(), 2);
    const QByteArray log = orvtest::ReadAll(home.file(QStringLiteral("Orv_error.log")));
    // The message shows the texts after the flip, so the table's longitude 0 appears as '-0', and
    // the row is counted from 0.
    EXPECT_TRUE(log.contains("Coordenadas no validas en Form2.StringGrid1 fila 7: lat='95' lon='-0'"))
        << log.data();

    // Latitude 90 is valid.
    EXPECT_EQ(DatosDeIndicativo(t, QStringLiteral("NPL1")).locator, QStringLiteral("JR09ax"));
    EXPECT_EQ(ErrorLines(), 2);
}

TEST_F(LookupRules, CbDivisionMissing)
{
    const datosindi d = DatosCBDeIndicativo(t, QStringLiteral("30AT001"));
    // The number fills both the first and the last field, coordinates are the text "0", and
    // locator and offset stay empty, which keeps the panel from showing a position.
    EXPECT_EQ(d, (datosindi{QStringLiteral("30"), QStringLiteral("N/A"), QStringLiteral("N/A"),
                            QStringLiteral("N/A"), QStringLiteral("N/A"), QString(), QStringLiteral("0"),
                            QStringLiteral("0"), QString(), QStringLiteral("30")}));
}

TEST_F(LookupRules, CbLastRowWinsAndEntityDataByName)
{
    const datosindi fr = DatosCBDeIndicativo(t, QStringLiteral("14AT106"));
    EXPECT_EQ(fr.nombre, QStringLiteral("FranceLast"));
    EXPECT_EQ(fr.locator, QStringLiteral("JN18aa"));
    // The table has no entity called FranceLast, so the position can only come from the division's
    // locator. The centre of JN18aa is 48 + 1/48 and 2 + 1/24 degrees. The check is on text, so a
    // change in rounding or in the number of digits fails it too.
    EXPECT_EQ(fr.lati, QStringLiteral("48.0208333333333"));
    EXPECT_EQ(fr.longi, QStringLiteral("2.04166666666666"));

    // The division's name has no blanks; the entity's has. They still meet.
    const datosindi de = DatosCBDeIndicativo(t, QStringLiteral("13SD55"));
    EXPECT_EQ(de.nombre, QStringLiteral("Fed.Rep.ofGermany"));
    // Zones and offset are not in the division file; they come from the entity row of the same
    // name.
    EXPECT_EQ(de.itu, QStringLiteral("28"));
    EXPECT_EQ(de.cq, QStringLiteral("14"));
    EXPECT_EQ(de.huso, QStringLiteral("1.0"));
}

TEST_F(LookupRules, CbDivisionNumbers)
{
    // The number is made of the leading digits, three at most: "1234" gives 123, "030X" gives 30,
    // and a call that starts with no digit gives 0.
    const std::pair<const char *, int> cases[] = {{"14ABC", 14}, {"1A", 1},    {"AB1", 0}, {"123ABC", 123},
                                                  {"1234", 123}, {"030X", 30}, {"", 0},    {"9", 9}};
    for (const auto &[call, n] : cases)
        EXPECT_EQ(NumeroDivisionDeIndicativo(QString::fromLatin1(call)), n) << call;

    // A call beginning with a letter is division 0; "030" in the file never
    // matches because the number is written without leading zeros.
    EXPECT_EQ(DatosCBDeIndicativo(t, QStringLiteral("AT001")).nombre, QStringLiteral("ZeroDivision"));
    // The call gives 30, which is looked up as "30", while the file's row says "030".
    EXPECT_EQ(DatosCBDeIndicativo(t, QStringLiteral("030AT1")).nombre, QStringLiteral("N/A"));
}

TEST_F(LookupRules, CbDivisionWithBrokenLocator)
{
    // Starts as true so that the false checked below must have been written by the lookup.
    bool ok = true;
    const datosindi d = DatosCBDeIndicativo(t, QStringLiteral("7XX"), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(d.nombre, QStringLiteral("BrokenLocator"));
    // Empty, not the "0" of a missing division: the row was found but its locator could not be
    // converted.
    EXPECT_EQ(d.lati, QString());
}

// Adds what the panel needs besides the tables: a clock standing at noon UTC and the station's own
// position, from which distances and bearings are worked out.
class PanelTexts : public LookupRules
{
  protected:
    orv::ManualClock clock;
    void SetUp() override
    {
        // Overriding SetUp hides the base version, so the tables are filled only through this
        // call.
        LookupRules::SetUp();
        clock.utc = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);
        orv::SetClockForTests(&clock);
        grabakey(QString(), QStringLiteral("Latitud"), QStringLiteral("40.3125"));
        grabakey(QString(), QStringLiteral("Longitud"), QStringLiteral("-3.458333333333343"));
    }
    // The installed pointer refers to a member of this fixture and must be cleared before the
    // fixture is destroyed.
    void TearDown() override { orv::SetClockForTests(nullptr); }
};

TEST_F(PanelTexts, LocalTimeFollowsTheOffset)
{
    struct Case {
        int h, m;
        const char *huso;
        const char *expected;
    };
    // The result wraps at midnight both ways: 20:10 plus 12.75 hours is 32:55, shown as 08:55, and
    // 00:15 minus one hour is 23:15. A decimal comma is accepted, and text that is no number
    // counts as an offset of zero.
    const Case cases[] = {
        {12, 0, "5.5", "17:30"}, // half-hour zones show their real time
        {12, 0, "4.5", "16:30"}, {12, 0, "-3.5", "08:30"}, {12, 0, "9.5", "21:30"},
        {23, 30, "2", "01:30"},  {0, 15, "-1", "23:15"},   {12, 0, "-", "12:00"},
        {12, 0, "abc", "12:00"}, {12, 0, "5,75", "17:45"}, {20, 10, "12.75", "08:55"},
    };
    for (const Case &c : cases) {
        // The installed clock is this same object, so setting its time is enough for each case.
        clock.utc = QDateTime(QDate(2024, 3, 1), QTime(c.h, c.m), Qt::UTC);
        EXPECT_EQ(HoraLocalDeHuso(QString::fromLatin1(c.huso)), QString::fromLatin1(c.expected)) << c.huso;
    }
}

TEST_F(PanelTexts, EntityPanel)
{
    const TContactoActual p = damedatos(t, QStringLiteral("EA4ABC"), QStringLiteral("20M"));
    EXPECT_EQ(p.Label1, QStringLiteral("EA"));
    EXPECT_EQ(p.Label2, QStringLiteral("Spain"));
    EXPECT_EQ(p.Label3, QStringLiteral("37"));
    EXPECT_EQ(p.Label4, QStringLiteral("14"));
    EXPECT_EQ(p.Label5, QStringLiteral("EU"));
    EXPECT_EQ(p.Label22, QStringLiteral("281"));
    // Noon UTC plus the entity's offset of 1.0 hour.
    EXPECT_EQ(p.Label28, QStringLiteral("13:00"));
    EXPECT_EQ(p.Label6, QStringLiteral("IN80GH"));
    EXPECT_EQ(p.Label7, QStringLiteral("0 km")); // the station stands at IN80gh's centre
    // With no distance there is no real direction; the expected text pins down what the panel
    // shows then.
    EXPECT_EQ(p.Label8, QStringLiteral("180\u00B0"));
}

TEST_F(PanelTexts, RowLocatorWinsOverTheEntity)
{
    const TContactoActual p =
        damedatos(t, QStringLiteral("EA4ABC"), QStringLiteral("20M"), QStringLiteral(" fn31pr "));
    // The cell was given in lower case with blanks round it: it is trimmed and shown in upper
    // case.
    EXPECT_EQ(p.Label6, QStringLiteral("FN31PR"));
    EXPECT_EQ(p.Label7, QStringLiteral("5661 km"));
    EXPECT_EQ(p.Label8, QStringLiteral("296\u00B0"));
    EXPECT_EQ(p.Label24, QStringLiteral("247\u00B0"));
    // Halfway between the two bearings above: (296 + 247) / 2.
    EXPECT_EQ(p.Label26, QStringLiteral("271.5\u00B0"));
    // A cell that is no locator leaves the entity's.
    EXPECT_EQ(damedatos(t, QStringLiteral("EA4ABC"), QStringLiteral("20M"), QStringLiteral("FN31p")).Label6,
              QStringLiteral("IN80GH"));
}

TEST_F(PanelTexts, UnknownCallShowsDashesEverywhere)
{
    const TContactoActual p = damedatos(t, QStringLiteral("ZZ9ZZ"), QStringLiteral("20M"));
    // The panel turns the empty fields of an unknown call into "--", and shows the same for time,
    // distance and bearings, since there is no offset or position to work from.
    for (const QString *s : {&p.Label1, &p.Label2, &p.Label3, &p.Label4, &p.Label5, &p.Label22, &p.Label28,
                             &p.Label6, &p.Label7, &p.Label8, &p.Label24, &p.Label26})
        EXPECT_EQ(*s, QStringLiteral("--"));
}

TEST_F(PanelTexts, CbPanelOnlyForUpperCase11M)
{
    const TContactoActual missing = damedatos(t, QStringLiteral("30AT001"), QStringLiteral("11M"));
    EXPECT_EQ(missing.Label1, QStringLiteral("30"));
    EXPECT_EQ(missing.Label22, QStringLiteral("30"));
    EXPECT_EQ(missing.Label2, QStringLiteral("N/A"));
    EXPECT_EQ(missing.Label3, QStringLiteral("N/A"));
    EXPECT_EQ(missing.Label4, QStringLiteral("N/A"));
    EXPECT_EQ(missing.Label5, QStringLiteral("N/A"));
    // The empty offset of a missing division gives dashes, whereas the text "-" would count as
    // zero and show UTC.
    EXPECT_EQ(missing.Label28, QStringLiteral("--"));
    // The "0" coordinates of a missing division must not be taken for a real place.
    EXPECT_EQ(missing.Label6, QStringLiteral("--"));

    const TContactoActual fr = damedatos(t, QStringLiteral("14AT106"), QStringLiteral("11M"));
    EXPECT_EQ(fr.Label2, QStringLiteral("FranceLast"));
    EXPECT_EQ(fr.Label6, QStringLiteral("JN18AA"));

    // "11m" is not "11M": the entity lookup runs.
    const TContactoActual lower = damedatos(t, QStringLiteral("14AT106"), QStringLiteral("11m"));
    // No entity prefix in the table begins with a digit, so the same call that found a division
    // above now finds nothing.
    EXPECT_EQ(lower.Label2, QStringLiteral("--"));
    EXPECT_EQ(lower.Label1, QStringLiteral("--"));

    // A division whose locator does not convert still shows its name.
    const TContactoActual broken = damedatos(t, QStringLiteral("7XX"), QStringLiteral("11M"));
    EXPECT_EQ(broken.Label2, QStringLiteral("BrokenLocator"));
    EXPECT_EQ(broken.Label6, QStringLiteral("--"));
    EXPECT_EQ(broken.Label7, QStringLiteral("--"));
}

// The lookups handed to the FT8/FT4 window read the installed tables.
class PaisFuncs : public LookupRules
{
  protected:
    void SetUp() override
    {
        LookupRules::SetUp();
        // Installs a copy made after the base SetUp has filled t; changing t later would not reach
        // the installed tables. TearDown removes them so that they do not outlast the test.
        InstalarTablasReferencia(std::make_shared<TReferenceTables>(t));
    }
    void TearDown() override { InstalarTablasReferencia(nullptr); }
};

TEST_F(PaisFuncs, FourLookups)
{
    // Holding all four as TPaisFunc also checks, at compile time, that each can be handed over as
    // that type.
    const TPaisFunc pais = PaisDeIndicativo, dxcc = DxccDeIndicativo, cb = PaisCBDeIndicativo,
                    conti = ContinenteDeIndicativo;
    EXPECT_EQ(pais(QStringLiteral("EA4ABC")), QStringLiteral("Spain"));
    EXPECT_EQ(dxcc(QStringLiteral("EA4ABC")), QStringLiteral("281"));
    EXPECT_EQ(conti(QStringLiteral("VU2ABC")), QStringLiteral("AS"));
    EXPECT_EQ(cb(QStringLiteral("14AT106")), QStringLiteral("FranceLast"));

    for (const TPaisFunc &f : {pais, dxcc, cb, conti}) {
        // Blank input has to be stopped before the lookup: an empty call counts as division 0, and
        // this table has a row for it, so the CB function would otherwise answer "ZeroDivision".
        EXPECT_EQ(f(QString()), QString());
        EXPECT_EQ(f(QStringLiteral("   ")), QString());
    }
    // Unknown: the empty text, never "N/A".
    EXPECT_EQ(pais(QStringLiteral("ZZ9ZZ")), QString());
    EXPECT_EQ(dxcc(QStringLiteral("ZZ9ZZ")), QString());
    EXPECT_EQ(cb(QStringLiteral("30AT001")), QString());
    // The row does have a name, and the panel shows it, but here a locator that fails to convert
    // makes the whole division count as unknown.
    EXPECT_EQ(cb(QStringLiteral("7XX")), QString()); // broken division locator
    // No entity continent: the CB division's, when it has one.
    EXPECT_EQ(conti(QStringLiteral("14AT106")), QStringLiteral("EU"));
    // The missing division's "N/A" is turned into empty text for the continent as well.
    EXPECT_EQ(conti(QStringLiteral("30AT001")), QString());
    // The row says EU, yet the broken locator rules out the fallback too.
    EXPECT_EQ(conti(QStringLiteral("7XX")), QString());
}

} // namespace
