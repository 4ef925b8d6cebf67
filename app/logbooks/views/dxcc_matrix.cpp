/*
 * Builds the worked and confirmed matrix of one DXCC entity from the log grid, and the list of
 * entities to choose from. An item of ElementosEntidadesDxcc goes through ClaveEntidadDxcc to
 * become the key that CalcularMatrizDxcc compares with each log row. The band and mode lists fix
 * the column and row numbers, so their order is also the layout of the matrix.
 */
#include "logbooks/views/dxcc_matrix.h"

#include <QSet>

const QStringList &TitulosBandasDxcc()
{
    static const QStringList t = {
        QStringLiteral("160"), QStringLiteral("80"), QStringLiteral("60"), QStringLiteral("40"),
        QStringLiteral("30"),  QStringLiteral("20"), QStringLiteral("17"), QStringLiteral("15"),
        QStringLiteral("12"),  QStringLiteral("10"), QStringLiteral("6"),  QStringLiteral("4"),
        QStringLiteral("2"),   QStringLiteral("70"), QStringLiteral("23"), QStringLiteral("13")};
    return t;
}

const QStringList &BandasDxcc()
{
    // Must keep the order and length of TitulosBandasDxcc: the position is the column number, and
    // "70" and "70CM" are both at 13.
    static const QStringList b = {
        QStringLiteral("160M"), QStringLiteral("80M"),  QStringLiteral("60M"),  QStringLiteral("40M"),
        QStringLiteral("30M"),  QStringLiteral("20M"),  QStringLiteral("17M"),  QStringLiteral("15M"),
        QStringLiteral("12M"),  QStringLiteral("10M"),  QStringLiteral("6M"),   QStringLiteral("4M"),
        QStringLiteral("2M"),   QStringLiteral("70CM"), QStringLiteral("23CM"), QStringLiteral("13CM")};
    return b;
}

const QStringList &TitulosModosDxcc()
{
    static const QStringList m = {QStringLiteral("AM"), QStringLiteral("FM"), QStringLiteral("SSB"),
                                  QStringLiteral("CW"), QStringLiteral("MGM")};
    return m;
}

int ColumnaBandaDxcc(const QString &banda)
{
    return int(BandasDxcc().indexOf(banda));
}

int FilaModoDxcc(const QString &modo)
{
    const QStringList &m = TitulosModosDxcc();
    // The last title, MGM, is left out of the search because it is the answer for everything not
    // found: "CW" gives 3, "FT8" gives 4.
    for (int r = 0; r < kModosDxcc - 1; ++r)
        if (modo == m.at(r))
            return r;
    return kModosDxcc - 1;
}

QStringList ElementosEntidadesDxcc(const TReferenceTables &tablas)
{
    QStringList items;
    QSet<QString> vistos;
    for (const TEntityRow &row : tablas.Entidades()) {
        if (row.dxcc.isEmpty() && row.nombre.isEmpty())
            continue;
        const QString item = row.dxcc + QStringLiteral(" - ") + row.nombre;
        const QString clave = item.toCaseFolded();
        // Of two texts that differ only in case, the first in the table is kept with its own
        // spelling.
        if (vistos.contains(clave))
            continue;
        vistos.insert(clave);
        items.append(item);
    }
    return items;
}

QString ClaveEntidadDxcc(const QString &elemento)
{
    // "281 - SPAIN" gives "281". An item without a DXCC field begins with the blank, so its key is
    // empty.
    const qsizetype blanco = elemento.indexOf(QLatin1Char(' '));
    return blanco < 0 ? QString() : elemento.left(blanco);
}

MatrizDxcc CalcularMatrizDxcc(const QString &clave, const TStringGrid &log)
{
    MatrizDxcc m;
    m.fill(EstadoDxcc::NoTrabajado);
    const QString si = QStringLiteral("Y");
    for (int r = 0; r < log.RowCount(); ++r) {
        if (log.Cells(kColDxcc, r) != clave)
            continue;
        const int c = ColumnaBandaDxcc(log.Cells(kColBanda, r));
        if (c < 0)
            continue;
        // A 20M contact in CW is column 5, row 3, hence cell 5 * 5 + 3 = 28.
        EstadoDxcc &celda = m[size_t(CeldaDxcc(c, FilaModoDxcc(log.Cells(kColModo, r))))];
        // Only an untouched cell becomes worked, so a later contact without a card cannot lower a
        // confirmed one.
        if (celda == EstadoDxcc::NoTrabajado)
            celda = EstadoDxcc::Trabajado;
        if (log.Cells(kColQslRec, r) == si || log.Cells(kColEqslRc, r) == si)
            celda = EstadoDxcc::Confirmado;
    }
    return m;
}
