/*
 * Reads contact files aside and installs them in the log grid, and writes empty logs and single
 * cells. Leer keeps the contacts with their path and fingerprint, and Instalar uses all of these,
 * so it must follow a successful Leer.
 */
#include "logbooks/log_book_contacts.h"

#include "logcore/lbk_file.h"
#include "logcore/log_save.h"
#include "platform/dialogs.h"
#include "platform/ui_thread.h"

#include <QCoreApplication>

bool ContactosAparte::Leer(const QString &ruta, const TStringGrid &log, QString *error)
{
    TStringGrid fresh(0, 0);
    fresh.SetDefaultColWidth(log.DefaultColWidth());
    HuellaLbk huella;
    const LbkReadResult read = LeerLbkConHuella(ruta, fresh, &huella);
    if (!read.ok) {
        if (error)
            *error = read.error;
        return false;
    }
    // Members change only after a successful read, so a failed one keeps the previous contents.
    aparte_.TakeContents(fresh);
    sinFijas_ = read.fixedRefused;
    ruta_ = ruta;
    huella_ = huella;
    return true;
}

void ContactosAparte::Instalar(TStringGrid &log)
{
    log.TakeContents(aparte_);
    // Recorded before the columns are widened, so the snapshot stands for what was read from disk.
    AnotarCopiaEnDisco(ruta_, log.Snapshot(), huella_);
    // The operator sees every column whole; the widths reach the file only
    // with the next save.
    AnchosMinimosLog(log);
    if (sinFijas_)
        orv::ShowMessage(QStringLiteral("Este log contiene errores..."));
    sinFijas_ = false;
    MarcarLogCargado();
    if (orv::IsUiThread())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool EscribirLogVacio(const QString &ruta, const TStringGrid &log, const ColumnasVisibles &visibles,
                      QString *error)
{
    TStringGrid empty(log);
    VaciarRejillaLog(empty, visibles);
    try {
        SaveStringGrid(empty, ruta);
    } catch (const LogFileError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    return true;
}

void PonerCeldaLog(TStringGrid &log, int col, int row, const QString &texto)
{
    if (row < 0 || row >= log.RowCount() || col < 0)
        return;
    // Widens to just fit: column 29 in a 25-column grid gives 30 columns.
    if (col >= log.ColCount())
        log.SetColCount(col + 1);
    log.SetCell(col, row, texto);
}
