// The journal of contacts added to a log book and not yet in its contact
// file. The add says "QSO Añadido" at once and the book is written behind
// it; while that write has not happened (a full disk retried every few
// seconds, or a stop in between), the contact would be in memory only. So
// each added contact is first written into the book's journal, a small
// file beside it ("logs/.NAME.lbk.altas"), through a temporary file that is
// flushed to the disk and renamed; it leaves the journal once a write of
// the book holds it. Opening the book puts back every contact of its
// journal that the file lacks, so a program stopped or killed before the
// book reached the disk loses none of them. When not even the journal can
// be written, the add does not say "QSO Añadido" but that the contact is
// in memory only, and the journal is written again at each try of the save.
//
// Programs that share the folder write the same journal (the one that held
// the book and the one that took it after): every change reads the file
// again under its write lock and keeps what another program put there, and
// nothing is written without that lock. A line that is no whole contact is
// kept aside (orv::ApartarLineasDanadas), never dropped.
//
// One line per contact: its 30 cells, separated by TAB, in UTF-8, with "\"
// written "\\", TAB "\t", CR "\r" and LF "\n".
#pragma once

#include "logcore/log_grid.h"

#include <QList>
#include <QString>

#include <cstdint>

QString RutaDiarioAltas(const QString &rutaLbk);

// Notes the contact just added to the open book's grid (its row's cells),
// before the save that writes it is asked for. False with *error when the
// journal could not be written: the contact is then in memory only until
// the book is on disk (it stays in the journal's memory, and the next write
// of the journal takes it).
bool AnotarAltaEnDiario(const QString &rutaLbk, const GridRow &fila, QString *error = nullptr);

// The contacts the journal of the book holds, oldest first (its file).
QList<GridRow> LeerDiarioAltas(const QString &rutaLbk);

// The book was read into the grid: every contact of its journal that the
// grid lacks (by its key), and that was not deleted here afterwards
// (ContactoBorradoAqui), goes in before the entry row, and is returned.
// The journal keeps them, and those the grid held already, until the next
// write of this grid holds them; the deleted ones leave it.
QList<GridRow> RecuperarDiarioAltas(TStringGrid &grid, const QString &rutaLbk);

// The contact file `rutaLbk` now holds the copy `serial` of the grid of
// generation `generacion`: the contacts noted before that copy was taken,
// in that generation, are on disk and leave the journal. The writers of
// the contact file call it.
void DiarioAltasGuardado(const QString &rutaLbk, uint64_t serial, uint32_t generacion);

// How many contacts noted for the book neither its file nor its journal's
// file holds: both writes failed, they are in memory only.
int AltasSoloEnMemoria(const QString &rutaLbk);

// The book is deleted: its journal goes too, file and memory, so a new
// book of the same name recovers none of the deleted one's contacts. False
// with *error when the file could not be removed.
bool BorrarDiarioAltas(const QString &rutaLbk, QString *error = nullptr);

// Writes the journal's file again when it lacks a contact it notes: true
// when it holds them all now (or there was nothing to write). It never
// waits for another program writing the file: false then, to be tried
// again.
bool ReintentarDiarioAltas(const QString &rutaLbk, QString *error = nullptr);
