/*
 * Works out from the log which CB divisions were worked and confirmed, and puts the two counts
 * into a text. CalcularDivisiones copies the division table into result rows, reads the division
 * number from each callsign with NumeroDivisionCB and raises the state of the matching row. States
 * only rise, from empty to worked to confirmed, so the order of the contacts does not change the
 * result.
 */
#include "logbooks/views/cb_divisions.h"

#include <QHash>

int NumeroDivisionCB(const QString &indicativo)
{
    int n = 0;
    for (qsizetype i = 0; i < indicativo.size() && i < 3; ++i) {
        const char16_t u = indicativo.at(i).unicode();
        if (u < u'0' || u > u'9')
            break;
        // For "161AB" n goes 1, 16, 161.
        n = n * 10 + int(u - u'0');
    }
    return n;
}

EstadisticaDivisiones CalcularDivisiones(const std::vector<TDivisionRow> &tabla, const TStringGrid &log)
{
    EstadisticaDivisiones e;
    e.filas.reserve(tabla.size());
    // The first row of each number, as a search from the top finds it.
    QHash<QString, int> fila;
    for (const TDivisionRow &d : tabla) {
        if (!fila.contains(d.numero))
            fila.insert(d.numero, int(e.filas.size()));
        e.filas.push_back({d.numero, d.nombre, QString()});
    }

    const QString si = QStringLiteral("Y");
    QHash<int, int> cache; // division number -> grid row (-1: none)
    for (int r = 1; r < log.RowCount(); ++r) {
        const int d = NumeroDivisionCB(log.Cells(kColDistintivo, r));
        if (d == 0)
            continue;
        auto it = cache.constFind(d);
        // The number is matched as plain decimal text, so "030X" gives 30 and looks for the row
        // "30". A miss is cached as -1 and the table is not searched again for that number.
        if (it == cache.constEnd())
            it = cache.insert(d, fila.value(QString::number(d), -1));
        if (it.value() < 0) {
            ++e.sinDivision;
            continue;
        }
        QString &estado = e.filas[size_t(it.value())].estado;
        // Confirmed is the last state; leaving here keeps a second card from counting the division
        // twice.
        if (estado == kDivisionConfirmada)
            continue;
        if (estado.isEmpty()) {
            estado = kDivisionTrabajada;
            ++e.trabajadas;
        }
        // No "else" before this: a first contact that already has a card raises both counts, so
        // confirmed divisions are among the worked ones.
        if (log.Cells(kColQslRec, r) == si || log.Cells(kColEqslRc, r) == si) {
            estado = kDivisionConfirmada;
            ++e.confirmadas;
        }
    }
    return e;
}

QString ResumenDivisiones(const EstadisticaDivisiones &e)
{
    return QStringLiteral("Estadísticas del log:\nEntidades Trabajadas:  ") + QString::number(e.trabajadas) +
           QStringLiteral("\nEntidades Confirmadas: ") + QString::number(e.confirmadas);
}
