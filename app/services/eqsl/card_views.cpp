/*
 * Builds the card list with its headings and row menu, and the base window that shows one card
 * picture. PonerLista hands back the view, the menu and its two actions unconnected; the caller
 * wires them and passes the same TLista to AbrirMenu. A right click moves the grid's selection
 * there, and Seleccionada later reads the card from that selection. TVisorTarjeta makes its label
 * and buttons but places none of them: a subclass lays them out and does its work in FormShow.
 */
#include "services/eqsl/card_views.h"

#include "logcore/log_grid_view.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "services/eqsl/eqsl_inbox.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace tarjetas
{

QLabel *Etiqueta(const QString &texto, QWidget *padre, const char *nombre)
{
    auto *l = new QLabel(texto, padre);
    if (nombre)
        l->setObjectName(QLatin1String(nombre));
    return l;
}

QPushButton *Boton(const QString &texto, QWidget *padre, const char *nombre)
{
    auto *b = new QPushButton(texto, padre);
    b->setObjectName(QLatin1String(nombre));
    // Qt makes the push buttons of a dialog auto-default, so without this Enter could press one of
    // them.
    b->setAutoDefault(false);
    return b;
}

TLista PonerLista(QWidget *ventana, QVBoxLayout *v, TStringGrid &grid)
{
    auto *titulos = new QHBoxLayout;
    titulos->setSpacing(0);
    const char *textos[kColumnasTarjeta] = {"Distintivo", "Fecha/Hora",  "Banda",
                                            "Modo",       "RST Rc./En.", "Comentarios"};
    for (int c = 0; c < kColumnasTarjeta; ++c) {
        QLabel *t = Etiqueta(QString::fromUtf8(textos[c]), ventana);
        // The width is read once, so the grid needs its column widths before this call; a later
        // change does not move the headings.
        t->setFixedWidth(grid.ColWidths(c));
        titulos->addWidget(t);
    }
    titulos->addStretch(1);
    v->addLayout(titulos);

    TLista lista;
    lista.vista = new TStringGridView(&grid, ventana);
    lista.vista->setObjectName(QStringLiteral("StringGrid1"));
    // The view then emits customContextMenuRequested instead of handling the click, which gives
    // the caller the position for AbrirMenu.
    lista.vista->setContextMenuPolicy(Qt::CustomContextMenu);
    lista.vista->setMinimumSize(800, 300);
    v->addWidget(lista.vista, 1);

    lista.menu = new QMenu(ventana);
    lista.menu->setObjectName(QStringLiteral("PopupMenu1"));
    lista.descargar = lista.menu->addAction(QStringLiteral("&Descargar Tarjeta"));
    lista.descargar->setObjectName(QStringLiteral("DescargarTarjeta1"));
    lista.marcar = lista.menu->addAction(QStringLiteral("Marcar Recibida"));
    lista.marcar->setObjectName(QStringLiteral("MarcarRecibida1"));
    return lista;
}

bool Seleccionada(const TStringGrid &grid, QStringList &tarjeta)
{
    const int fila = grid.Row();
    // The last row is the empty one: with three rows only 0 and 1 are cards. On false `tarjeta`
    // keeps what it had.
    if (fila < 0 || fila >= grid.RowCount() - 1)
        return false;
    tarjeta.clear();
    for (int c = 0; c < kColumnasTarjeta; ++c)
        tarjeta << grid.Cells(c, fila);
    return true;
}

void AbrirMenu(TStringGrid &grid, const TLista &lista, const QPoint &pos)
{
    const QModelIndex i = lista.vista->indexAt(pos);
    if (i.isValid()) {
        // View rows and grid rows are numbered apart, so the row is converted before it is
        // selected. A click below the rows keeps the old selection and still opens the menu.
        const int fila = lista.vista->gridModel()->GridRow(i.row());
        if (fila >= 0)
            grid.SetRow(fila);
    }
    lista.menu->popup(lista.vista->viewport()->mapToGlobal(pos));
}

} // namespace tarjetas

TVisorTarjeta::TVisorTarjeta(const QString &nombre, const QString &titulo, QWidget *parent) : QDialog(parent)
{
    setObjectName(nombre);
    setWindowTitle(titulo);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    SpeedButton2 = tarjetas::Boton(QStringLiteral("&Guardar"), this, "SpeedButton2");
    SpeedButton1 = tarjetas::Boton(QStringLiteral("&Cerrar"), this, "SpeedButton1");
    connect(SpeedButton1, &QPushButton::clicked, this, &TVisorTarjeta::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TVisorTarjeta::SpeedButton2Click);
}

void TVisorTarjeta::PonerBotones(QBoxLayout *fila)
{
    fila->addStretch(1);
    fila->addWidget(SpeedButton2);
    fila->addWidget(SpeedButton1);
}

void TVisorTarjeta::showEvent(QShowEvent *event)
{
    // FormShow is called from here because a virtual call in the constructor would not reach the
    // subclass. Qt also sends this event when a minimised window is restored, so FormShow must
    // bear running again.
    QDialog::showEvent(event);
    FormShow();
}

void TVisorTarjeta::SpeedButton1Click()
{
    close();
}

void TVisorTarjeta::SpeedButton2Click()
{
    const QString archivo = ElegirArchivoGuardar(
        this, windowTitle(), QStringLiteral("Portable Network Graphics (*.png)"), QStringLiteral("png"));
    if (archivo.isEmpty())
        return;
    if (!GuardarImagenPNG(imagen_, archivo))
        orv::ShowWarning(QStringLiteral("No se ha podido guardar la imagen."), this);
}

bool GuardarImagenPNG(const QImage &imagen, QString archivo)
{
    if (imagen.isNull() || archivo.isEmpty())
        return false;
    // "card" becomes "card.png", but "card.2024" counts as having an extension and stays. The
    // format is given to save(), so even "card.jpg" is written as PNG.
    if (QFileInfo(archivo).suffix().isEmpty())
        archivo += QStringLiteral(".png");
    return imagen.save(archivo, "PNG");
}
