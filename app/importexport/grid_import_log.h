// The log grid (TStringGrid) as the target of an import and the source of
// an export: row 0 the titles, rows 1 .. RowCount-2 the contacts, the last
// row the entry row.
#pragma once

#include "importexport/import_append.h"
#include "importexport/import_export_host.h"
#include "logcore/log_grid.h"

class TGridImportLog : public orv::ie::TImportLog {
public:
    // `progresivo` is the main window's number of the next contact.
    TGridImportLog(TStringGrid &grid, int &progresivo) : grid_(grid), progresivo_(progresivo) {}

    int ContactCount() const override;
    QString ContactCell(int contact, int col) const override;
    int Progresivo() const override { return progresivo_; }
    void SetProgresivo(int next) override { progresivo_ = next; }
    void AppendContact(const orv::ie::TLogRow &row) override;
    void BeginAppend() override { grid_.BeginUpdate(); }
    void EndAppend() override { grid_.EndUpdate(); }

private:
    TStringGrid &grid_;
    int &progresivo_;
};

// Titles, contacts and column widths of a log grid into a snapshot.
void TomarRejillaParaExportar(const TStringGrid &grid, TExportSnapshot *s);
