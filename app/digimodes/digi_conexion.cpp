/*
 * Keeps one helper object as a direct child of the window and finds it again by its object name.
 * Connecting builds the helper, copies the window's field pointers into it and routes the buttons
 * and IniciarBusqueda to it through lambdas. Both accessors repeat the same search, so they give
 * null until the connection is made.
 */
#include "digimodes/digi_conexion.h"

#include "digimodes/digi_entrega.h"
#include "digimodes/digi_informe.h"
#include "digimodes/digi_lookup.h"
#include "digimodes/digimodes_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace
{

const char *const kNombre = "EntregaModosDigitales";

class TEntregaVentana : public QObject
{
  public:
    explicit TEntregaVentana(TForm11_64 &w) : QObject(&w), busquedas(Campos(w), this)
    {
        setObjectName(QLatin1String(kNombre));
        entrega.campos = Campos(w);
        entrega.CheckBox1 = w.CheckBox1;
        entrega.busquedas = &busquedas;
        entrega.ventana = &w;
    }

    static TCamposContactoDigital Campos(TForm11_64 &w)
    {
        TCamposContactoDigital c;
        c.Edit2 = w.Edit2;
        c.Edit3 = w.Edit3;
        c.Edit4 = w.Edit4;
        c.Edit5 = w.Edit5;
        c.Edit6 = w.Edit6;
        c.Edit7 = w.Edit7;
        return c;
    }

    // Declared before entrega, which keeps its address. As a member it is destroyed ahead of the
    // QObject base, so it has left the child list before the base deletes its children.
    TBusquedasModosDigitales busquedas;
    TEntregaModosDigitales entrega;
};

TEntregaVentana *De(const TForm11_64 *w)
{
    return w ? w->findChild<TEntregaVentana *>(QLatin1String(kNombre), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

void ConectarEntregaModosDigitales(TForm11_64 &w)
{
    // A second call must stop here, or one click would add the contact twice.
    if (De(&w))
        return;
    auto *e = new TEntregaVentana(w);
    w.IniciarBusqueda = [e](const QString &indicativo) { e->busquedas.Buscar(indicativo); };
    if (w.SpeedButton8)
        QObject::connect(w.SpeedButton8, &QPushButton::clicked, e,
                         [e, &w] { e->entrega.SpeedButton8Click(w.CBMode ? w.CBMode->currentIndex() : -1); });
    if (w.SpeedButton15)
        QObject::connect(w.SpeedButton15, &QPushButton::clicked, e, [] { AbrirMapaMiravel(); });
}

TEntregaModosDigitales *EntregaDeVentana(const TForm11_64 *w)
{
    TEntregaVentana *e = De(w);
    return e ? &e->entrega : nullptr;
}

TBusquedasModosDigitales *BusquedasDeVentana(const TForm11_64 *w)
{
    TEntregaVentana *e = De(w);
    return e ? &e->busquedas : nullptr;
}
