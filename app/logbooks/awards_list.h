// The awards list: the names of the awards (diplomas) the station knows,
// shared by the whole program and by every station of a LAN team, and the
// award references a contact carries.
//
// The names live in "diplomas.orv" in the program folder: Windows-1252
// text, one name per line, each ended by CR LF, in the order of the awards
// box, which keeps them sorted by DiplomaAntes. A reference is the
// reference text, " @ " and the award's name; a contact keeps its
// references in log column 28, each followed by "+".
#pragma once

#include <QString>
#include <QStringList>

// The awards file's path.
QString RutaDiplomas();

// The names of the awards file, line by line. A missing file is created
// empty (so the editor always opens) and gives an empty list. False, with
// *error, when the file exists but cannot be read.
bool LeerDiplomas(QStringList *nombres, QString *error = nullptr);
// Replaces the awards file with the names, one per line, through a
// temporary file and a rename. False, with *error, when it cannot be
// written; the old file then stays whole.
bool GuardarDiplomas(const QStringList &nombres, QString *error = nullptr);

// The one order of award names, wherever the list is sorted (the awards
// box of the editor, the list another station sends): letter case ignored,
// then, for names equal but for case, capitals first; the same on every
// machine, whatever its language settings.
bool DiplomaAntes(const QString &a, const QString &b);
void OrdenarDiplomas(QStringList &nombres);
// Where a name goes in a sorted list: after every name that does not come
// after it (an equal name goes after its twin).
int PosicionDiploma(const QStringList &ordenados, const QString &nombre);

// "<COMMAND:7>DIPLOMA " and one field "parameters" holding the field
// DIPLOMAS (every name, in list order, joined by "|") and "<EOR>": the whole
// list, not only a new name.
QString MensajeDiploma(const QStringList &nombres);

// One reference: referencia + " @ " + diploma.
QString ReferenciaDiploma(const QString &referencia, const QString &diploma);
// A reference split at its first " @ "; a text without one is all
// reference and no award.
void PartirReferencia(const QString &item, QString *referencia, QString *diploma);
