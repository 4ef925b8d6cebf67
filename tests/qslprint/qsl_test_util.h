// Helpers of the QSL tests: a program folder of their own, a log grid with
// contacts, the layout file's lines.
#pragma once

#include "orv_test.h"

#include "logcore/log_grid.h"
#include "logcore/log_save.h"
#include "platform/text_codec.h"
#include "qslprint/card_layout.h"

#include <QStringList>

namespace qsltest
{

inline QString Datos(const QString &nombre)
{
    return orvtest::SourceDir() + QStringLiteral("/tests/qslprint/data/") + nombre;
}

// A log grid with a title row, `contactos` contact rows and the entry row.
// Contact i (1-based) has callsign "EA1AA" + i, date 2024/05/0i, time
// 1i:00, band 20M, mode SSB, report 59, name "Nombre i", operator EA4XYZ,
// address "dx<i>@example.com".
inline void LlenarLog(TStringGrid &g, int contactos)
{
    g.SetColCount(30);
    g.SetRowCount(contactos + 2);
    for (int c = 0; c < 30; ++c)
        g.SetCell(c, 0, QStringLiteral("T%1").arg(c));
    for (int i = 1; i <= contactos; ++i) {
        g.SetCell(kColNumeral, i, QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')));
        g.SetCell(kColDistintivo, i, QStringLiteral("EA1AA%1").arg(i));
        g.SetCell(kColUtc, i, QStringLiteral("1%1:00").arg(i));
        g.SetCell(kColFecha, i, QStringLiteral("2024/05/0%1").arg(i));
        g.SetCell(kColBanda, i, QStringLiteral("20M"));
        g.SetCell(kColModo, i, QStringLiteral("SSB"));
        g.SetCell(kColRstE, i, QStringLiteral("59"));
        g.SetCell(kColOperador, i, QStringLiteral("EA4XYZ"));
        g.SetCell(kColQslEnv, i, QStringLiteral("N"));
        g.SetCell(kColNombre, i, QStringLiteral("Nombre %1").arg(i));
        g.SetCell(kColDireccion2, i, QStringLiteral("Calle %1").arg(i));
        g.SetCell(kColCp, i, QStringLiteral("3300%1").arg(i));
        g.SetCell(kColPais, i, QStringLiteral("País %1").arg(i));
        g.SetCell(kColEmail, i, QStringLiteral("dx%1@example.com").arg(i));
    }
    g.SetRow(1);
}

inline QStringList LineasArchivo(const QString &ruta)
{
    return orv::SplitLines(orv::DecodeText(orvtest::ReadAll(ruta)));
}

inline void EscribirLineas(const QString &ruta, const QStringList &lineas)
{
    orvtest::WriteAll(ruta, orv::ToCp1252(orv::JoinLinesCrLf(lineas)));
}

} // namespace qsltest
