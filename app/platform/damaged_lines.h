// Files of ours that hold one record a line and are rewritten whole (the
// waiting datagrams, a book's journal of added contacts): a line that
// cannot be read (written by a damaged disk, a sync tool or a hand) is
// never dropped when the file is written again. It is kept aside, whole, in
// a file beside it (its name + ".danadas"), and said in Spanish; where it
// cannot be kept aside it stays in the file, so the file is not deleted
// while it holds such a line.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace orv
{

// `ruta` + ".danadas".
QString RutaLineasDanadas(const QString &ruta);

// The lines of `ruta` that could not be read go to its ".danadas" file,
// those it lacks added at its end (written anew through a temporary file,
// flushed to the disk), and each addition is said: one line in
// Orv_error.log and the status line. The caller holds the write lock of
// `ruta`. True when every one of them is there now; false with *error when
// they could not be kept aside (said too): the caller keeps them in `ruta`.
bool ApartarLineasDanadas(const QString &ruta, const QList<QByteArray> &lineas, QString *error = nullptr);

} // namespace orv
