// Which other running program holds a lock on a file: the operator is told
// who keeps a log book, not only that someone does.
#pragma once

#include <QString>
#include <QStringList>

namespace orv
{

struct TProgramaConCandado {
    // Its executable's file name, followed by a blank and its first
    // argument when that one is no option (a command's verb, as in
    // "orvtool callbook-bulk"); empty when no holder is seen.
    QString nombre;
    // It is another copy of the desktop program itself.
    bool esElPrograma = false;
};

// The program of another process that holds an advisory lock (flock) on
// one of the files, as the system lists it; none when no other process of
// this machine's view holds one (a process of another namespace, or a lock
// of this process's own). It reads the system's lock table: slow enough to
// be kept outside any lock of the caller's.
TProgramaConCandado ProgramaConCandado(const QStringList &rutas);

} // namespace orv
