// orvtool export-adif IN.lbk OUT.adi [INDICATIVO]
// orvtool export-cabrillo IN.lbk OUT.log [INDICATIVO]
// orvtool export-csv IN.lbk OUT.csv [todo]
// Writes the whole log book of a contact file as the export window does;
// the log book's callsign (not stored in the contact file) may be given.
// The CSV export carries the columns the file shows, or all with "todo".
#include "verbs.h"

#include "importexport/adif_writer.h"
#include "importexport/cabrillo_writer.h"
#include "importexport/csv_writer.h"
#include "importexport/grid_import_log.h"
#include "logcore/lbk_file.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"

#include <cstdio>

using namespace orv::ie;

namespace
{

enum class Format { Adif, Cabrillo, Csv };

int Export(const QStringList &args, Format format, const char *verb)
{
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "uso: orvtool %s ENTRADA.lbk SALIDA [%s]\n", verb,
                     format == Format::Csv ? "todo" : "INDICATIVO");
        return 2;
    }
    TStringGrid grid;
    const LbkReadResult read = ReadLbkFile(args.at(0), grid);
    if (!read.ok) {
        std::fprintf(stderr, "%s\n", read.error.toUtf8().constData());
        return 1;
    }
    TExportSnapshot s;
    TomarRejillaParaExportar(grid, &s);
    const QString extra = args.value(2);
    const TExportRange all{0, int(s.contacts.size())};
    QStringList lines;
    switch (format) {
    case Format::Adif:
        lines = GenerateAdifLines(
            s.contacts, all,
            TAdifExportInfo{extra, extra, orv::NowLocal().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                            ProgramVersionText(), AdifBannerLine()});
        break;
    case Format::Cabrillo: {
        TCabrilloExportInfo info;
        info.callsign = extra;
        info.version = ProgramVersionText();
        lines = GenerateCabrilloLines(s.contacts, all, info);
        break;
    }
    case Format::Csv:
        lines = GenerateCsvLines(s.titles, s.contacts, all, s.widths, extra == QLatin1String("todo"));
        break;
    }
    QString error;
    if (!orv::WriteFileAtomic(args.at(1), ExportFileBytes(lines), &error)) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return 1;
    }
    std::printf("%d contactos exportados\n", all.count);
    return 0;
}

} // namespace

static const OrvVerb regAdif("export-adif", "ENTRADA.lbk SALIDA.adi [INDICATIVO]",
                             [](const QStringList &a) { return Export(a, Format::Adif, "export-adif"); });
static const OrvVerb regCabrillo("export-cabrillo", "ENTRADA.lbk SALIDA.log [INDICATIVO]",
                                 [](const QStringList &a) {
                                     return Export(a, Format::Cabrillo, "export-cabrillo");
                                 });
static const OrvVerb regCsv("export-csv", "ENTRADA.lbk SALIDA.csv [todo]",
                            [](const QStringList &a) { return Export(a, Format::Csv, "export-csv"); });
