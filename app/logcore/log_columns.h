// Column widths, shown columns and font size of the log grid.
//
// Which columns are shown is the operator's choice in the "Columnas
// visibles" window, kept in config.ini as "ColCheck1".."ColCheck30" (key N
// belongs to log column N-1; "TRUE" = shown). The window owns its check
// boxes; colocacolumnas takes their current state as a ColumnasVisibles.
#pragma once

#include "logcore/log_grid.h"

#include <array>
#include <functional>

using ColumnasVisibles = std::array<bool, kLogColumns>;

// Columns 0 to 8, 12, 14, 15, 17, 18, 19, 24 and 27: what a first start
// shows before the operator ever saved a choice.
ColumnasVisibles ColumnasVisiblesPorDefecto();
// The stored choice: when "ColCheck1" holds any text, column N-1 is shown
// exactly when "ColCheckN" is "TRUE"; otherwise the defaults (nothing is
// written).
ColumnasVisibles LeerColumnasVisibles();
// Writes "ColCheck1".."ColCheck30" as "TRUE"/"FALSE", in one write of
// config.ini.
void GuardarColumnasVisibles(const ColumnasVisibles &visibles);

// The columns ticked in the "Columnas visibles" window right now, which the
// main window arranges its grid by; the window installs itself as their
// source (nullptr removes it). Without a source, the stored choice.
ColumnasVisibles ColumnasMarcadas();
void SetFuenteColumnasMarcadas(std::function<ColumnasVisibles()> fuente);

// Text width in pixels of the widest cell of the column (every row, titles
// and entry row included) in the grid's drawing font, plus the grid line
// width, plus 15. Without a GUI application (no fonts) the width is left as
// it is.
void AutoSizeCol(TStringGrid &Grid, int Column);

// Widens every shown column of the log grid that is narrower than its title
// or the widest text it usually holds ("00000" for the contact number),
// as a contact file written by another program may store (width 40).
// Hidden columns stay hidden; nothing else changes. Without a GUI
// application (no fonts) nothing changes.
void AnchosMinimosLog(TStringGrid &grid);

// Widens the grid to 30 columns when it has fewer, sizes every column to its
// content and hides (width -1) each column that is not shown.
void colocacolumnas(TStringGrid &grid, const ColumnasVisibles &visibles);

// Row height of the font-size items ("Fuente 8" ... "Fuente 18"): 15, 17,
// 19, 21, 23, 25; -1 for a size that has no item.
int AltoFilaParaFuente(int fuente);
// One font-size item: font size and row height of the grid, columns
// re-arranged, "TamanoGrid" and "AltoGrid" written to config.ini. False
// (nothing changed) for a size without an item.
bool CambiarFuenteLog(TStringGrid &grid, int fuente, const ColumnasVisibles &visibles);
