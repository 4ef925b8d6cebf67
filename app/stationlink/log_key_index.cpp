/*
 * Counts the contact keys of one watched grid in a hash. Grid notifications mark the hash stale,
 * and the next lookup reads every row again; an add reported through Anadida only counts its own
 * row.
 */
#include "stationlink/log_key_index.h"

#include "logcore/qso_key.h"

#include <algorithm>

TIndiceClavesLog::~TIndiceClavesLog()
{
    if (grid_)
        grid_->RemoveListener(this);
}

void TIndiceClavesLog::Vigilar(TStringGrid &grid)
{
    if (grid_ == &grid)
        return;
    if (grid_)
        grid_->RemoveListener(this);
    grid_ = &grid;
    grid_->AddListener(this);
    sucio_ = true;
}

void TIndiceClavesLog::Leer()
{
    claves_.clear();
    // The last row is left out: 5 rows give contacts 1 to 3, and 2 rows give none.
    const int ultima = grid_->RowCount() - 2;
    claves_.reserve(std::max(ultima, 0));
    for (int f = 1; f <= ultima; ++f)
        if (!grid_->Cells(kColDistintivo, f).trimmed().isEmpty())
            ++claves_[ClaveQSO(*grid_, f)];
    sucio_ = false;
}

bool TIndiceClavesLog::Contiene(TStringGrid &grid, const QString &clave)
{
    Vigilar(grid);
    if (sucio_)
        Leer();
    return claves_.contains(clave);
}

void TIndiceClavesLog::Anadida(TStringGrid &grid, int fila, bool alDiaAntes)
{
    if (grid_ != &grid || !alDiaAntes)
        return;
    // Drops the stale mark the add's own notifications may have set.
    sucio_ = false;
    if (fila >= 1 && fila <= grid.RowCount() - 2 && !grid.Cells(kColDistintivo, fila).trimmed().isEmpty())
        ++claves_[ClaveQSO(grid, fila)];
}
