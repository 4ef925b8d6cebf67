/*
 * Answers the log views' questions from live windows: the grid and parent widget come from the
 * installed main window, the callsign and book name from Form4's fields, read at each call.
 */
#include "mainwindow/log_views_host_impl.h"

#include "logbooks/settings_dialog.h"
#include "logbooks/views/listing_window.h"
#include "logbooks/views/log_views_host.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"

#include <QLineEdit>
#include <QPointer>

namespace
{

class TAnfitrionVistasLog : public TLogViewsHost
{
  public:
    // A QPointer becomes null when the window is destroyed, so RejillaLog and VentanaPrincipal
    // then return null, not a dangling address.
    QPointer<TForm1> ventana;

    TStringGrid *RejillaLog() override { return ventana ? &ventana->StringGrid1 : nullptr; }
    QString IndicativoLibro() const override
    {
        return Form4 && Form4->Edit3 ? Form4->Edit3->text() : QString();
    }
    QString NombreLibro() const override { return Form4 && Form4->Edit1 ? Form4->Edit1->text() : QString(); }
    QWidget *VentanaPrincipal() const override { return ventana; }
};

TAnfitrionVistasLog g_anfitrion;

} // namespace

void InstalarAnfitrionVistasLog(TForm1 *ventana)
{
    g_anfitrion.ventana = ventana;
    SetLogViewsHostPrograma(ventana ? &g_anfitrion : nullptr);
}

void TForm1::ImprimirLog1Click()
{
    if (Form18 && Form18->PrepararListado())
        MostrarModal(Form18);
}
