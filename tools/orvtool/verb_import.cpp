// orvtool import-adif IN.adi OUT.lbk
// orvtool import-cabrillo IN.log OUT.lbk
// Imports every contact the reader accepts (all marked "SI" in the review,
// duplicates left out as with "No Importar" ticked) into the contact file
// OUT.lbk, with the entity data of the program's reference tables (program
// folder first, then beside orvtool), and prints the reader's messages (one
// per refused record, with its reason), the contacts whose characters the
// contact file cannot keep, the fields the log has no column for that were
// left out (satellite fields and notes are kept in the comment instead), and
// a last line with the records imported, the duplicates left out, the
// records refused and the fields left out. An OUT.lbk that exists
// keeps its contacts: the import appends to them, as the program's import
// window does (a contact already there is a duplicate). An OUT.lbk that
// cannot be read as a contact file, or that another program holds, is
// left as it is (exit 1, reason on stderr). A file that holds no ADIF at
// all is said so on stderr (exit 1, no book written).
#include "tool_book_hold.h"
#include "verbs.h"

#include "logcore/shipped_tables.h"

#include "importexport/adif_reader.h"
#include "importexport/cabrillo_reader.h"
#include "importexport/grid_import_log.h"
#include "importexport/import_text.h"
#include "logcore/log_save.h"

#include <QFileInfo>

#include <cstdio>

using namespace orv::ie;

namespace
{

int Import(const QStringList &args, bool adif)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "uso: orvtool %s ENTRADA SALIDA.lbk\n",
                     adif ? "import-adif" : "import-cabrillo");
        return 2;
    }
    std::vector<TLogRow> rows;
    QStringList messages;
    QStringList lost; // records with characters the contact file cannot keep
    QString error;
    int unmarked = 0; // records the reader left unmarked (characters the log cannot keep)
    std::vector<TAdifLeftOutField> leftOut; // fields the log has no column for
    if (adif) {
        TAdifReadResult read;
        if (!ReadAdifFile(args.at(0), &read, &error)) {
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            return 1;
        }
        if (!read.notAdif.isEmpty()) {
            std::fprintf(stderr, "%s\n", read.notAdif.toUtf8().constData());
            return 1;
        }
        rows = SelectedAdifRows(read.rows);
        unmarked = int(read.rows.size() - rows.size());
        messages = read.messages;
        lost = read.lostCharacters;
        leftOut = read.leftOut;
    } else {
        TCabrilloReadResult read;
        if (!ReadCabrilloFile(args.at(0), &read, &error)) {
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
            return 1;
        }
        rows = SelectedCabrilloRows(read.rows);
        unmarked = int(read.rows.size() - rows.size());
        messages = read.messages;
        lost = read.lostCharacters;
    }
    InstalarTablasReferencia(CargarTablasEnviadas());

    const QString salida = args.at(1);
    const auto retencion = RetenerLibroParaVerbo(salida);
    if (!retencion)
        return 1;
    TStringGrid grid;
    PrepararRejillaLog(grid);
    if (QFileInfo::exists(salida)) {
        try {
            LoadStringGrid(grid, salida, false);
        } catch (const LogFileError &e) {
            std::fprintf(stderr, "%s; no se ha cambiado.\n", e.message().toUtf8().constData());
            return 1;
        }
    }
    int progresivo = 1;
    TGridImportLog log(grid, progresivo);
    const TAppendResult r = AppendImported(log, rows, true, ImportEntityCells);
    try {
        SaveStringGrid(grid, salida);
    } catch (const LogFileError &e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    for (const QString &m : messages)
        std::printf("%s\n", m.toUtf8().constData());
    for (const QString &m : LostCharacterReport(lost, int(lost.size())))
        std::printf("%s\n", m.toUtf8().constData());
    for (const QString &m : AdifLeftOutReport(leftOut))
        std::printf("%s\n", m.toUtf8().constData());
    std::printf(
        "%s\n",
        ImportSummary(r, int(messages.size()), unmarked, AdifLeftOutSummary(leftOut)).toUtf8().constData());
    return 0;
}

} // namespace

static const OrvVerb regAdif("import-adif", "ENTRADA.adi SALIDA.lbk",
                             [](const QStringList &args) { return Import(args, true); });
static const OrvVerb regCabrillo("import-cabrillo", "ENTRADA.log SALIDA.lbk",
                                 [](const QStringList &args) { return Import(args, false); });
