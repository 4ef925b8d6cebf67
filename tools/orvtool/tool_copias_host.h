// The log-book backups' host for the verbs that run without the main
// window: the folder "logs" of the program folder, no open log book, no
// dialogs (a verb never asks).
#pragma once

#include "logbooks/log_paths.h"
#include "services/backup/copias_host.h"

class ToolCopiasHost : public CopiasHost
{
  public:
    QString CarpetaLogs() const override { return ::CarpetaLogs(); }
    bool NombreLibroValido(const QString &nombre, QString *mensaje) const override
    {
        return NombreLogValido(nombre, mensaje);
    }
    int FilasLog() const override { return 0; }
    QString ArchivoLogActual() const override { return {}; }
    QString CabeceraLogActual() const override { return {}; }
    bool GuardarLibroAbierto(QString *) override { return true; }
    bool ReabrirLibroAbierto(QString *) override { return true; }
    void RefrescarListaLibros() override {}
    void ActivarMaster() override {}
    QString ElegirArchivoGuardar(const QString &, const QString &, const QString &, const QString &) override
    {
        return {};
    }
    QString ElegirArchivoAbrir(const QString &, const QString &) override { return {}; }
};
