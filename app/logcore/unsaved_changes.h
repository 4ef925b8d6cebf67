// What the open log book holds here and its contact file does not: the
// contacts this program added, changed or deleted that the file, as it is
// on disk now, lacks. A book another program took keeps them only here, and
// so does a book a sync tool put back from an older copy (the file then
// lacks even what this program had saved), so the operator is told which
// they are before anything could discard them.
#pragma once

#include "logcore/log_grid.h"

#include <QString>
#include <QStringList>

#include <functional>

// One line per contact ("EA2BBB 2024/03/06 12:00 20M SSB: añadido aquí",
// "... cambiado aquí", "... borrado aquí"), in the grid's order, the
// deletions last, against the file read now: a contact of the grid the file
// lacks was added here, one the file holds otherwise was changed here, and
// one the file holds and the grid does not was deleted here when this
// program had it (in the copy it last wrote or read, or as a deletion it
// noted; see SetBorradoAquiHook) — one the file got from elsewhere is no
// change of this program's, and reading the file loses nothing of it. A
// file that is missing or cannot be read holds nothing. Empty when the
// grid and the file agree, or when this program never wrote nor read the
// file. The contact numbers are left out: a renumbering changes no contact.
QStringList CambiosFueraDelFichero(const TStringGrid &grid, const QString &rutaLbk);

// A contact as the operator's lists name it: "EA2BBB 2024/03/06 12:00 20M
// SSB" (its empty parts left out).
QString ContactoEnTexto(const GridRow &fila);
// Two rows hold the same texts (empty cells at their end do not count).
bool MismasCeldas(GridRow a, GridRow b);
// The contact rows of a copy of the log grid: every row but the titles and
// the entry row.
QList<GridRow> Contactos(const GridSnapshot &copia);

// Whether this program deleted the contact of key `clave` from the book
// whose contact file is rutaLbk (the station's tombstones know): the main
// window installs it. Pass nullptr to remove it.
void SetBorradoAquiHook(std::function<bool(const QString &rutaLbk, const QString &clave)> hook);
// What that hook says (false without one).
bool ContactoBorradoAqui(const QString &rutaLbk, const QString &clave);

// The lines for a box: at most `maximo` of them, then how many more.
QString ListaCambios(const QStringList &cambios, int maximo = 10);

// The box of a book another program took while it was open here: who
// holds it and what this program no longer does (MensajeLibroPerdido),
// then what of this program's is not in the file and how to get it back.
QString TextoLibroPerdido(const TStringGrid &grid, const QString &rutaLbk);
