// The contact key: the text that names one contact of the log grid in the
// same way on every station of a LAN team. Tombstones, the old key that
// an edit or a deletion carries to the other stations and the merge of
// two logs all compare these keys.
#pragma once

#include "logcore/log_grid.h"

#include <QString>

// The text with a to z in capitals and every other character as it is (an
// ñ or an accented letter stays): how the key is upper-cased, as every
// station of a team computes it. Names and places go into capitals with
// orv::MayusculasCp1252 instead.
QString MayusculasAZ(const QString &texto);

// CALL|yyyymmdd|hhnn|BAND|MODE: callsign, band and mode trimmed and with
// a-z in capitals; "/" taken out of the date, ":" and blanks out of the
// time.
QString ClaveQSO(const TStringGrid &grid, int fila);
// The same key from the five texts of a contact that is not (yet) a row.
QString ClaveDeCampos(const QString &call, const QString &fecha, const QString &hora, const QString &banda,
                      const QString &modo);
// The same key of a contact row (its 30 cells).
QString ClaveDeFila(const GridRow &fila);
