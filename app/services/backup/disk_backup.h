// The backup of every log book of the station in one ZIP archive on disk
// (extension ".bkz"): flat, each contact file (".lbk") and header file
// (".lbh") of the folder "logs" under its bare name, Deflate-compressed.
//
// The archive is written through a temporary file and renamed into place.
// A restore reads and checks the whole archive before it writes anything,
// takes only plain "*.lbk"/"*.lbh" names (no folder, no "..", no absolute
// path, no link) whose content is what the name says, and writes each file
// through the atomic writer; every other entry is refused and reported (a
// refused file takes the other file of its book with it). A book another
// program holds is left alone; every other book is held while its files
// are written.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

class CopiasHost;

// "CopiaSeguridad_" + the local date in the locale's short format, a blank
// and the time in its long format (left out at exactly midnight), with "/"
// and ":" removed and blanks turned into "_", + ".bkz".
QString NombreCopiaPropuesto(const QDateTime &local, const QLocale &locale = QLocale::system());

// The files of the folder that go into a backup, sorted by name: regular
// files only, never a link.
QStringList FicherosDeCopia(const QString &carpetaLogs);

// Writes the archive of the folder's log-book files to `archivo` (an
// existing file is replaced only once the new one is complete). The number
// of files archived, or -1 with *error (Spanish).
int CrearCopiaLibros(const QString &carpetaLogs, const QString &archivo, QString *error);

// True when an archive entry may be restored: a plain file name ending in
// ".lbk" or ".lbh" (any case).
bool EntradaDeCopiaValida(const QString &nombre);
// True when the content is what the entry's name says: a contact file the
// program reads as a log grid, or a header (lines of text, each ended).
bool ContenidoDeCopiaValido(const QString &nombre, const QByteArray &datos);

struct TRestauracion {
    QStringList restaurados; // full paths written, in archive order
    QStringList rechazados;  // entry names refused, in archive order
    QStringList motivos;     // why each of rechazados was refused (Spanish), same order
    // Books left as they are because another program of the folder has
    // them open (their entries are among rechazados too), each once, named
    // as in the archive.
    QStringList retenidos;
    // Where each of retenidos is open ("en otro OrvDesktop que usa esta
    // misma carpeta", "en otro programa de esta misma carpeta (orvtool
    // callbook-bulk)"), same order.
    QStringList lugares;
};

// Why the restore left things out, one line each: a sentence for each book
// another program holds ("DIARIO no se recupera: está abierto en otro
// OrvDesktop..."), then "NAME: reason" for every other entry refused.
QStringList MotivosRestauracion(const TRestauracion &r);
// What the restore tells the operator once it is done: how many books came
// back and, for what was left out, the lines of MotivosRestauracion.
QString TextoRestauracion(const TRestauracion &r);

// Restores the archive into the folder. An archive that cannot be read
// whole changes nothing. A file of the folder whose name differs from an
// entry's only in letter case is the one replaced. False with *error
// (Spanish) on failure; when a write fails the files written before it
// stay restored (listed in the result).
bool RestaurarCopiaLibros(const QString &archivo, const QString &carpetaLogs, TRestauracion &resultado,
                          QString *error);

// The two commands of the main window ("Crear Copia de Seguridad",
// "Recuperar Copia de Seguridad").
void CrearCopiadeSeguridaddetodo1Click(CopiasHost &host);
void RecuperarCopiadeSeguridad1Click(CopiasHost &host);
