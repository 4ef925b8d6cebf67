/*
 * Paints one cell per call, straight from the row structure of the model and not through the item
 * roles. The paint method first gathers the row's state (theme, period, pending need, whether the
 * slot changed), then lays down the background, the column's text and dots, and last the separator
 * and the frame, so that later layers cover earlier ones. The theme, the marking options and the
 * chosen row are asked for again on each call, so a change shows at the next repaint without
 * telling the delegate.
 */
#include "ft8window/ft8_lista_dibujo.h"

#include "ft8window/ft8_rutinas.h"

#include <QPainter>

#include <algorithm>

// These are constants with external linkage only because the header declares them extern; a plain
// namespace-scope const would be private to its source file.
const QColor kColorLetraImpar(243, 166, 21);
const QColor kColorLetraPar(21, 166, 243);

namespace
{

constexpr int kPunto = 9;

void Punto(QPainter *p, int x, int y, const QColor &c)
{
    p->setPen(QPen(c, 1));
    p->setBrush(c);
    // A one pixel outline adds a pixel to the rectangle's size, so 8 here draws a dot 9 wide. The
    // brush is cleared afterwards, but the pen keeps the dot's colour.
    p->drawEllipse(QRect(x, y, kPunto - 1, kPunto - 1));
    p->setBrush(Qt::NoBrush);
}

// Writes the text with its left edge at x, centred in the rectangle's
// height; returns the width written.
int Texto(QPainter *p, int x, const QRect &r, const QString &t, const QFont &f)
{
    // Uses the pen the caller has set. The returned advance lets callers chain pieces of text in
    // different fonts on one line.
    p->setFont(f);
    const QFontMetrics fm(f);
    p->drawText(QRect(x, r.top(), fm.horizontalAdvance(t) + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                t);
    return fm.horizontalAdvance(t);
}

} // namespace

QColor FondoRanura(const TFilaRX *fila, double periodo, bool oscuro)
{
    if (!fila)
        return QColor(Qt::white);
    const bool impar = RanuraDeHora(fila->hora, periodo) % 2 != 0;
    if (oscuro)
        return impar ? QColor(40, 32, 32) : QColor(32, 32, 40);
    return impar ? QColor(255, 248, 240) : QColor(240, 248, 255);
}

QColor FondoPendiente(bool oscuro)
{
    return oscuro ? QColor(32, 48, 32) : QColor(224, 255, 224);
}

TDelegadoListaRX::TDelegadoListaRX(const TModeloListaRX *modelo, TContextoDibujoRX contexto, QObject *parent)
    : QStyledItemDelegate(parent), modelo_(modelo), ctx_(std::move(contexto))
{
}

void TDelegadoListaRX::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int fila = index.row();
    // The view's row number is used directly on modelo_, so the view must show that model itself;
    // a sorting or filtering proxy in between would paint the wrong rows.
    const TFilaRX *f = modelo_->Fila(fila);
    if (!f)
        return;
    const int col = index.column();
    const QRect r = option.rect;
    if (r.isEmpty())
        return;
    // Any callback may be left empty; the cell is then drawn with default options, the light theme
    // or a 15 second period.
    const TOpcionesMarcas o = ctx_.opciones ? ctx_.opciones() : TOpcionesMarcas();
    const bool oscuro = ctx_.oscuro && ctx_.oscuro();
    const double periodo = ctx_.periodo ? ctx_.periodo() : 15.0;
    const bool pendiente = FilaPendiente(f, o);
    const QColor texto = oscuro ? QColor(Qt::white) : option.palette.color(QPalette::Text);
    const QFont normal = option.font;
    QFont negrita = normal;
    negrita.setBold(true);
    // The first row has no predecessor, so it counts as a new slot and gets its letter, but the
    // separator further down also requires a previous row.
    const TFilaRX *anterior = modelo_->Fila(fila - 1);
    const bool nuevaRanura = !anterior || anterior->hora != f->hora;

    // The early returns above all come before this save, which keeps it paired with the restore at
    // the end.
    p->save();
    p->fillRect(r, pendiente ? FondoPendiente(oscuro) : FondoRanura(f, periodo, oscuro));
    p->setPen(texto);
    const QString t = f->Columna(col);
    switch (col) {
    case kRXHora: {
        const int ancho = Texto(p, r.left() + 4, r, t, normal);
        if (nuevaRanura) {
            const QString letra =
                RanuraDeHora(f->hora, periodo) % 2 != 0 ? QStringLiteral("I") : QStringLiteral("P");
            const QFontMetrics fm(normal);
            const int ancholetra = QFontMetrics(negrita).horizontalAdvance(letra);
            int x = r.left() + 4 + ancho + fm.horizontalAdvance(QLatin1Char(' '));
            // In a narrow column the letter is pulled back over the time rather than cut off. With
            // the cell from 0 to 59, a time 48 wide, a space of 4 and a letter of 8, x goes from
            // 56 to 49.
            if (x + ancholetra > r.right() - 2)
                x = r.right() - 2 - ancholetra;
            x = std::max(x, r.left() + 2);
            p->setPen(letra == QLatin1String("I") ? kColorLetraImpar : kColorLetraPar);
            Texto(p, x, r, letra, negrita);
            p->setPen(texto);
        }
        break;
    }
    case kRXDt: {
        const int w = QFontMetrics(normal).horizontalAdvance(t);
        Texto(p, std::max(r.right() - w - 4, r.left() + 2), r, t, normal);
        break;
    }
    case kRXFreq:
        Texto(p, r.left() + 6, r, t, normal);
        break;
    case kRXMensaje: {
        const QString emisor = IndicativoEmisor(t);
        // The search runs on an upper-case copy, but the pieces are cut from the original text, so
        // its case is kept. An empty sender would match at 0, hence the explicit -1. A sender of 5
        // characters at index 3 gives a normal, a bold and a normal piece.
        const int pos = emisor.isEmpty() ? -1 : t.toUpper().indexOf(emisor);
        int x = r.left() + 4;
        if (pos < 0) {
            Texto(p, x, r, t, normal);
        } else {
            x += Texto(p, x, r, t.left(pos), normal);
            x += Texto(p, x, r, t.mid(pos, emisor.size()), negrita);
            Texto(p, x, r, t.mid(pos + emisor.size()), normal);
        }
        // Dots from the right: call worked in scope, watched station
        // calling CQ on a needed row, watched station.
        const qint64 flags = f->flags;
        // A negative number has its high bits set and could pass a bit test, so the sign is
        // checked first.
        const bool vigilada = flags >= 0 && (flags & kBitVigilada) != 0;
        const bool verde = vigilada && !t.isEmpty() && EsCQ(t) && pendiente;
        const bool rojo = flags >= 0 && !t.trimmed().isEmpty() && IndicativoEnAmbito(flags, o);
        const int y = (r.top() + r.bottom() - kPunto) / 2;
        // A dot that is not drawn leaves no gap, because px moves only after drawing. In a cell
        // from 0 to 299 the places are 284, 270 and 256; a dot that would reach the left edge is
        // skipped.
        int px = r.right() - kPunto - 6;
        if (rojo && r.left() + 2 < px) {
            Punto(p, px, y, QColor(255, 0, 0));
            px -= 14;
        }
        if (verde && r.left() + 2 < px) {
            Punto(p, px, y, QColor(0, 200, 0));
            px -= 14;
        }
        if (vigilada && r.left() + 2 < px)
            Punto(p, px, y, QColor(0, 160, 255));
        break;
    }
    case kRXDxcc:
    case kRXPais:
    case kRXCont: {
        const bool marca = MarcaPendiente(f, col, o);
        const int ancho = Texto(p, r.left() + 4, r, t, marca ? negrita : normal);
        if (marca) {
            int x;
            if (col == kRXCont) {
                // The continent's dot follows its text, while the other two columns keep theirs 13
                // pixels from the right edge.
                x = r.left() + 4 + ancho + QFontMetrics(negrita).horizontalAdvance(QLatin1Char('0')) + 8;
                if (x + kPunto > r.right() - 2)
                    x = r.right() - kPunto - 2;
                x = std::max(x, r.left() + 2);
            } else {
                x = r.right() - 13;
            }
            Punto(p, x, (r.top() + r.bottom() - kPunto) / 2, oscuro ? QColor(0, 255, 0) : QColor(0, 128, 0));
        }
        break;
    }
    default:
        Texto(p, r.left() + 4, r, t, normal);
        break;
    }
    if (anterior && nuevaRanura) {
        p->setPen(oscuro ? QColor(192, 192, 192) : QColor(128, 128, 128));
        p->drawLine(r.left(), r.top(), r.right(), r.top());
    }
    // Each cell draws its own part of the frame: top and bottom everywhere, the sides only in the
    // first and last columns. Coming after the separator, the frame covers it on the chosen row.
    if (ctx_.elegida && ctx_.elegida() == fila) {
        p->setPen(option.palette.color(QPalette::Highlight));
        p->drawLine(r.left(), r.top(), r.right(), r.top());
        p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        if (col == 0)
            p->drawLine(r.left(), r.top(), r.left(), r.bottom());
        if (col == modelo_->columnCount() - 1)
            p->drawLine(r.right(), r.top(), r.right(), r.bottom());
    }
    p->restore();
}
