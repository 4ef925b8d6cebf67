// The log grid (TStringGrid) as the target of an import and the source of
// an export: row 0 the titles, rows 1 .. RowCount-2 the contacts, the last
// row the entry row.
#pragma once

#include "importexport/import_append.h"
#include "importexport/import_export_host.h"
#include "logcore/log_grid.h"

#include <vector>

class TGridImportLog : public orv::ie::TImportLog
{
  public:
    // `progresivo` is the main window's number of the next contact.
    TGridImportLog(TStringGrid &grid, int &progresivo) : grid_(grid), progresivo_(progresivo) {}

    int ContactCount() const override;
    QString ContactCell(int contact, int col) const override;
    int Progresivo() const override { return progresivo_; }
    void SetProgresivo(int next) override { progresivo_ = next; }
    void AppendContact(const orv::ie::TLogRow &row) override;
    // Appends between these two are put into the grid together at the end:
    // the grid grows once instead of once per contact.
    void BeginAppend() override;
    void EndAppend() override;

  private:
    void Write(const std::vector<orv::ie::TLogRow> &rows);

    TStringGrid &grid_;
    int &progresivo_;
    bool batching_ = false;
    std::vector<orv::ie::TLogRow> pending_;
};

// Titles, contacts and column widths of a log grid into a snapshot.
void TomarRejillaParaExportar(const TStringGrid &grid, TExportSnapshot *s);
