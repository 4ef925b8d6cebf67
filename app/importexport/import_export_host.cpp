#include "importexport/import_export_host.h"

namespace {
TImportExportHost *g_host = nullptr;
}

TImportExportHost *ImportExportHost()
{
    return g_host;
}

void SetImportExportHost(TImportExportHost *host)
{
    g_host = host;
}

QString &ImportFileName()
{
    static QString name;
    return name;
}
