// Speed of the ADIF reader and writer on 100 000 contacts.
//   bench_importexport [contacts]
// Targets: over 200 000 records per second each way.
#include "importexport/adif_reader.h"
#include "importexport/adif_writer.h"
#include "importexport/grid_import_log.h"

#include "platform/text_codec.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace orv::ie;

namespace
{

// Every field comes from the index alone, with no random source, so two runs with the same n
// measure the same data. Modes and bands are both picked with i % 5 and so move in step: SSB comes
// with 40M, CW with 20M, and so on.
std::vector<TLogRow> MakeContacts(int n)
{
    std::vector<TLogRow> rows;
    rows.reserve(size_t(n));
    const char *modes[] = {"SSB", "CW", "FT8", "FT2", "RTTY"};
    const char *bands[] = {"40M", "20M", "15M", "10M", "80M"};
    for (int i = 0; i < n; ++i) {
        TLogRow r = EmptyLogRow();
        r[kColNumeral] = QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0'));
        // The whole index ends the callsign, so no two contacts share one: i = 12 gives EA2A12.
        // The duplicate check of the append stage therefore works on distinct callsigns.
        r[kColDistintivo] = QStringLiteral("EA%1A%2").arg(i % 10).arg(i);
        r[kColUtc] =
            QStringLiteral("%1:%2").arg(i % 24, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        // Days stop at 28 so that the date exists in every month: i = 30 gives 2024/07/03.
        r[kColFecha] = QStringLiteral("2024/%1/%2")
                           .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                           .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        r[kColBanda] = QString::fromLatin1(bands[i % 5]);
        r[kColModo] = QString::fromLatin1(modes[i % 5]);
        r[kColRstE] = QStringLiteral("59");
        r[kColRstR] = QStringLiteral("57");
        r[kColOperador] = QStringLiteral("EA1XYZ");
        r[kColQslEnv] = QStringLiteral("N");
        r[kColQslRec] = QStringLiteral("Y");
        r[kColQslVia] = QStringLiteral("Bureau");
        r[kColEqslEn] = QStringLiteral("N");
        r[kColEqslRc] = QStringLiteral("N");
        r[kColNombre] = QStringLiteral("José Pérez");
        r[kColDireccion1] = QStringLiteral("Calle Mayor 5");
        r[kColPais] = QStringLiteral("Spain");
        r[kColLocator] = QStringLiteral("IN80DK");
        r[kColComentarios] = QStringLiteral("Tnx QSO 73");
        r[kColFrecuencia] = QStringLiteral("7.042");
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and the floor of 1 keeps the rates below from
    // dividing an empty run.
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    const std::vector<TLogRow> contacts = MakeContacts(n);
    const TAdifExportInfo info{QStringLiteral("EA1XYZ"), QStringLiteral("EA1XYZ"), QStringLiteral("hoy"),
                               ProgramVersionText(), QStringLiteral("banner")};

    QElapsedTimer t;
    t.start();
    const QByteArray file = ExportFileBytes(GenerateAdifLines(contacts, TExportRange{0, n}, info));
    const double exportSecs = double(t.nsecsElapsed()) / 1e9;

    // Decoding happens before the restart, so the parse figure covers ReadAdifText only.
    const QString text = orv::DecodeText(file);
    t.restart();
    const TAdifReadResult read = ReadAdifText(text);
    const double parseSecs = double(t.nsecsElapsed()) / 1e9;

    // A reader that drops records or complains would make its speed meaningless, so the run ends
    // with status 1 before printing any figure. Only the row count and messages are checked, not
    // the field values.
    if (int(read.rows.size()) != n || !read.messages.isEmpty()) {
        std::fprintf(stderr, "lectura incorrecta: %zu filas, %lld mensajes\n", read.rows.size(),
                     static_cast<long long>(read.messages.size()));
        return 1;
    }
    // The append of every record into an empty log grid (numbers, duplicate
    // check, Unix time; no entity table).
    TStringGrid grid;
    PrepararRejillaLog(grid);
    int progresivo = 1;
    TGridImportLog log(grid, progresivo);
    t.restart();
    // SelectedAdifRows runs as an argument after the restart, so its cost counts in the append
    // time.
    const TAppendResult appended = AppendImported(log, SelectedAdifRows(read.rows), true, {});
    const double appendSecs = double(t.nsecsElapsed()) / 1e9;

    // The target is only printed: a slow run still returns 0. For 100000 contacts it means under
    // 0.5 s.
    std::printf("ADIF export: %d contacts, %.1f MB, %.3f s, %.0f records/s (target > 200000)\n", n,
                double(file.size()) / 1e6, exportSecs, n / exportSecs);
    std::printf("ADIF parse:  %d records, %.3f s, %.0f records/s (target > 200000)\n", n, parseSecs,
                n / parseSecs);
    // This rate uses the count the append reports, not n.
    std::printf("Log append:  %d contacts, %.3f s, %.0f contacts/s\n", appended.appended, appendSecs,
                appended.appended / appendSecs);
    return 0;
}
