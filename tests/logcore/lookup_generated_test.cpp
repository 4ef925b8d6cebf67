// The shipped tables as the build generates them, and the indexes checked
// against a plain top-to-bottom scan of the same rows.
#include "logcore/callsign_lookup.h"
#include "logcore/geodesy.h"
#include "logcore/number_parse.h"

#include "lookup_print.h"
#include "orv_test.h"

#include <QCoreApplication>
#include <QFile>

namespace
{

using orvtest::BinDir;

// The tables are loaded once for the whole suite and shared by its tests, which see them through a
// const reference so that none can change what the next one reads. The temporary home is new for
// each test.
class GeneratedTables : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { tables_ = TReferenceTables::LoadFromFolder(BinDir()); }
    static void TearDownTestSuite() { tables_.reset(); }
    const TReferenceTables &t() const { return *tables_; }
    orvtest::TempHome home; // diagnostic lines stay out of the build folder

  private:
    static inline std::shared_ptr<TReferenceTables> tables_;
};

TEST_F(GeneratedTables, RealCallsignsFindTheirEntity)
{
    // Stops here when the entity table is absent or short, instead of failing once per call below.
    ASSERT_GT(t().Entidades().size(), 1000u) << "dxfile.dat missing in " << BinDir().toStdString();
    struct Case {
        // The CQ zone stands before the ITU zone here, while datosindi holds them the other way
        // round.
        const char *call, *name, *dxcc, *conti, *cq, *itu;
    };
    const Case cases[] = {
        {"EA4ABC", "Spain", "281", "EU", "14", "37"},
        {"K1ABC", "United States", "291", "NA", "5", "8"},
        {"K6ABC", "United States", "291", "NA", "3", "6"}, // zones of the prefix, not of the entity
        {"VK2ABC", "Australia", "150", "OC", "30", "59"},
        {"JA1ABC", "Japan", "339", "AS", "25", "45"},
        {"4X1AB", "Israel", "336", "AS", "20", "39"},
        {"KH6ABC", "Hawaii", "110", "OC", "31", "61"},
        {"EA8ABC", "Canary Islands", "29", "AF", "33", "36"},
        {"ZL2ABC", "New Zealand", "170", "OC", "32", "60"},
    };
    for (const Case &c : cases) {
        const datosindi d = DatosDeIndicativo(t(), QString::fromLatin1(c.call));
        EXPECT_EQ(d.nombre, QString::fromLatin1(c.name)) << c.call;
        EXPECT_EQ(d.dxcc, QString::fromLatin1(c.dxcc)) << c.call;
        EXPECT_EQ(d.conti, QString::fromLatin1(c.conti)) << c.call;
        EXPECT_EQ(d.cq, QString::fromLatin1(c.cq)) << c.call;
        EXPECT_EQ(d.itu, QString::fromLatin1(c.itu)) << c.call;
        // A position that is unreadable or out of range leaves the locator empty, so the length
        // alone shows that the row's coordinates were usable.
        EXPECT_EQ(d.locator.size(), 6) << c.call;
    }
    // Position and offset come out east-positive and as local minus UTC.
    const datosindi ea = DatosDeIndicativo(t(), QStringLiteral("EA4ABC"));
    EXPECT_EQ(ea.longi, QStringLiteral("-3.43"));
    EXPECT_EQ(ea.huso, QStringLiteral("1.0"));
    // Longitude -3.43 lies 176.57 degrees east of the grid's origin: field I (160), square 8 (16
    // more), and the remaining 0.57 falls in the seventh twelfth of a degree, g.
    EXPECT_EQ(ea.locator, QStringLiteral("IN80gh"));
    EXPECT_EQ(DatosDeIndicativo(t(), QStringLiteral("JA1ABC")).huso, QStringLiteral("9.0"));
}

TEST_F(GeneratedTables, ShippedCbDivisionsMeetTheirEntities)
{
    for (const TDivisionRow &r : t().Divisiones()) {
        // The last row of a number wins, so the name check below also requires that no shipped
        // number is repeated under another name.
        const datosindi d = DatosCBDeIndicativo(t(), r.numero + QStringLiteral("AT001"));
        EXPECT_EQ(d.nombre, r.nombre);
        EXPECT_NE(d.itu, QStringLiteral("N/A")) << r.nombre.toStdString();
        EXPECT_FALSE(d.huso.isEmpty()) << r.nombre.toStdString();
        EXPECT_EQ(d.locator.size(), 6);
    }
    EXPECT_GE(t().Clusters().size(), 2u);
}

// The entity lookup written as the plain scan it replaces.
datosindi ScanEntity(const TReferenceTables &t, const QString &call)
{
    const QString up = call.toUpper();
    const std::vector<TEntityRow> &rows = t.Entidades();
    // Longer keys go first, so a specific prefix beats a general one, and the inner loop returns
    // the topmost row of that length. For a call shorter than five characters left() gives the
    // whole call, which repeats a key without changing the result.
    for (int len = 5; len >= 1; --len) {
        const QString key = up.left(len);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].prefijo.compare(key, Qt::CaseInsensitive) != 0)
                continue;
            const TEntityRow &r = rows[i];
            datosindi d{r.prefijo,
                        r.nombre,
                        r.itu,
                        r.cq,
                        r.conti,
                        QString(),
                        r.lati.trimmed(),
                        FlipSignText(r.longi.trimmed()),
                        FlipSignText(r.huso),
                        r.dxcc};
            // The fallback 999 lies outside both ranges, so text that does not parse leaves the
            // locator empty just as a bad number does.
            const double lat = ParseLooseFloatDef(d.lati, 999), lon = ParseLooseFloatDef(d.longi, 999);
            if (lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180)
                d.locator = LatLonToLocator(lat, lon);
            return d;
        }
    }
    return {};
}

TEST_F(GeneratedTables, IndexGivesWhatTheScanGives)
{
    QFile scp(QStringLiteral("/usr/share/hamradio-files/MASTER.SCP"));
    // The list of calls must be installed on the machine: without it the test fails rather than
    // being skipped.
    ASSERT_TRUE(scp.open(QIODevice::ReadOnly));
    QStringList calls = {QString(),
                         QStringLiteral("E"),
                         QStringLiteral("ea"),
                         QStringLiteral("ea1abc"),
                         QStringLiteral("EA8/G4ABC"),
                         QStringLiteral("G4ABC/EA8"),
                         QStringLiteral("ZZZZZZ"),
                         QStringLiteral("\u00D1A1AA"),
                         QStringLiteral("3D2/R"),
                         QStringLiteral("VP8/LU1ZA")};
    int n = 0;
    while (!scp.atEnd()) {
        const QString line = QString::fromLatin1(scp.readLine()).trimmed();
        // n advances only on lines that hold a call, so calls 0, 40, 80 and so on are kept
        // whatever the number of comment lines.
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')) && n++ % 40 == 0)
            calls << line;
    }
    ASSERT_GT(calls.size(), 1000);
    int differences = 0;
    for (const QString &c : calls) {
        const datosindi fast = DatosDeIndicativo(t(), c);
        const datosindi slow = ScanEntity(t(), c);
        // Each difference is counted, but only the first five are printed.
        if (fast != slow && ++differences <= 5)
            ADD_FAILURE() << c.toStdString();
    }
    EXPECT_EQ(differences, 0);
}

TEST(LookupIndex, CbIndexGivesWhatTheScanGives)
{
    TReferenceTables t;
    t.SetEntitiesText(QStringLiteral("France:14:27:EU:46:-2:-1:227:F;\nItaly:15:28:EU:42.8:-12.6:-1:248:I;"));
    t.SetDivisionsText(QStringLiteral("1,Italy,EU,JN62gt\n14,France,EU,JN16aa\n1,ItalyAgain,EU,JN61aa\n"
                                      "014,France,EU,JN16aa\n0,Nowhere,AF,JJ00aa\n14,France,EU,JN17aa"));
    for (int n = 0; n < 30; ++n) {
        const QString num = QString::number(n);
        int last = -1;
        // The scan runs to the end without a break because the lowest row wins: 14 ends at row 5
        // (JN17aa) and 1 at row 2 (ItalyAgain). Numbers are compared as text, so "014" matches no
        // n.
        for (size_t i = 0; i < t.Divisiones().size(); ++i)
            if (t.Divisiones()[i].numero == num)
                last = int(i);
        const datosindi d = DatosCBDeIndicativo(t, num + QStringLiteral("AB"));
        EXPECT_EQ(d.nombre, last < 0 ? QStringLiteral("N/A") : t.Divisiones()[size_t(last)].nombre) << n;
        EXPECT_EQ(d.locator, last < 0 ? QString() : t.Divisiones()[size_t(last)].locator) << n;
    }
}

} // namespace
