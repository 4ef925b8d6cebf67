// The main window's side of the digital modes window's "Añadir QSO": the
// open log book, the entry panel's exchange and mode, esmgm, and the add of
// a handed-over contact.
#include "digimodes/digi_entrega.h"
#include "mainwindow/add_contact.h"
#include "mainwindow/main_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

#include <memory>

namespace
{

class TEntregaForm1 final : public TAnfitrionEntregaDigital
{
  public:
    explicit TEntregaForm1(TForm1 &w) : w_(w) {}

    bool LibroAbierto() override { return w_.IntercambiodeLog1 && w_.IntercambiodeLog1->isEnabled(); }
    bool IntercambioActivo() override { return w_.Edit5 && w_.Edit5->isEnabled(); }
    void PonerIntercambio(const QString &texto) override
    {
        if (w_.Edit5)
            w_.Edit5->setText(texto);
    }
    void PonerModo(const QString &modo) override
    {
        if (w_.ComboBox2)
            w_.ComboBox2->setCurrentText(modo);
    }
    void SetEsmgm(int valor) override { w_.esmgm = valor; }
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
        return r.anadido;
    }

  private:
    TForm1 &w_;
};

std::unique_ptr<TEntregaForm1> g_entrega;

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
