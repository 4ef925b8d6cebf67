// A contest log book as the main window holds it after opening it: the
// header read as the open reads it, and the score recounted over the whole
// log into the score table (row 0 "B", 1 "P", 2 "M"; column 8 the totals).
#pragma once

#include "logbooks/contest_scoring.h"
#include "logbooks/log_book_host.h"
#include "logbooks/log_header.h"
#include "logcore/callsign_lookup.h"
#include "logcore/shipped_tables.h"

inline ResultadoConcurso PuntuarConcurso(const QStringList &lineas, const AjustesCabecera &a,
                                         const TStringGrid &log, TablaPuntos *tabla)
{
    TCamposConcurso campos;
    TomarValoresConcurso(campos, a.valores);
    tabla->at(0, 0) = QStringLiteral("B");
    tabla->at(0, 1) = QStringLiteral("P");
    tabla->at(0, 2) = QStringLiteral("M");
    CargarTablaPuntos(lineas, *tabla);
    OrdenarTablaPuntos(*tabla);
    const auto tablas = CargarTablasEnviadas();
    return RecalcularConcurso(
        log, a.bandas, campos, [&tablas](const QString &c) { return DatosDeIndicativo(*tablas, c).dxcc; },
        *tabla);
}
