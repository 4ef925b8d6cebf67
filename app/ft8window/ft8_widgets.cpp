/*
 * Implements the window's small custom controls. The painted ones draw in paintEvent from their
 * fields, font and palette, while TUpDown is two real buttons whose clicks come out as one signal.
 * TEtiquetaEstado decides in Recortada whether its text fits, and its painting, shown text and
 * tooltip all follow from that one test.
 */
#include "ft8window/ft8_widgets.h"

#include "ft8window/ft8_layout.h"

#include <QEvent>
#include <QPainter>

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

TPaintBox::TPaintBox(QWidget *parent) : QWidget(parent) {}

void TPaintBox::paintEvent(QPaintEvent *)
{
    if (!OnPaint)
        return;
    QPainter p(this);
    OnPaint(p);
}

TUpDown::TUpDown(QWidget *parent) : QWidget(parent)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    Arriba = new QToolButton(this);
    Abajo = new QToolButton(this);
    Arriba->setArrowType(Qt::UpArrow);
    Abajo->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {Arriba, Abajo}) {
        b->setFixedSize(16, 11);
        // A click on an arrow leaves the keyboard focus where it was; holding the arrow down
        // repeats clicked, and with it Click.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        v->addWidget(b);
    }
    connect(Arriba, &QToolButton::clicked, this, [this] { emit Click(true); });
    connect(Abajo, &QToolButton::clicked, this, [this] { emit Click(false); });
}

TPunto::TPunto(const QColor &color, QWidget *parent) : QWidget(parent), color_(color)
{
    setFixedSize(kDiametroPunto, kDiametroPunto);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TPunto::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color_, 1));
    p.setBrush(color_);
    // The half-pixel inset makes room for the one-pixel outline: at 9 pixels the ellipse runs from
    // 0.5 to 8.5 and the pen fills 0 to 9.
    p.drawEllipse(QRectF(0.5, 0.5, kDiametroPunto - 1, kDiametroPunto - 1));
}

void TGrupoLeyenda::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFontMetrics fm(font());
    const int alto = fm.height();
    p.setPen(palette().color(QPalette::Mid));
    // The base painting is not called. The frame starts at half the text height, so at 14 pixels
    // its top line lies at 7, behind the middle of the caption.
    p.drawRect(rect().adjusted(0, alto / 2, -1, -1));
    const QRect titulo(6, 0, fm.horizontalAdvance(title()) + 4, alto);
    // Painted after the frame, to blank the line behind the caption before the text goes on it.
    p.fillRect(titulo, palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(titulo, Qt::AlignCenter, title());
}

TIndicador::TIndicador(QWidget *parent) : QWidget(parent) {}

void TIndicador::PonerColores(const QColor &relleno, const QColor &borde)
{
    if (relleno == relleno_ && borde == borde_)
        return;
    relleno_ = relleno;
    borde_ = borde;
    update();
}

void TIndicador::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(borde_);
    p.setBrush(relleno_);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ------------------------------------------------------- TEtiquetaEstado

TEtiquetaEstado::TEtiquetaEstado(const QString &texto, QWidget *parent) : QLabel(texto, parent) {}

bool TEtiquetaEstado::Recortada() const
{
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QString TEtiquetaEstado::TextoVisible() const
{
    return Recortada() ? fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()) : text();
}

QSize TEtiquetaEstado::minimumSizeHint() const
{
    const QSize s = QLabel::minimumSizeHint();
    // Caps the width the base asks for and never raises it; the height stays the base's.
    return {std::min(s.width(), fontMetrics().horizontalAdvance(QStringLiteral("PTT: ..."))), s.height()};
}

void TEtiquetaEstado::paintEvent(QPaintEvent *event)
{
    // The tooltip follows what is shown: the whole text once it is cut.
    const QString tip = Recortada() ? text() : QString();
    // Set only on a change, since setToolTip sends the widget an event and this runs at each
    // paint.
    if (toolTip() != tip)
        setToolTip(tip);
    if (!Recortada()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setPen(palette().color(foregroundRole()));
    p.setFont(font());
    p.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, TextoVisible());
}

bool TEtiquetaEstado::event(QEvent *e)
{
    // A text changed while the label was hidden, or never painted, still
    // gets its tooltip right when the pointer comes.
    if (e->type() == QEvent::ToolTip || e->type() == QEvent::Resize)
        setToolTip(Recortada() ? text() : QString());
    // Comes last, so that a ToolTip event shows the text just set.
    return QLabel::event(e);
}
