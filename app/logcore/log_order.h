// Order and numbering of the log grid: the operator's sort by one of 13
// keys, the chronological sort and the renumbering that the station link
// uses to bring shared logs into one order, and the manual renumbering.
// None of it saves the contact file; the next save carries the new order.
//
// Every sort compares texts as the user's locale does, without regard to
// letter case, numbers included ("10M" < "160M" < "20M"; contact 100000
// sorts before 99999). Sorts are stable and O(n log n): rows with equal
// keys keep their order, in both directions.
#pragma once

#include "logcore/log_grid.h"

#include <QSet>
#include <QString>
#include <QStringList>

class QComboBox;

// Sorts the rows from the grid's first non-fixed row to RowCount-2 (the last
// row, the entry row, never moves) by column SortCol; by != 0 ascending.
// For column 3 the value is the date without "/" followed by the time
// (column 2) without ":". Any grid can be given.
void Sortgrid(TStringGrid &Grid, int SortCol, unsigned char by);

// Sorts rows L to R ascending by one column.
void QuickSort(TStringGrid &StringGrid, int Column, int L, int R);

// Column 0 of every contact row r (1 to RowCount-2) := r, padded with
// leading zeros to 5 digits (longer numbers unchanged).
void ReenumerarLog(TStringGrid &grid);

// The chronological key of a contact row: "yyyymmddhhnn|CALL|BAND|MODE|
// freq|rstE|rstR|locator|comment" (call, band and mode upper case; every
// field trimmed; tabs and line breaks become blanks).
QString ClaveOrdenFecha(const TStringGrid &grid, int ARow);

// With two contacts or more: sorts the contacts by ClaveOrdenFecha (equal
// keys by their row numbers compared as text) and traces "Log ordenado por
// fecha (n QSOs)" to Orv_sync.log.
void OrdenarLogPorFecha(TStringGrid &grid);

// The manual "Re-Enumerar log": refused with a message while the station
// link is active; otherwise renumbers when a contact row is selected and
// traces "Log reenumerado manualmente". True when it renumbered.
bool ReenumerarLogManual(TStringGrid &grid, bool enlaceSincroActivo);

// The contact numbers a book holds, and a free one for a contact put in
// whose number another contact took ("7" and "00007" are one number).
class NumeralesLibres
{
  public:
    void Anotar(const QString &numeral);
    // `numeral` when it is a number no contact holds, else the one after
    // the highest (five digits with leading zeros); either is held from now.
    QString Para(const QString &numeral);

  private:
    QSet<qint64> usados_;
    qint64 mayor_ = 0;
};

// --- The operator's sort box ("Ordenar Log por...") ----------------------

// The 13 items of the sort-key box, "Número de Contacto" ... "Diplomas".
const QStringList &TextosClavesOrden();
// The log column an item sorts by; -1 for an index outside the list.
int ColumnaClaveOrden(int item);
// False for the two keys that always sort ascending ("eQSL Rc.", "QSL
// Rc."), whose direction box is greyed out.
bool DireccionOrdenHabilitada(int item);
// Sorts the log grid by one item of the list (nothing for -1 or an index
// outside the list).
void OrdenarLogPorClave(TStringGrid &grid, int item, bool ascendente);

// Widget hooks for the main window's two boxes: fills them (keys, "Asc."
// and "Des.", hints) and runs ComboBox4Change/ComboBox5Change: busy cursor,
// direction from ComboBox5, the sort, ComboBox5 enabled or greyed out.
// Giving the grid the focus afterwards is the window's part.
void PrepararCombosOrden(QComboBox *ComboBox4, QComboBox *ComboBox5);
void ComboBox4Change(TStringGrid &grid, QComboBox *ComboBox4, QComboBox *ComboBox5);
