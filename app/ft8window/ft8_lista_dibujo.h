// How the decode list paints its rows: a background by slot parity or by
// need, needed entity cells in bold with a green dot, the sender's call in
// bold inside the message, a right-aligned "dt" and an indented "Freq",
// coloured dots for worked calls and watched stations, the slot letter and
// a separator line where a new slot begins, and a frame around the row the
// operator chose. The view's own selection highlight is never drawn.
#pragma once

#include "ft8window/ft8_lista_rx.h"

#include <QColor>
#include <QStyledItemDelegate>

#include <functional>

// What the drawing asks of the window at paint time.
struct TContextoDibujoRX {
    std::function<TOpcionesMarcas()> opciones;
    std::function<bool()> oscuro;
    std::function<double()> periodo;
    std::function<int()> elegida;
};

// Colours of the list in the light and the dark theme.
QColor FondoRanura(const TFilaRX *fila, double periodo, bool oscuro);
QColor FondoPendiente(bool oscuro);
extern const QColor kColorLetraImpar;
extern const QColor kColorLetraPar;

class TDelegadoListaRX final : public QStyledItemDelegate
{
    Q_OBJECT
  public:
    TDelegadoListaRX(const TModeloListaRX *modelo, TContextoDibujoRX contexto, QObject *parent = nullptr);
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

  private:
    const TModeloListaRX *modelo_;
    TContextoDibujoRX ctx_;
};
