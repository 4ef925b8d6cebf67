/*
 * Holds the process-wide state that the import and export code shares: the slot the host is
 * fetched from and the chosen file's path.
 */
#include "importexport/import_export_host.h"

#include "platform/host_slot.h"

namespace
{

orv::THostSlot<TImportExportHost> g_host;

} // namespace

TImportExportHost *ImportExportHost()
{
    return g_host.Get();
}

void SetImportExportHost(TImportExportHost *host)
{
    g_host.Set(host);
}

void SetImportExportHostPrograma(TImportExportHost *host)
{
    g_host.SetPrograma(host);
}

QString &ImportFileName()
{
    static QString nombre;
    return nombre;
}
