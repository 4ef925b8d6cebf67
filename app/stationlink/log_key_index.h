// The contact keys of the open log grid, for the question "is this contact
// in the log already?" asked for every contact another station sends. The
// keys are read once and kept while the grid only grows by the contacts
// added through here; any other change of a key column (an edit, a
// deletion, a sort, a load) has them read again at the next question.
#pragma once

#include "logcore/log_grid.h"

#include <QHash>
#include <QString>

class TIndiceClavesLog : private GridListener
{
  public:
    TIndiceClavesLog() = default;
    ~TIndiceClavesLog() override;
    TIndiceClavesLog(const TIndiceClavesLog &) = delete;
    TIndiceClavesLog &operator=(const TIndiceClavesLog &) = delete;

    // A contact row of `grid` has this key (ClaveQSO).
    bool Contiene(TStringGrid &grid, const QString &clave);
    // Whether the keys held are those of the grid as it stands.
    bool AlDia() const { return grid_ && !sucio_; }
    // The contact just added in `fila`, the grid's only change since the
    // keys were last up to date (`alDiaAntes`, AlDia() before the add).
    void Anadida(TStringGrid &grid, int fila, bool alDiaAntes);

  private:
    void Vigilar(TStringGrid &grid);
    void Leer();
    void GridReset() override { sucio_ = true; }
    void GridRowsRemoved() override { sucio_ = true; }
    void GridCellChanged(int col, int /*row*/) override { sucio_ = sucio_ || (col >= 1 && col <= 5); }
    void GridRowsChanged(int /*first*/, int /*last*/) override { sucio_ = true; }
    void GridDestroyed() override { grid_ = nullptr; }

    TStringGrid *grid_ = nullptr;
    bool sucio_ = true;
    QHash<QString, int> claves_; // key -> rows that have it
};
