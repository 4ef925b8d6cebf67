/*
 * Gives import and export their view of the open log, reading and writing the main window's grid
 * and the log-book and station forms. An import can add contacts one at a time or between
 * BeginAppend and EndAppend; in that span run_ exists, and counts, reads and appends all go
 * through it instead of straight to the grid. AfterImport then refreshes the statistics and
 * SaveLog writes the file. Export takes one snapshot of the grid and the header data.
 */
#include "mainwindow/import_export_host_impl.h"

#include "logbooks/log_book_host.h"
#include "logbooks/settings_dialog.h"
#include "logcore/log_save.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/station_info.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

int TMainWindowImportExportHost::ContactCount() const
{
    // Contacts occupy grid rows 1 to RowCount() - 2, so 12 rows mean 10 contacts; max() keeps a
    // grid of fewer than two rows from giving a negative count.
    return run_ ? run_->ContactCount() : std::max(0, Form1->StringGrid1.RowCount() - 2);
}

QString TMainWindowImportExportHost::ContactCell(int contact, int col) const
{
    // Contacts count from 0 and grid rows from 1: contact 0 is row 1.
    return run_ ? run_->ContactCell(contact, col) : Form1->StringGrid1.Cells(col, contact + 1);
}

int TMainWindowImportExportHost::Progresivo() const
{
    const LogBookHost *libro = Anfitrion();
    return libro ? libro->Campos().progresivo : 1;
}

void TMainWindowImportExportHost::SetProgresivo(int next)
{
    LogBookHost *libro = Anfitrion();
    if (!libro)
        return;
    // The fields are read, changed and written back as a whole, so the others keep their values.
    CamposLibro c = libro->Campos();
    c.progresivo = next;
    libro->SetCampos(c);
}

void TMainWindowImportExportHost::AppendContact(const orv::ie::TLogRow &row)
{
    if (run_)
        run_->AppendContact(row);
    else
        TGridImportLog(Form1->StringGrid1, gridCounter_).AppendContact(row);
}

void TMainWindowImportExportHost::BeginAppend()
{
    run_ = std::make_unique<TGridImportLog>(Form1->StringGrid1, gridCounter_);
    run_->BeginAppend();
}

void TMainWindowImportExportHost::EndAppend()
{
    if (run_)
        run_->EndAppend();
    // Dropped only after the run has ended; from here on, counts and reads come from the grid
    // again. Without a BeginAppend this does nothing.
    run_.reset();
}

void TMainWindowImportExportHost::AfterImport()
{
    if (LogBookHost *libro = Anfitrion()) {
        libro->dameconfirmados();
        libro->ActualizarEstadisticas();
    }
}

bool TMainWindowImportExportHost::ContestPanelVisible() const
{
    // Shown while a contest log book is open.
    return Form1->Panel11 && !Form1->Panel11->isHidden();
}

void TMainWindowImportExportHost::RecalcularPuntos()
{
    Servicios().RecalcularConcursoDesdeLog();
}

bool TMainWindowImportExportHost::SaveLog(QString *error)
{
    // A path of blanks counts as no open log. Here and on a failed write error is filled without a
    // test, so it must not be null; the contacts stay in the grid either way.
    if (Form1->ArchivoLogActual.trimmed().isEmpty()) {
        *error =
            QStringLiteral("No se pudo guardar el log: no hay ningún log abierto; los contactos importados "
                           "no se han guardado en ningún fichero.");
        return false;
    }
    try {
        SaveStringGrid(Form1->StringGrid1, Form1->ArchivoLogActual);
    } catch (const LogFileError &e) {
        *error = e.message();
        return false;
    }
    return true;
}

void TMainWindowImportExportHost::WriteLogHeader()
{
    // Refused while no log book is open: the lines then go nowhere.
    if (Form4)
        Form4->GuardarCabecera();
}

QString TMainWindowImportExportHost::ExportLogName() const
{
    return Form4 ? Form4->Edit1->text() : QString();
}

TExportSnapshot TMainWindowImportExportHost::ExportSnapshot() const
{
    // Returned by value; whatever belongs to a form or host that does not exist keeps its default.
    TExportSnapshot s;
    TomarRejillaParaExportar(Form1->StringGrid1, &s);
    s.stationCallsign = Form1->Label40 ? Form1->Label40->text() : QString();
    if (Form4) {
        s.logCallsign = Form4->Edit3->text();
        s.logName = Form4->Edit1->text();
        for (int i = 0; i < Form4->ListBox1->count(); ++i)
            s.operators << Form4->ListBox1->item(i)->text();
    }
    if (const LogBookHost *libro = Anfitrion()) {
        const CamposLibro c = libro->Campos();
        s.multiBand = c.multibanda == 1;
        s.multiOperator = c.multioperador == 1;
        s.fc = c.fc;
        const TablaPuntos t = libro->TablaConcurso();
        s.pointsTotal = t.at(8, 1);
        s.multipliersTotal = t.at(8, 2);
    }
    s.contest = ContestPanelVisible();
    s.bandSelector = Form1->ComboBox1 ? Form1->ComboBox1->currentText() : QString();
    if (Form3) {
        s.name = Form3->Edit1->text();
        s.address = Form3->Edit3->text();
        s.postalCode = Form3->Edit4->text();
        s.state = Form3->Edit5->text();
        s.country = Form3->Edit6->text();
    }
    return s;
}
