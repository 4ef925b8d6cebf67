// The main window's side of the digital modes window's "Añadir QSO": the
// add of a handed-over contact, and the add's hooks that read and empty
// that window's contact fields and ask its report box.
#include "digimodes/digi_conexion.h"
#include "digimodes/digi_entrega.h"
#include "digimodes/digimodes_window.h"
#include "mainwindow/add_contact.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/placeholders.h"

#include <QLineEdit>

#include <memory>

namespace
{

class TEntregaForm1 final : public TAnfitrionEntregaDigital
{
  public:
    explicit TEntregaForm1(TForm1 &w) : w_(w) {}

    bool AnadirContacto(const TAltaModosDigitales &alta, QString *motivo) override
    {
        TEntregaAlta e;
        e.indicativo = alta.indicativo;
        e.modo = alta.modo;
        e.intercambio = alta.intercambio;
        e.conIntercambio = alta.conIntercambio;
        const TResultadoEntrega r = w_.AltaContactoEntregado(e);
        if (motivo)
            *motivo = r.motivo;
        if (!r.anadido)
            return false;
        // The window fed the callsign and the exchange into the entry
        // panel; once logged they must not stay there for the next contact.
        w_.Edit1->clear();
        if (alta.conIntercambio)
            w_.Edit5->clear();
        return true;
    }

  private:
    TForm1 &w_;
};

std::unique_ptr<TEntregaForm1> g_entrega;

TEntregaModosDigitales *Entrega()
{
    return EntregaDeVentana(Form11_64);
}

} // namespace

void InstalarAnfitrionEntregaDigital(TForm1 *ventana)
{
    SetAnfitrionEntregaDigitalPrograma(nullptr);
    g_entrega.reset();
    if (!ventana)
        return;
    g_entrega = std::make_unique<TEntregaForm1>(*ventana);
    SetAnfitrionEntregaDigitalPrograma(g_entrega.get());
}

bool TServiciosPrograma::ReporteRecepcionActivado()
{
    TEntregaModosDigitales *e = Entrega();
    return e && e->ReporteRecepcionActivado();
}

TContactoModosDigitales TServiciosPrograma::ContactoModosDigitales()
{
    TContactoModosDigitales c;
    if (TEntregaModosDigitales *e = Entrega()) {
        const TDatosContactoDigital d = e->ContactoModosDigitales();
        c.indicativo = d.indicativo;
        c.operador = d.nombre;
        c.locator = d.locator;
        c.ciudad = d.ciudad;
        c.pais = d.pais;
        c.intercambio = d.intercambio;
    }
    return c;
}

void TServiciosPrograma::VaciarContactoModosDigitales()
{
    if (TEntregaModosDigitales *e = Entrega())
        e->VaciarContactoModosDigitales();
}
