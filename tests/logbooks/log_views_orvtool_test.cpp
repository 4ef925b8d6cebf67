// The log views driven from a shell: orvtool dxcc-rejilla, divisiones-cb
// and listado on a small contact file.
#include "logcore/lbk_file.h"
#include "logcore/log_grid.h"
#include "logcore/reference_tables.h"

#include "orv_test.h"

#include <QFileInfo>
#include <QProcess>

// Builds six contacts in memory, encodes them to a .lbk file in a temporary home, and lets the
// real orvtool program read that file three times. Each run's output is compared line by line.
TEST(LogViewsOrvtool, MatrixDivisionsAndListingFromTheShell)
{
    orvtest::TempHome home;
    const QString orvtool = orvtest::BinDir() + QStringLiteral("/orvtool");
    ASSERT_TRUE(QFileInfo::exists(orvtool)) << "orvtool not built at " << orvtool.toStdString();
    // EXPECT is used here because ASSERT cannot return from a lambda that yields a value. Empty
    // output lines are dropped, so the indices below count non-empty lines only.
    const auto run = [&](const QStringList &args) {
        QProcess p;
        p.start(orvtool, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };

    TStringGrid log;
    PrepararRejillaLog(log);
    const QStringList contacts[] = {
        // call, band, mode, DXCC, QSL received, eQSL received
        {"EA1A", "160M", "CW", "281", "N", "N"}, {"EA1B", "20M", "RTTY", "281", "N", "Y"},
        {"EA1C", "70CM", "FM", "281", "Y", "N"}, {"30AT01", "11M", "SSB", "", "N", "N"},
        {"30AT02", "11M", "SSB", "", "Y", "N"},  {"14FR1", "11M", "AM", "", "N", "N"},
    };
    // Two extra rows: the titles in row 0 and the entry row at the end. Six contacts give 8 rows
    // and fill rows 1 to 6.
    log.SetRowCount(int(std::size(contacts)) + 2);
    const int cols[] = {kColDistintivo, kColBanda, kColModo, kColDxcc, kColQslRec, kColEqslRc};
    for (int r = 0; r < int(std::size(contacts)); ++r)
        for (int k = 0; k < 6; ++k)
            log.SetCell(cols[k], r + 1, contacts[r][k]);
    const QString lbk = home.file("libro.lbk");
    ASSERT_TRUE(orvtest::WriteAll(lbk, EncodeLbk(log.Snapshot())));

    // One line per mode, one character per band: T worked, C confirmed, dot neither. EA1B's RTTY
    // on 20M lands in MGM at position 5, confirmed by eQSL alone.
    EXPECT_EQ(run({"dxcc-rejilla", lbk, "281"}),
              (QStringList{"AM ................", "FM .............C..", "SSB ................",
                           "CW T...............", "MGM .....C.........."}));

    TReferenceTables shipped;
    ASSERT_TRUE(shipped.LoadDivisions(orvtest::BinDir() + "/divisiones.csv"));
    QStringList expected;
    int worked = 0, confirmed = 0;
    for (const TDivisionRow &d : shipped.Divisiones()) {
        // 30AT02 is confirmed and outweighs 30AT01. A confirmed division counts as worked too.
        const QString state = d.numero == "30" ? "Confirmada" : d.numero == "14" ? "Trabajada" : "";
        worked += !state.isEmpty();
        confirmed += state == "Confirmada";
        expected << d.numero + "|" + d.nombre + "|" + state;
    }
    expected << "Trabajadas: " + QString::number(worked) << "Confirmadas: " + QString::number(confirmed);
    EXPECT_EQ(run({"divisiones-cb", lbk}), expected);

    const QString pdf = home.file("listado.pdf");
    const QStringList listing = run({"listado", lbk, pdf, "EA1ABC", "Mi log"});
    // Six heading lines, six contacts and the page count: 13.
    ASSERT_EQ(listing.size(), 6 + 6 + 1);
    EXPECT_EQ(listing.at(0), "Libro de Guardia de EA1ABC");
    EXPECT_EQ(listing.at(1), "Referencia: Mi log");
    // The call fills 20 characters plus one blank.
    EXPECT_TRUE(listing.at(6).startsWith("EA1A                 "));
    EXPECT_EQ(listing.last(), "paginas: 1");
    EXPECT_TRUE(orvtest::ReadAll(pdf).startsWith("%PDF"));
    EXPECT_TRUE(orvtest::ReadAll(home.file("lista.rtf")).contains("Referencia: Mi log\\par"));
}
