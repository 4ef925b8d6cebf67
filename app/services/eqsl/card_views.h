// What the eQSL and MyeQSL windows show alike: the list of cards with its
// headings and row menu, and the window that shows one card's picture and
// saves it as PNG.
#pragma once

#include "logcore/log_grid.h"

#include <QDialog>
#include <QImage>

class QAction;
class QBoxLayout;
class QLabel;
class QMenu;
class QPoint;
class QPushButton;
class QVBoxLayout;
class TStringGridView;

namespace tarjetas
{

QLabel *Etiqueta(const QString &texto, QWidget *padre, const char *nombre = nullptr);
QPushButton *Boton(const QString &texto, QWidget *padre, const char *nombre);

// The card list's widgets, made by PonerLista.
struct TLista {
    TStringGridView *vista = nullptr;
    QMenu *menu = nullptr;
    QAction *descargar = nullptr; // "&Descargar Tarjeta"
    QAction *marcar = nullptr;    // "Marcar Recibida"
};

// Adds to `v` the headings (as wide as the columns) and the view of `grid`,
// and makes the row menu.
TLista PonerLista(QWidget *ventana, QVBoxLayout *v, TStringGrid &grid);

// The selected card's cells, or false for no row or the empty last row.
bool Seleccionada(const TStringGrid &grid, QStringList &tarjeta);

// A right click selects the row under the pointer and opens the row menu.
void AbrirMenu(TStringGrid &grid, const TLista &lista, const QPoint &pos);

} // namespace tarjetas

// One card's picture, with "&Guardar" (as PNG) and "&Cerrar".
class TVisorTarjeta : public QDialog
{
    Q_OBJECT
  public:
    QLabel *Image1 = nullptr;
    QPushButton *SpeedButton1 = nullptr; // "&Cerrar"
    QPushButton *SpeedButton2 = nullptr; // "&Guardar"

    const QImage &Imagen() const { return imagen_; }
    void SpeedButton1Click();
    void SpeedButton2Click();
    virtual void FormShow() = 0;

  protected:
    TVisorTarjeta(const QString &nombre, const QString &titulo, QWidget *parent);
    // Puts the two buttons at the right end of `fila`.
    void PonerBotones(QBoxLayout *fila);
    void showEvent(QShowEvent *event) override;

    QImage imagen_;
};

// Saves a card picture as PNG under the chosen name, adding ".png" when the
// name has no extension. False when it could not be written.
bool GuardarImagenPNG(const QImage &imagen, QString archivo);
