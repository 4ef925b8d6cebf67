// What the open log book holds here and its contact file does not: the
// contacts this program added, changed or deleted since it last wrote or
// read the file. A book another program took keeps them only here, so the
// operator is told which they are before anything could discard them.
#pragma once

#include "logcore/log_grid.h"

#include <QString>
#include <QStringList>

// One line per contact ("EA2BBB 2024/03/06 12:00 20M SSB: añadido aquí",
// "... cambiado aquí", "... borrado aquí"), in the grid's order, the
// deletions last. Empty when the grid and the file agree, or when this
// program never wrote nor read the file. The contact numbers are left out:
// a renumbering changes no contact.
QStringList CambiosFueraDelFichero(const TStringGrid &grid, const QString &rutaLbk);

// The lines for a box: at most `maximo` of them, then how many more.
QString ListaCambios(const QStringList &cambios, int maximo = 10);

// The box of a book another program took while it was open here: who
// holds it and what this program no longer does (MensajeLibroPerdido),
// then what of this program's is not in the file and how to get it back.
QString TextoLibroPerdido(const TStringGrid &grid, const QString &rutaLbk);
