// The QSL label print queue as data: a grid of 10 text columns, one row per
// contact waiting for a label, the last row always empty after feeding.
// Print mark "SI" or "NO", callsign, QSL route, date, UTC, band, mode,
// report sent, "TNX" or "PSE", own operator. Everything here works on plain
// grids so that the window, the developer tool and the tests share it.
#pragma once

#include "logcore/log_grid.h"

#include <QList>
#include <QString>

namespace cola
{

enum Columna : int {
    kImpr = 0,
    kPara = 1,
    kVia = 2,
    kFecha = 3,
    kUtc = 4,
    kBanda = 5,
    kModo = 6,
    kRst = 7,
    kQsl = 8,
    kEstacion = 9,
};
constexpr int kColumnas = 10;

// Widths of the queue grid's columns, in pixels.
const QList<int> &AnchosColumnas();

// The queue grid's shape: 10 columns, no fixed rows or columns, the widths
// above. The cells are left alone.
void PrepararCola(TStringGrid &cola);
// Every cell cleared and one empty row left.
void VaciarCola(TStringGrid &cola);

// How a feeder fills column 9 "Estación".
enum class Estacion {
    Vacia,   // left empty
    Siempre, // the log's column 12 "Operador"
    SoloPse, // the operator only on rows still waiting for a card ("PSE")
};

// Fills the queue's last row from log row `fila` and adds one empty row:
// "SI", callsign, QSL info, date, UTC, band, mode, report sent, "TNX" when
// "QSL Rec" is exactly "Y" (else "PSE"), and the operator as `estacion`
// says.
void AnadirDesdeLog(TStringGrid &cola, const TStringGrid &log, int fila, Estacion estacion);
// Every contact of the log (rows 1 to RowCount-2) after emptying the queue.
void LlenarConLog(TStringGrid &cola, const TStringGrid &log, Estacion estacion);

// Contact rows are 0 .. RowCount-2: the last row is the empty one.
int FilasContacto(const TStringGrid &cola);
// Sets column 0 of every contact row.
void MarcarTodas(TStringGrid &cola, const QString &marca);
// "SI" becomes "NO" and anything else "SI" on one contact row; the empty
// last row is not a contact and stays unmarked. False when nothing changed.
bool AlternarMarca(TStringGrid &cola, int fila);

// Adds one row, moves every row down by one and leaves row 0 empty.
void InsertRow(TStringGrid &grid);

// The callsign counts: one row per callsign of the queue rows whose column
// 0 is not empty (letter case ignored, the first spelling kept), with the
// number of those rows, sorted by callsign through Sortgrid. Two columns,
// no fixed rows.
void ContarIndicativos(const TStringGrid &cola, TStringGrid &cuentas);

// The double-click filter: the queue emptied and filled with the contacts
// whose callsign equals `indicativo` exactly. From a queue file's copy
// (rows 0 .. RowCount-2, columns 1-9 copied, marked "SI"), or from the log
// (rows 0 .. RowCount-2, filled as "Mostrar Todos" fills them).
void FiltrarDesdeCopia(TStringGrid &cola, const TStringGrid &copia, const QString &indicativo);
void FiltrarDesdeLog(TStringGrid &cola, const TStringGrid &log, const QString &indicativo);

// "Preprocesar Cola": the rows marked "SI" grouped by callsign (letter case
// ignored) into labels of at most `qsosPorEtiqueta` contacts. The hand-over
// grid has 2 columns; row 0 is empty and rows 1 .. RowCount-1 are the
// groups, the group made last on top: callsign, and the queue row numbers
// separated by single blanks ("0 3 7").
void AgruparCola(const TStringGrid &cola, int qsosPorEtiqueta, TStringGrid &grupos);
// The queue rows of the groups in hand-over order (rows 1 .. RowCount-1),
// at most `maximo` per group; numbers that name no queue row are dropped.
QList<QList<int>> LeerGrupos(const TStringGrid &grupos, int filasCola, int maximo = 7);

} // namespace cola
