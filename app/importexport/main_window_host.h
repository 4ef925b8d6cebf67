// The import and export windows' host over the program's own main window
// (Form1): its log grid, statistics labels, contest command, contact file,
// station labels and the station information window. ImportExportHost()
// hands it out whenever the main window exists and no other host (a test's)
// is installed.
#pragma once

#include "importexport/grid_import_log.h"
#include "importexport/import_export_host.h"

#include <memory>

class TMainWindowImportExportHost : public TImportExportHost
{
  public:
    int ContactCount() const override;
    QString ContactCell(int contact, int col) const override;
    int Progresivo() const override;
    void SetProgresivo(int next) override;
    void AppendContact(const orv::ie::TLogRow &row) override;
    void BeginAppend() override;
    void EndAppend() override;

    void AfterImport() override;
    bool ContestPanelVisible() const override;
    void RecalcularPuntos() override;
    bool SaveLog(QString *error) override;
    void WriteLogHeader() override;
    TExportSnapshot ExportSnapshot() const override;

  private:
    // The next contact number until the open log book's own counter is
    // reachable from here.
    int progresivo_ = 1;
    // The grid of a run of appends (BeginAppend .. EndAppend).
    std::unique_ptr<TGridImportLog> run_;
};
