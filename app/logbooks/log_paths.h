// Where log books live: every log book is a header ("NAME.lbh") and a
// contact file ("NAME.lbk") in the folder "logs" of the program folder. A
// log-book name is a plain file name inside that folder, never a path.
#pragma once

#include <QString>
#include <QStringList>

// The folder "logs" of the program folder, without a trailing '/'.
QString CarpetaLogs();
// Creates the folder when it is missing. False when it cannot be created.
bool AsegurarCarpetaLogs(QString *error = nullptr);

// True when the name can be a log book's file name: not empty, no folder
// separator, no "..", no leading dot. Otherwise *mensaje holds the Spanish
// reason shown to the operator.
bool NombreLogValido(const QString &nombre, QString *mensaje = nullptr);

// CarpetaLogs()/nombre + ".lbh". The name must have passed NombreLogValido.
QString RutaCabeceraDe(const QString &nombre);
// The contact file of a header: its path with the last three characters
// replaced by "lbk".
QString RutaContactosDe(const QString &rutaCabecera);
// The path of an existing file of the folder "logs" whose name equals
// `fichero` ignoring letter case (the exact name wins); `fichero` itself in
// that folder when none exists. Log books copied from the original
// program's case-insensitive file system keep their mixed-case names.
QString BuscarEnLogs(const QString &fichero);

// The header files of the folder "logs" (names with their extension),
// sorted alphabetically without regard to case.
QStringList ListarCabeceras();

// True when both paths name the same existing file (links, hard links and
// other spellings of its path included).
bool MismoFichero(const QString &a, const QString &b);
