/*
 * Builds label queue rows from a log grid or a loaded copy, and derives callsign counts and
 * per-label groups from the queue. The feeding functions first collect complete rows in a list,
 * then append them in one step that keeps an empty row at the end. Nothing is remembered between
 * calls: the state sits in the grids the caller passes. AgruparCola writes queue row numbers as
 * text and LeerGrupos turns that text back into numbers, so the queue's rows must keep their
 * places between the two.
 */
#include "qslprint/label_queue.h"

#include "logcore/log_order.h"

#include <QHash>

#include <algorithm>

namespace cola
{

namespace
{

const QString kSi = QStringLiteral("SI");
const QString kNo = QStringLiteral("NO");

// Callsigns that differ only in letter case are one station.
QString Clave(const QString &indicativo)
{
    return indicativo.toCaseFolded();
}

// Any received mark other than exactly "Y", a lower-case "y" or a blank included, gives "PSE".
GridRow FilaDesdeLog(const TStringGrid &log, int fila, Estacion estacion)
{
    GridRow r(kColumnas);
    r[kImpr] = kSi;
    r[kPara] = log.Cells(kColDistintivo, fila);
    r[kVia] = log.Cells(kColQslInfo, fila);
    r[kFecha] = log.Cells(kColFecha, fila);
    r[kUtc] = log.Cells(kColUtc, fila);
    r[kBanda] = log.Cells(kColBanda, fila);
    r[kModo] = log.Cells(kColModo, fila);
    r[kRst] = log.Cells(kColRstE, fila);
    r[kQsl] =
        log.Cells(kColQslRec, fila) == QLatin1String("Y") ? QStringLiteral("TNX") : QStringLiteral("PSE");
    // Reads r[kQsl], so it has to follow the assignment above. With Vacia neither test holds and
    // the cell keeps its default empty text.
    if (estacion == Estacion::Siempre || (estacion == Estacion::SoloPse && r[kQsl] == QLatin1String("PSE")))
        r[kEstacion] = log.Cells(kColOperador, fila);
    return r;
}

// Appends filled rows in one step: the queue's last row takes the first,
// and an empty row ends the queue again.
void AnadirFilas(TStringGrid &cola, QList<GridRow> filas)
{
    if (filas.isEmpty())
        return;
    GridUpdate actualizacion(cola);
    if (cola.ColCount() != kColumnas)
        cola.SetColCount(kColumnas);
    // With 3 rows destino is 2; two new rows make the count 2 + 2 + 1 = 5, fill rows 2 and 3 and
    // leave row 4 empty. A grid without rows starts at 0.
    int destino = std::max(0, cola.RowCount() - 1);
    cola.SetRowCount(destino + int(filas.size()) + 1);
    for (GridRow &f : filas)
        cola.SetRowCells(destino++, std::move(f));
    cola.SetRowCells(destino, GridRow(kColumnas));
}

} // namespace

const QList<int> &AnchosColumnas()
{
    static const QList<int> anchos = {41, 73, 71, 61, 49, 57, 53, 46, 51, 64};
    return anchos;
}

void PrepararCola(TStringGrid &cola)
{
    cola.SetColCount(kColumnas);
    if (cola.RowCount() == 0)
        cola.SetRowCount(1);
    cola.SetFixedRows(0);
    cola.SetFixedCols(0);
    for (int c = 0; c < kColumnas; ++c)
        cola.SetColWidths(c, AnchosColumnas().at(c));
    cola.SetDefaultRowHeight(18);
}

void VaciarCola(TStringGrid &cola)
{
    GridUpdate actualizacion(cola);
    cola.SetRowCount(1);
    cola.SetRowCells(0, GridRow(cola.ColCount()));
}

void AnadirDesdeLog(TStringGrid &cola, const TStringGrid &log, int fila, Estacion estacion)
{
    AnadirFilas(cola, {FilaDesdeLog(log, fila, estacion)});
}

void LlenarConLog(TStringGrid &cola, const TStringGrid &log, Estacion estacion)
{
    // The rows are complete before the queue is emptied. A log of 5 rows gives rows 1 to 3; one of
    // 2 rows or fewer leaves the queue empty.
    QList<GridRow> filas;
    for (int r = 1; r <= log.RowCount() - 2; ++r)
        filas.append(FilaDesdeLog(log, r, estacion));
    GridUpdate actualizacion(cola);
    VaciarCola(cola);
    AnadirFilas(cola, std::move(filas));
}

int FilasContacto(const TStringGrid &cola)
{
    return std::max(0, cola.RowCount() - 1);
}

void MarcarTodas(TStringGrid &cola, const QString &marca)
{
    GridUpdate actualizacion(cola);
    for (int r = 0; r < FilasContacto(cola); ++r)
        cola.SetCell(kImpr, r, marca);
}

bool AlternarMarca(TStringGrid &cola, int fila)
{
    if (fila < 0 || fila >= FilasContacto(cola))
        return false;
    cola.SetCell(kImpr, fila, cola.Cells(kImpr, fila) == kSi ? kNo : kSi);
    return true;
}

void InsertRow(TStringGrid &grid)
{
    GridUpdate actualizacion(grid);
    const int filas = grid.RowCount();
    grid.SetRowCount(filas + 1);
    // Copies from the bottom up, so each row is read before it is overwritten; from the top down,
    // row 0 would spread over the whole grid.
    for (int r = filas; r > 0; --r)
        grid.SetRowCells(r, grid.RowCells(r - 1));
    grid.SetRowCells(0, GridRow(grid.ColCount()));
}

void ContarIndicativos(const TStringGrid &cola, TStringGrid &cuentas)
{
    QList<QString> indicativos;
    QList<int> numeros;
    // Maps the folded callsign to its index in the two parallel lists. "EA1X", "ea1x", "EA2Y" give
    // "EA1X" with 2 and "EA2Y" with 1.
    QHash<QString, int> posicion;
    for (int r = 0; r < cola.RowCount(); ++r) {
        // Rows marked "NO" still count; the empty last row drops out here.
        if (cola.Cells(kImpr, r).isEmpty())
            continue;
        const QString &indicativo = cola.Cells(kPara, r);
        const auto it = posicion.constFind(Clave(indicativo));
        if (it != posicion.constEnd()) {
            ++numeros[*it];
            continue;
        }
        posicion.insert(Clave(indicativo), int(indicativos.size()));
        indicativos.append(indicativo);
        numeros.append(1);
    }

    GridUpdate actualizacion(cuentas);
    cuentas.SetColCount(2);
    // The sort leaves the grid's last row where it is: one spare row ends
    // the grid while it sorts and goes afterwards.
    cuentas.SetRowCount(int(indicativos.size()) + 1);
    cuentas.SetFixedRows(0);
    cuentas.SetFixedCols(0);
    for (int i = 0; i < indicativos.size(); ++i)
        cuentas.SetRowCells(i, {indicativos.at(i), QString::number(numeros.at(i))});
    cuentas.SetRowCells(int(indicativos.size()), GridRow(2));
    Sortgrid(cuentas, 0, 1);
    // Without callsigns this asks for 0 rows, so callers check the row count before they select or
    // read a row.
    cuentas.SetRowCount(int(indicativos.size()));
}

void FiltrarDesdeCopia(TStringGrid &cola, const TStringGrid &copia, const QString &indicativo)
{
    QList<GridRow> filas;
    for (int r = 0; r <= copia.RowCount() - 2; ++r) {
        if (copia.Cells(kPara, r) != indicativo)
            continue;
        GridRow f(kColumnas);
        // The copy's own mark is not carried over: a row marked "NO" there comes back as "SI".
        f[kImpr] = kSi;
        for (int c = kPara; c < kColumnas; ++c)
            f[c] = copia.Cells(c, r);
        filas.append(f);
    }
    GridUpdate actualizacion(cola);
    VaciarCola(cola);
    AnadirFilas(cola, std::move(filas));
}

void FiltrarDesdeLog(TStringGrid &cola, const TStringGrid &log, const QString &indicativo)
{
    QList<GridRow> filas;
    for (int r = 0; r <= log.RowCount() - 2; ++r)
        if (log.Cells(kColDistintivo, r) == indicativo)
            filas.append(FilaDesdeLog(log, r, Estacion::SoloPse));
    GridUpdate actualizacion(cola);
    VaciarCola(cola);
    AnadirFilas(cola, std::move(filas));
}

void AgruparCola(const TStringGrid &cola, int qsosPorEtiqueta, TStringGrid &grupos)
{
    struct Grupo {
        QString indicativo;
        QString filas;
        int cuantas = 0;
    };
    // A limit of zero or below is treated as one contact per label.
    const int tope = std::max(1, qsosPorEtiqueta);
    QList<Grupo> hechos;
    QHash<QString, int> ultimo; // callsign -> the group of it made last
    for (int r = 0; r < cola.RowCount(); ++r) {
        if (cola.Cells(kImpr, r) != kSi)
            continue;
        const QString &indicativo = cola.Cells(kPara, r);
        const auto it = ultimo.constFind(Clave(indicativo));
        // With a limit of 2, rows 0, 3 and 7 of one callsign become "0 3" and "7": the third finds
        // its group full and opens another.
        if (it != ultimo.constEnd() && hechos.at(*it).cuantas < tope) {
            Grupo &g = hechos[*it];
            g.filas += QLatin1Char(' ') + QString::number(r);
            ++g.cuantas;
            continue;
        }
        // Insert replaces the index stored for this callsign, so later rows go to the new group.
        // The size is taken before the append and is therefore the new group's index.
        ultimo.insert(Clave(indicativo), int(hechos.size()));
        hechos.append({indicativo, QString::number(r), 1});
    }

    GridUpdate actualizacion(grupos);
    grupos.SetColCount(2);
    grupos.SetRowCount(int(hechos.size()) + 1);
    grupos.SetFixedRows(0);
    grupos.SetFixedCols(0);
    grupos.SetRowCells(0, GridRow(2));
    for (int i = 0; i < hechos.size(); ++i) {
        const Grupo &g = hechos.at(hechos.size() - 1 - i);
        grupos.SetRowCells(i + 1, {g.indicativo, g.filas});
    }
}

QList<QList<int>> LeerGrupos(const TStringGrid &grupos, int filasCola, int maximo)
{
    QList<QList<int>> r;
    for (int g = 1; g < grupos.RowCount(); ++g) {
        QList<int> filas;
        const QStringList numeros = grupos.Cells(1, g).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString &n : numeros) {
            bool ok = false;
            const int fila = n.toInt(&ok);
            // Numbers past the limit are dropped, not moved to another group. With 5 queue rows,
            // "0 3 x 9" yields 0 and 3; a group left with no number is omitted.
            if (ok && fila >= 0 && fila < filasCola && filas.size() < maximo)
                filas.append(fila);
        }
        if (!filas.isEmpty())
            r.append(filas);
    }
    return r;
}

} // namespace cola
