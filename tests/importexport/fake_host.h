// A stand-in for the main window and the log-book window in the import and
// export window tests.
#pragma once

#include "importexport/import_export_host.h"

#include <QStringList>

// Keeps the log in memory and counts the calls that reach it, so a test can drive a window and
// then check what it asked of the host. The constructor registers the object as the current host
// and the destructor clears that registration, so one instance must live for as long as the
// windows under test use it.
class FakeImportExportHost : public TImportExportHost
{
  public:
    orv::ie::TMemoryImportLog log;
    bool contest = false;
    bool saveFails = false;
    int afterImport = 0, recounts = 0, saves = 0, headerWrites = 0;
    TExportSnapshot snapshot;

    FakeImportExportHost() { SetImportExportHost(this); }
    ~FakeImportExportHost() override { SetImportExportHost(nullptr); }

    int ContactCount() const override { return log.ContactCount(); }
    QString ContactCell(int contact, int col) const override { return log.ContactCell(contact, col); }
    int Progresivo() const override { return log.Progresivo(); }
    void SetProgresivo(int next) override { log.SetProgresivo(next); }
    void AppendContact(const orv::ie::TLogRow &row) override { log.AppendContact(row); }
    void AfterImport() override { ++afterImport; }
    bool ContestPanelVisible() const override { return contest; }
    void RecalcularPuntos() override { ++recounts; }
    bool SaveLog(QString *error) override
    {
        ++saves;
        // A caller must pass a valid pointer whenever saveFails is set; the attempt counts in
        // saves either way.
        if (saveFails)
            *error = QStringLiteral("No se pudo guardar el log FULL.lbk: disco lleno");
        return !saveFails;
    }
    void WriteLogHeader() override { ++headerWrites; }
    TExportSnapshot ExportSnapshot() const override { return snapshot; }
};
