// What the backups of log books (the archive on disk and the club's cloud)
// need of the rest of the program: the folder "logs" and its name rule,
// the open log book, the log-book window's list, the file dialogs. The
// main window provides the program's host at start-up; tests and tools
// install their own. Every call runs on the UI thread.
#pragma once

#include <QString>
#include <QStringList>

class CopiasHost
{
  public:
    virtual ~CopiasHost() = default;

    // The folder "logs" of the program folder, without a trailing '/'.
    virtual QString CarpetaLogs() const = 0;
    // The log-book name rule; *mensaje holds the Spanish reason on refusal.
    virtual bool NombreLibroValido(const QString &nombre, QString *mensaje) const = 0;

    // The open log book: rows of the log grid (titles and entry row
    // included), its contact file and its header file ("" or "---": none).
    virtual int FilasLog() const = 0;
    virtual QString ArchivoLogActual() const = 0;
    virtual QString CabeceraLogActual() const = 0;
    // Writes the log grid into the open contact file now. False with
    // *error (Spanish) when it could not be written.
    virtual bool GuardarLibroAbierto(QString *error) = 0;
    // Reads the open log book again from its files (they were replaced).
    // False with *error (Spanish) when it could not be opened.
    virtual bool ReabrirLibroAbierto(QString *error) = 0;
    // The log-book window re-reads the folder "logs" into its list.
    virtual void RefrescarListaLibros() = 0;
    // Enables the menu item "Master".
    virtual void ActivarMaster() = 0;

    // File dialogs: the chosen path, or empty when cancelled.
    virtual QString ElegirArchivoGuardar(const QString &titulo, const QString &filtro,
                                         const QString &extension, const QString &propuesto) = 0;
    virtual QString ElegirArchivoAbrir(const QString &titulo, const QString &filtro) = 0;
};

// The host in force: the one a test or tool installed, else the program's.
CopiasHost *AnfitrionCopias();
// The program's own (the main window installs it); nullptr removes it.
void SetCopiasHostPrograma(CopiasHost *host);
// Installs a host over the program's; nullptr restores the program's. The
// caller keeps ownership.
void SetCopiasHost(CopiasHost *host);

// True when the file is one of the open log book's two files.
bool EsDelLibroAbierto(const CopiasHost &host, const QString &ruta);
// After log-book files were replaced: the open log book is read again when
// one of them was its own (so its next save cannot put the old contents
// back), and the log-book window's list is refreshed. False with *error
// (Spanish) when the open book could not be read again.
bool TrasReemplazarLibros(CopiasHost &host, const QStringList &rutas, QString *error);
