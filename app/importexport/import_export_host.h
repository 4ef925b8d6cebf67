// What the import and export windows need of the main window and of the
// log-book window: the log grid, the statistics and contest recounts, the
// save of the contact file and of the header, and the fields that the
// exports write into their headers. The main window provides one object of
// this class (see SetImportExportHost); tests provide a fake. Every call
// runs on the UI thread.
#pragma once

#include "importexport/import_append.h"
#include "importexport/log_rows.h"

#include <QString>
#include <QStringList>

#include <vector>

// The log book and the station as the exports see them at one moment.
struct TExportSnapshot {
    QStringList titles;                     // row 0 of the log grid
    std::vector<orv::ie::TLogRow> contacts; // grid rows 1 .. RowCount-2
    std::vector<int> widths;                // column widths (-1: hidden by the operator)
    QString logCallsign;                    // log-book window, "Indicativo Empleado" (Edit3)
    QString stationCallsign;                // main window, Label40
    QString logName;                        // main window, Label49
    QStringList operators;                  // log-book window, "Operadores" (ListBox1)
    // Contest state of the main window.
    bool contest = false;       // Panel11 visible
    bool multiBand = false;     // multibanda = 1
    bool multiOperator = false; // multioperador = 1
    double fc = 0;
    QString bandSelector;                  // ComboBox1 text
    QString pointsTotal, multipliersTotal; // StringGrid2 column 8, rows 1 and 2
    // Station information window TForm3.
    QString name, address, state, postalCode, country;
};

class TImportExportHost : public orv::ie::TImportLog
{
  public:
    // After the imported rows are in the grid: the new last contact is
    // selected, and the QSL counts (dameconfirmados) and the statistics
    // labels (the hidden Button1) are recounted.
    virtual void AfterImport() = 0;
    // Panel11 is visible (a contest log book is open).
    virtual bool ContestPanelVisible() const = 0;
    // The menu item "Recalcular Puntos".
    virtual void RecalcularPuntos() = 0;
    // SaveStringGrid of the log grid into the current contact file. False
    // with the whole Spanish sentence, naming the file, when it could not be
    // written ("No se pudo guardar el log X.lbk: ...").
    virtual bool SaveLog(QString *error) = 0;
    // Writes the open log book's header lines to its header file (nothing
    // while no log book is open).
    virtual void WriteLogHeader() = 0;

    virtual TExportSnapshot ExportSnapshot() const = 0;
    // Only the log book's name of the snapshot, without copying the log.
    virtual QString ExportLogName() const { return ExportSnapshot().logName; }
};

// The host in force: the one installed, else the main window's own while
// the main window exists, else null.
TImportExportHost *ImportExportHost();
// Installs the host; nullptr removes it. The caller keeps ownership.
void SetImportExportHost(TImportExportHost *host);
// The main window's own host, installed by the main window itself.
void SetImportExportHostPrograma(TImportExportHost *host);

// The import file name: the path last chosen in either import menu item,
// read by both file readers.
QString &ImportFileName();
