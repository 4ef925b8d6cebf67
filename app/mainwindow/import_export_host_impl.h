// The import and export windows' host over the program's own windows: the
// main window (Form1: log grid, statistics labels, contest score table and
// command, contact file, station label), the open log book's settings and
// counters (the log-book window Form4 and its host, Anfitrion()) and the
// station information window (Form3). ImportExportHost() hands it out
// whenever the main window exists and no other host (a test's) is
// installed.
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
    QString ExportLogName() const override;

  private:
    // The grid of a run of appends (BeginAppend .. EndAppend). Its own
    // number counter is not used: the log book's is (Progresivo()).
    std::unique_ptr<TGridImportLog> run_;
    int gridCounter_ = 1;
};
