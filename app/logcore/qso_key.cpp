/*
 * Names a contact by joining five of its fields with "|". ClaveQSO and ClaveDeFila only fetch the
 * cells, from the grid or from a separate row; ClaveDeCampos does all the normalising, so equal
 * cells give equal keys by either way.
 */
#include "logcore/qso_key.h"

QString MayusculasAZ(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(char16_t(c.unicode() - 32));
    return r;
}

QString ClaveDeCampos(const QString &call, const QString &fecha, const QString &hora, const QString &banda,
                      const QString &modo)
{
    // Only ":" and the plain blank go, so "12:34" and "1234" give the same field.
    QString h = hora;
    h.remove(u':').remove(u' ');
    return MayusculasAZ(call.trimmed()) + u'|' + QString(fecha).remove(u'/') + u'|' + h + u'|' +
           MayusculasAZ(banda.trimmed()) + u'|' + MayusculasAZ(modo.trimmed());
}

QString ClaveQSO(const TStringGrid &grid, int fila)
{
    return ClaveDeCampos(grid.Cells(kColDistintivo, fila), grid.Cells(kColFecha, fila),
                         grid.Cells(kColUtc, fila), grid.Cells(kColBanda, fila), grid.Cells(kColModo, fila));
}

QString ClaveDeFila(const GridRow &f)
{
    return ClaveDeCampos(f.value(kColDistintivo), f.value(kColFecha), f.value(kColUtc), f.value(kColBanda),
                         f.value(kColModo));
}
