// A log book's contact file that another tool changed while the program
// had the book open (a sync tool that put its copy in place, or wrote over
// the file's bytes) is the truth: the program's own changes are added to
// what the file holds, and nothing of the file's is written over unseen.
//
// Three copies meet, contact by contact (a contact is known by its
// callsign, date, time, band and mode): the one this program last read or
// wrote (the base), the program's grid (mine) and the file as it is now.
// - A contact only the file has comes in.
// - A contact changed here and not in the file takes the change; one
//   changed in both keeps the file's.
// - A contact deleted here goes, unless the file changed it meanwhile.
// - A contact the file lacks is kept when this program has it: an older
//   copy put back looks exactly like a deletion elsewhere, and losing a
//   contact is the worse of the two.
// - A contact added here takes the next free number when the file gave
//   its number to another one.
// The contacts keep the grid's order; those only the file has follow them.
#pragma once

#include "logcore/log_grid.h"

#include <QStringList>

struct TMezclaLibro {
    // Titles, widths and entry row of `mio`, the contacts as above.
    GridSnapshot resultado;
    // The result is `mio` exactly: nothing came from the file.
    bool igualAMio = true;
    // The contacts the file brought, one line each ("EA2BBB 2024/03/06
    // 12:00 20M SSB").
    QStringList delFichero;
    // The contacts where the file and this program disagreed, with what
    // was kept ("...: cambiado aquí y en el fichero, queda el del fichero").
    QStringList conflictos;
};

TMezclaLibro MezclarLibro(const GridSnapshot &base, const GridSnapshot &mio, const GridSnapshot &fichero);
