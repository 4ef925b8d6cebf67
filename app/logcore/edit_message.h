// The EDITAR that carries one contact's change to the other stations,
// built in one place from the contact's row as it stands after the change:
// the contact editor, the edits other programs make, the master's relay of
// an edit it applied and the merge all send it so.
//
// It always carries the fields of the contact's key (CALL, BAND, MODE and
// SUBMODE, QSO_DATE, TIME_ON), then the changed columns among those an edit
// can carry, the row (ESTE), the key the contact had before the change
// (CLAVEOLD) and, when given, the contact's edit counter (EDICION). A
// column the message does not carry is one the change left alone, so two
// changes of different columns that cross both stand on every station.
#pragma once

#include "logcore/log_grid.h"

#include <QList>
#include <QString>

// The columns an edit can carry: every column a merge compares (1 to 29
// without the Unix time), except the entity columns 8 to 11, which every
// station looks up from the call and band it holds.
const QList<int> &ColumnasEditables();
// The field that carries a column ("COMMENT" for 27); empty for a column
// no edit carries.
QString EtiquetaDeColumna(int columna);
// The editable columns whose text differs between the two rows (a column
// missing in a row counts as empty).
QList<int> ColumnasCambiadas(const GridRow &antes, const GridRow &despues);

// The message; `columnas` are the changed columns to carry (the key's own
// go always), `contador` 0 for none.
QString MensajeEditarDeFila(const GridRow &fila, int este, const QString &claveOld,
                            const QList<int> &columnas, qint64 contador = 0);
