/*
 * Keeps the host through which the log views reach the main window. The helpers ask for it afresh
 * at each call, so a host installed later takes effect, and do nothing when it is absent.
 */
#include "logbooks/views/log_views_host.h"

#include "platform/host_slot.h"

#include <QWidget>

namespace
{
orv::THostSlot<TLogViewsHost> g_host;
}

TLogViewsHost *LogViewsHost()
{
    return g_host.Get();
}

void SetLogViewsHost(TLogViewsHost *host)
{
    g_host.Set(host);
}

void SetLogViewsHostPrograma(TLogViewsHost *host)
{
    g_host.SetPrograma(host);
}

void ColocarColumnasLog(const ColumnasVisibles &visibles)
{
    TLogViewsHost *host = LogViewsHost();
    if (TStringGrid *log = host ? host->RejillaLog() : nullptr)
        colocacolumnas(*log, visibles);
}

void CentrarEnPrincipal(QWidget *ventana)
{
    TLogViewsHost *host = LogViewsHost();
    const QWidget *principal = host ? host->VentanaPrincipal() : nullptr;
    if (!principal)
        return;
    // The frame includes the title bar, and move() places the frame's corner too.
    QRect r = ventana->frameGeometry();
    r.moveCenter(principal->frameGeometry().center());
    ventana->move(r.topLeft());
}
