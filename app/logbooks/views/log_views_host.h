// What the log views (the visible-columns window, the calls list, the DXCC
// grid, the CB division statistics and the printed listing) need of the
// main window: its log grid and the open log book's callsign and name. The
// main window installs one object of this class at start-up; tests install
// a fake. Every call runs on the UI thread.
#pragma once

#include "logcore/log_columns.h"

#include <QString>

class QWidget;

class TLogViewsHost
{
  public:
    virtual ~TLogViewsHost() = default;
    // The log grid StringGrid1 (null while there is none). The views read
    // it; the visible-columns window arranges its columns and the calls
    // list selects its rows.
    virtual TStringGrid *RejillaLog() = 0;
    // The log-book settings' "Indicativo Empleado" and "Nombre del Log o del
    // concurso" of the open log book.
    virtual QString IndicativoLibro() const = 0;
    virtual QString NombreLibro() const = 0;
    // The window the views centre on (null: none).
    virtual QWidget *VentanaPrincipal() const = 0;
};

// The host in force: one a test or tool installed, else the program's.
TLogViewsHost *LogViewsHost();
// Installs a host over the program's; nullptr removes it. The caller keeps
// ownership.
void SetLogViewsHost(TLogViewsHost *host);
// The main window's own host, installed by the main window itself.
void SetLogViewsHostPrograma(TLogViewsHost *host);

// Arranges the host's log grid by the given columns (colocacolumnas);
// nothing without a host or grid.
void ColocarColumnasLog(const ColumnasVisibles &visibles);

// Centres a view window on the host's main window.
void CentrarEnPrincipal(QWidget *ventana);
