// "QSO`s con: " + call (TForm17): the contacts made with one callsign,
// listed when the operator double-clicks a call in the main window's list
// of matching calls. A double click on a line selects that contact in the
// log grid. A tool window that stays on top, shown without waiting.
#pragma once

#include "logcore/log_grid.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class TStringGridView;

class TForm17 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm17(QWidget *parent = nullptr);
    ~TForm17() override;

    // Six columns, no fixed rows or columns: callsign, date, UTC, band,
    // mode and the contact's row in the log grid (width 1). It always ends
    // with one empty row.
    TStringGrid StringGrid1{6, 1};
    TStringGridView *StringGrid1View = nullptr;

    // Caption, list (one entry per contact: callsign, date, UTC, band, mode,
    // log row) and show.
    void MostrarQSOs(const QString &titulo, const QList<QStringList> &filas);
    // Selects the listed contact of the selected line in the log grid;
    // nothing for the empty last line, or when the row is no longer in the
    // log grid.
    void StringGrid1DblClick();
};

extern TForm17 *Form17;
