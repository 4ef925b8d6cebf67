/*
 * Counts over the contact rows of the log grid and puts the figures into labels. Row 0 holds the
 * titles and the last row is the entry row, so the loops run from 1 to RowCount - 2. Counting and
 * showing are apart: EstadisticasLog returns figures that MostrarEstadisticas writes later, while
 * dameconfirmados does both steps in one call. Nothing is kept between calls, so the labels go
 * stale until a caller refreshes or clears them.
 */
#include "logcore/log_stats.h"

#include <QLabel>
#include <QSet>

#include <unordered_set>

namespace
{

void Put(QLabel *label, const QString &text)
{
    if (label)
        label->setText(text);
}

void Put(QLabel *label, int value)
{
    Put(label, QString::number(value));
}

// Distinct stored references first (equal references hold equal texts, and
// a column's repeated short values share one), then the few distinct texts
// case-folded.
int Distinct(const TStringGrid &grid, int column)
{
    std::unordered_set<GridCells::Ref> refs;
    // A grid of five rows gives last = 3, so rows 1 to 3 are read; with two rows or fewer the loop
    // does not run and the result is 0.
    const int last = grid.RowCount() - 2;
    for (int r = 1; r <= last; ++r)
        refs.insert(grid.CellRef(column, r));
    // Different references can still hold texts that differ only in case, such as "Eu" and "EU",
    // so the size of refs would count too many.
    QSet<QString> folded;
    for (const GridCells::Ref ref : refs)
        folded.insert(grid.Store().Data(ref).ToString().toCaseFolded());
    return int(folded.size());
}

} // namespace

std::optional<ConteoConfirmados> ContarConfirmados(const TStringGrid &grid)
{
    if (grid.RowCount() <= 2)
        return std::nullopt;
    const auto yes = [&](int col, int row) { return grid.CellData(col, row).Is("Y") ? 1 : 0; };
    ConteoConfirmados c;
    const int last = grid.RowCount() - 2;
    for (int r = 1; r <= last; ++r) {
        c.tarjetasRecibidas += yes(kColQslRec, r);
        c.eqslRecibidas += yes(kColEqslRc, r);
        c.tarjetasEnviadas += yes(kColQslEnv, r);
        c.eqslEnviadas += yes(kColEqslEn, r);
    }
    return c;
}

ResultadoEstadisticas EstadisticasLog(const TStringGrid &grid)
{
    ResultadoEstadisticas r;
    r.entidades = Distinct(grid, kColDxcc);
    r.continentes = Distinct(grid, kColCont);
    r.zonasCQ = Distinct(grid, kColCq);
    r.zonasITU = Distinct(grid, kColItu);
    r.contactos = std::max(0, grid.RowCount() - 2);
    return r;
}

void dameconfirmados(const TStringGrid &grid, const EtiquetasEstadisticas &labels)
{
    const std::optional<ConteoConfirmados> c = ContarConfirmados(grid);
    if (!c)
        return;
    Put(labels.Label59, c->tarjetasRecibidas);
    Put(labels.Label58, c->eqslRecibidas);
    Put(labels.Label57, c->Confirmados());
    Put(labels.Label65, c->tarjetasEnviadas);
    Put(labels.Label64, c->eqslEnviadas);
    Put(labels.Label61, c->Enviados());
}

void MostrarEstadisticas(const ResultadoEstadisticas &r, const EtiquetasEstadisticas &labels)
{
    Put(labels.Label34, r.entidades);
    Put(labels.Label42, r.continentes);
    Put(labels.Label37, r.contactos);
    Put(labels.Label44, r.zonasCQ);
    Put(labels.Label46, r.zonasITU);
}

void LimpiarEstadisticas(const EtiquetasEstadisticas &labels)
{
    // These are the five labels of MostrarEstadisticas and the six of dameconfirmados; one added
    // there but not here would keep the figure of the emptied log.
    for (QLabel *l :
         {labels.Label37, labels.Label34, labels.Label42, labels.Label44, labels.Label46, labels.Label61,
          labels.Label64, labels.Label65, labels.Label57, labels.Label58, labels.Label59})
        Put(l, QStringLiteral("--"));
}
