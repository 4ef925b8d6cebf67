// What the QSL verbs share: the failure line and loading the contact the
// card is for.
#pragma once

#include "logcore/log_save.h"

#include <QString>

#include <algorithm>
#include <cstdio>

namespace qslverb
{

inline int Falla(const QString &texto)
{
    std::fprintf(stderr, "%s\n", qPrintable(texto));
    return 1;
}

// Loads the log book and selects contact `fila` (1 = the first); false with
// the Spanish reason when the file cannot be read or has no such contact.
inline bool CargarContacto(TStringGrid &rejilla, const QString &libro, int fila, QString *error)
{
    try {
        LoadStringGrid(rejilla, libro, false);
    } catch (const LogFileError &e) {
        *error = e.message();
        return false;
    }
    const int contactos = std::max(0, rejilla.RowCount() - 2);
    if (fila < 1 || fila > contactos) {
        *error = QStringLiteral("La fila %1 no existe: el log tiene %2 contactos.").arg(fila).arg(contactos);
        return false;
    }
    rejilla.SetRow(fila);
    return true;
}

} // namespace qslverb
