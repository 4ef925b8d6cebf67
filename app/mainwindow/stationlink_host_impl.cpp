// The main window's side of the station link: the host the link reads the
// open log book, the "Sincronizar" menu, the status bar and the tray
// through, and the program's own services that hand the add, the deletion
// and the start-up over to the link the window owns.
#include "mainwindow/grid_commands.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/status_bar.h"
#include "stationlink/link_message.h"
#include "stationlink/sync_link.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <memory>

namespace
{

class TAnfitrionVentana : public TAnfitrionEnlace
{
  public:
    explicit TAnfitrionVentana(TForm1 &w) : w_(w) {}

    QString ArchivoLogActual() const override { return w_.ArchivoLogActual; }
    QString ClaveQSOFila(int fila) const override
    {
        const TStringGrid &g = w_.StringGrid1;
        if (fila < 1 || fila > g.RowCount() - 2)
            return {};
        return ClaveQSO(g, fila);
    }
    bool SincronizarMarcado() const override
    {
        return w_.Sincronizar1 && w_.Sincronizar1->menuAction()->isChecked();
    }
    bool MasterMarcado() const override { return w_.Master1 && w_.Master1->isChecked(); }
    bool EsclavoMarcado() const override { return w_.Esclavo1 && w_.Esclavo1->isChecked(); }
    void SetPanelEstado(int panel, const QString &texto) override { w_.EstadoPanel(panel, texto); }
    void AvisoBandeja(const QString &titulo, const QString &texto, int tipo) override
    {
        ShowTrayBalloon(w_.MensajeBarraTareas, titulo, texto, tipo, 10000);
    }

  private:
    TForm1 &w_;
};

// The link and its host, children of the window so that they go with it.
class TEnlaceVentana : public TEnlaceSincro
{
  public:
    TEnlaceVentana(std::unique_ptr<TAnfitrionEnlace> anfitrion, TForm1 &w)
        : TEnlaceSincro(*anfitrion, &w), anfitrion_(std::move(anfitrion))
    {
    }

  private:
    std::unique_ptr<TAnfitrionEnlace> anfitrion_;
};

QPointer<TEnlaceSincro> g_enlace;

} // namespace

void InstalarEnlaceSincro(TForm1 &ventana)
{
    if (auto *propio = ventana.findChild<TEnlaceSincro *>(QString(), Qt::FindDirectChildrenOnly)) {
        g_enlace = propio;
        return;
    }
    g_enlace = new TEnlaceVentana(std::make_unique<TAnfitrionVentana>(ventana), ventana);
}

void TServiciosPrograma::SincroInit()
{
    if (g_enlace)
        g_enlace->SincroInit();
}

bool TServiciosPrograma::SincronizacionActiva()
{
    return g_enlace && g_enlace->SincronizacionActiva();
}

void TServiciosPrograma::AnotarTumba(const QString &clave)
{
    if (g_enlace)
        g_enlace->AnotarTumba(clave);
}

void TServiciosPrograma::SincroAnotarEdicion(const QString &claveVieja, int fila)
{
    if (g_enlace)
        g_enlace->SincroAnotarEdicion(claveVieja, fila);
}

QString TServiciosPrograma::ClaveMensaje(const QString &texto)
{
    return ::ClaveMensaje(texto);
}

void TServiciosPrograma::SincroEncolar(const QString &texto)
{
    if (g_enlace)
        g_enlace->SincroEncolar(texto);
}

void TServiciosPrograma::QuitarTumbaFila(int fila)
{
    if (g_enlace)
        g_enlace->QuitarTumbaFila(fila);
}

bool TServiciosPrograma::BuzonLleno()
{
    return g_enlace && g_enlace->BuzonLleno();
}
