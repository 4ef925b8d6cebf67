#include "logcore/qso_key.h"

QString MayusculasAZ(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(char16_t(c.unicode() - 32));
    return r;
}

QString ClaveQSO(const TStringGrid &grid, int fila)
{
    QString fecha = grid.Cells(kColFecha, fila);
    fecha.remove(QLatin1Char('/'));
    QString hora = grid.Cells(kColUtc, fila);
    hora.remove(QLatin1Char(':'));
    hora.remove(QLatin1Char(' '));
    const QChar bar = QLatin1Char('|');
    return MayusculasAZ(grid.Cells(kColDistintivo, fila).trimmed()) + bar + fecha + bar + hora + bar +
           MayusculasAZ(grid.Cells(kColBanda, fila).trimmed()) + bar +
           MayusculasAZ(grid.Cells(kColModo, fila).trimmed());
}
