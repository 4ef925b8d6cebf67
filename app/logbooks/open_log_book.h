// Opening a log book into the main window, shared by the log-book window's
// "&Abrir Log" and the main window's AbreLog, and the pieces the creation
// of a new log book reuses.
//
// An open reads and checks everything first (the header, its operator
// count, the whole contact file) and only then changes the settings dialog
// and the main window: a header or contact file that cannot be used is
// refused with the previous log book still open, its paths unchanged, so no
// later save can write into the wrong file.
#pragma once

#include <QString>
#include <QStringList>

class LogBookHost;

// The next serial number after an open: start with the number of contacts
// + 1 and walk the contact rows once from the top, adding 1 whenever a
// row's number (trimmed, a whole number) equals the current value.
// `numerales` holds column 0 of the contact rows in grid order.
int CalcularProgresivo(const QStringList &numerales);

// The main window's caption while a log book is open: the program's name
// and version + " (Beta) Pendral [" + the contact file's name without its
// extension + "]".
QString TituloConLibro(const QString &rutaContactos);

// Starts the external-program interface after an open or a creation when
// the setting QSOExterno is exactly "TRUE": status panel 5, the menu tick,
// the balloon on the log-book window's tray icon and its 5 s timer; on
// failure the Spanish message and everything back off.
void IniciarApiSiProcede(LogBookHost &host, const QString &qsoExterno);

struct OpcionesApertura {
    // The log-book window upgrades headers older than 92 lines in memory.
    bool actualizarAntigua = false;
    // The log-book window refuses a header whose operator count is not a
    // whole number; AbreLog reads it as no operators.
    bool cuentaEstricta = false;
    // The log-book window ends the station link after an open.
    bool terminarEnlace = false;
};

// Opens the log book whose header is at rutaCabecera. False with *error
// (Spanish) when it was refused; nothing has changed then.
bool AbrirLibro(LogBookHost &host, const QString &rutaCabecera, const OpcionesApertura &opciones,
                QString *error = nullptr);

// What the operator is shown when a log book could not be opened, by the
// log-book window's "&Abrir Log" and by the start with --abrir alike: the
// book by its name, then the reason (which names the file at fault).
QString TextoLibroNoAbierto(const QString &nombre, const QString &motivo);

// The main window's open of a log book by name (no folder, no extension),
// used by the station link's resynchronisation and master download. An
// empty name only refreshes the entry panel from the grid as it is. A name
// that is not a plain file name inside "logs" is refused. False with
// *error when it was refused; the previous log book then stays open.
bool AbreLog(const QString &log, QString *error = nullptr);

// The steps after the contacts are in the grid: band, mode, frequency and
// operator from the last contact, sort selectors, serial number, the
// frequency title repair, factor, score table tidy and recount, selection.
void RefrescarTrasApertura(LogBookHost &host, const QStringList &cabecera, bool concurso);
