// orvtool export-adif IN.lbk OUT.adi [INDICATIVO]
// orvtool export-cabrillo IN.lbk OUT.log [INDICATIVO]
// orvtool export-csv IN.lbk OUT.csv [todo]
// Writes the whole log book of a contact file as the export window does;
// the log book's callsign (not stored in the contact file) may be given.
// The Cabrillo header takes the rest from the header file beside the
// contact file and the station information, as the window takes it from the
// open book: the callsign (unless given), the operators and, for a contest
// book, the contest lines with the window's fields at their start.
// The CSV export carries the columns the file shows, or all with "todo".
#include "tool_contest.h"
#include "verbs.h"

#include "importexport/adif_writer.h"
#include "importexport/cabrillo_writer.h"
#include "importexport/csv_writer.h"
#include "importexport/grid_import_log.h"
#include "logcore/lbk_file.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/settings_store.h"

#include <QFileInfo>

#include <cstdio>

using namespace orv::ie;

namespace
{

enum class Format { Adif, Cabrillo, Csv };

// What the export window takes from the open log book and the station
// information, for the book of this contact file: its header beside it
// (callsign, operators and, for a contest, the contest lines with the score
// recounted as an open does), and the window's fields as each showing
// leaves them.
TCabrilloExportInfo InfoCabrillo(const QString &rutaLbk, const TStringGrid &grid, const QString &indicativo)
{
    TExportSnapshot s;
    s.logCallsign = indicativo;
    const QString ini = RutaConfig();
    s.name = leekey(ini, QStringLiteral("Name"));
    s.address = leekey(ini, QStringLiteral("Address"));
    s.postalCode = leekey(ini, QStringLiteral("ZIP"));
    s.state = leekey(ini, QStringLiteral("State"));
    s.country = leekey(ini, QStringLiteral("Country"));
    QStringList lineas;
    AjustesCabecera a;
    const QString lbh = rutaLbk.chopped(3) + QStringLiteral("lbh");
    if (rutaLbk.endsWith(QLatin1String(".lbk"), Qt::CaseInsensitive) && QFileInfo::exists(lbh) &&
        LeerCabecera(lbh, &lineas) && InterpretarCabecera(lineas, CuentaOperadores::Tolerante, &a)) {
        if (s.logCallsign.isEmpty())
            s.logCallsign = a.indicativo;
        s.operators = a.operadores;
        s.logName = a.nombre;
        if (a.esConcurso) {
            s.contest = true;
            TCamposConcurso campos;
            TomarValoresConcurso(campos, a.valores);
            s.multiBand = campos.multibanda == 1;
            s.multiOperator = campos.multioperador == 1;
            s.fc = a.fc;
            // The band selector: the last contact's band, as an open leaves it.
            s.bandSelector = a.bandas.value(a.bandaSeleccionada);
            if (grid.RowCount() > 2 && a.bandas.contains(grid.Cells(kColBanda, grid.RowCount() - 2)))
                s.bandSelector = grid.Cells(kColBanda, grid.RowCount() - 2);
            TablaPuntos tabla;
            PuntuarConcurso(lineas, a, grid, &tabla);
            s.pointsTotal = tabla.at(8, 1);
            s.multipliersTotal = tabla.at(8, 2);
        }
    }
    return CabrilloExportInfoOf(s, CabrilloWindowDefaults(s.logName));
}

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
    case Format::Cabrillo:
        lines = GenerateCabrilloLines(s.contacts, all, InfoCabrillo(args.at(0), grid, extra));
        break;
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
