// What the operator does with contacts already in the log grid: the row
// menu, the hand-off to the contact editor, the paper-QSL marks, the calls
// window and the deletion with its tombstone and its message to the other
// stations. The handlers are TForm1 members (grid_commands.cpp); the texts
// and records they build are plain functions of the grid, here; the
// contact key and the editor's copy of a row come with this header.
#pragma once

#include "logbooks/contact_editor_row.h"
#include "logcore/log_grid.h"
#include "logcore/qso_key.h"
#include "stationlink/link_message.h"

#include <QList>
#include <QString>
#include <QStringList>

// The contacts of one callsign (column 1 exactly equal), in log order:
// callsign, date, time, band, mode and the log row number.
QList<QStringList> QSOsConIndicativo(const TStringGrid &grid, const QString &indicativo);
