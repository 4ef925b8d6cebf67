/*
 * Lets the operator pick a DXCC entity and paints its band and mode matrix with a legend.
 * FormCreate fills the chooser, and each pick makes ComboBox1Change calculate a new matrix from
 * the log and hand it to the TRejillaDxcc widget, which keeps a copy and repaints. The widget
 * takes its sizes from the font through Medidas, both for its size hint and for painting, so the
 * two agree.
 */
#include "logbooks/views/dxcc_window.h"

#include "logbooks/views/log_views_host.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

TForm34 *Form34 = nullptr;

namespace
{

const QString kLeyenda[3] = {QStringLiteral("DXCC No trabajado"), QStringLiteral("DXCC Trabajado"),
                             QStringLiteral("DXCC Confirmado")};

} // namespace

TRejillaDxcc::TRejillaDxcc(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Rejilla"));
    matriz_.fill(EstadoDxcc::NoTrabajado);
}

void TRejillaDxcc::SetMatriz(const MatrizDxcc &m)
{
    matriz_ = m;
    // update() only schedules the painting; paintEvent later reads matriz_, which therefore has to
    // be set already.
    update();
}

QColor TRejillaDxcc::ColorEstado(EstadoDxcc e)
{
    switch (e) {
    case EstadoDxcc::Trabajado:
        return QColor(0, 128, 0);
    case EstadoDxcc::Confirmado:
        return QColor(0, 255, 0);
    case EstadoDxcc::NoTrabajado:
        break;
    }
    // The not worked state leaves the switch and ends here, so the function has a colour for
    // whatever value it is given.
    return QColor(255, 255, 255);
}

QColor TRejillaDxcc::ColorCelda(int celda) const
{
    return ColorEstado(matriz_[size_t(celda)]);
}

// Cells of 25 x 17 pixels 31 apart, as the window was drawn, grown with the
// font so that the captions always fit.
TRejillaDxcc::Geometria TRejillaDxcc::Medidas() const
{
    const QFontMetrics fm(font());
    int rotulo = 0;
    for (const QString &m : TitulosModosDxcc())
        rotulo = std::max(rotulo, fm.horizontalAdvance(m));
    int banda = 0;
    for (const QString &b : TitulosBandasDxcc())
        banda = std::max(banda, fm.horizontalAdvance(b));
    // With mode captions up to 24 pixels wide, band captions up to 21 and a font 16 high,
    // izquierda is 42, ancho 27, paso 33, alto 18, separacion 19 and arriba 20. With a small font
    // the minimums hold: cells 25 wide, 31 apart.
    Geometria g;
    g.izquierda = std::max(40, 8 + rotulo + 10);
    g.ancho = std::max(25, banda + 6);
    g.paso = g.ancho + 6;
    g.alto = std::max(15, fm.height() + 2);
    g.separacion = g.alto + 1;
    g.arriba = fm.height() + 4;
    return g;
}

QSize TRejillaDxcc::sizeHint() const
{
    const Geometria g = Medidas();
    const QFontMetrics fm(font());
    int leyenda = 0;
    // Each legend entry is a box as wide as a cell, a gap of 6, its text and a gap of 20, the same
    // steps paintEvent takes with x. A change in one needs the other, or the legend is cut off.
    for (const QString &t : kLeyenda)
        leyenda += g.ancho + 6 + fm.horizontalAdvance(t) + 20;
    const int ancho = std::max(g.izquierda + kBandasDxcc * g.paso, 8 + leyenda) + 4;
    const int alto = g.arriba + kModosDxcc * g.separacion + 8 + g.alto + 4;
    return QSize(ancho, alto);
}

void TRejillaDxcc::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const Geometria g = Medidas();
    const QFontMetrics fm(font());
    p.setPen(palette().color(QPalette::WindowText));
    for (int c = 0; c < kBandasDxcc; ++c) {
        const QRect r(g.izquierda + c * g.paso, 0, g.ancho, g.arriba);
        p.drawText(r, Qt::AlignHCenter | Qt::AlignBottom, TitulosBandasDxcc().at(c));
    }
    for (int f = 0; f < kModosDxcc; ++f) {
        const QRect r(8, g.arriba + f * g.separacion, g.izquierda - 8, g.alto);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, TitulosModosDxcc().at(f));
    }
    const auto celda = [&p](const QRect &r, const QColor &color) {
        p.setPen(Qt::black);
        p.setBrush(color);
        // With a one-pixel pen drawRect covers one pixel more than the rectangle in each
        // direction; taking it off keeps the box to the size asked for.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    };
    for (int c = 0; c < kBandasDxcc; ++c)
        for (int f = 0; f < kModosDxcc; ++f)
            celda(QRect(g.izquierda + c * g.paso, g.arriba + f * g.separacion, g.ancho, g.alto),
                  ColorCelda(CeldaDxcc(c, f)));

    // The 8 pixels between matrix and legend are also in the height that sizeHint gives.
    const int y = g.arriba + kModosDxcc * g.separacion + 8;
    int x = 8;
    const EstadoDxcc estados[3] = {EstadoDxcc::NoTrabajado, EstadoDxcc::Trabajado, EstadoDxcc::Confirmado};
    for (int i = 0; i < 3; ++i) {
        celda(QRect(x, y, g.ancho, g.alto), ColorEstado(estados[i]));
        x += g.ancho + 6;
        // celda leaves the pen black, so the text colour is set again for each entry; otherwise
        // the legend would be hard to read on a dark palette.
        p.setPen(palette().color(QPalette::WindowText));
        const int w = fm.horizontalAdvance(kLeyenda[i]);
        p.drawText(QRect(x, y, w + 2, g.alto), Qt::AlignLeft | Qt::AlignVCenter, kLeyenda[i]);
        x += w + 20;
    }
}

TForm34::TForm34(QWidget *parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    Form34 = this;
    setObjectName(QStringLiteral("Form34"));
    setWindowTitle(QStringLiteral("Control DXCC"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Selecciona Entidad"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    ComboBox1->setMinimumWidth(241);
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Rejilla = new TRejillaDxcc(this);

    auto *arriba = new QHBoxLayout;
    arriba->addWidget(Label1);
    arriba->addWidget(ComboBox1);
    arriba->addStretch();
    auto *todo = new QVBoxLayout(this);
    todo->addLayout(arriba);
    todo->addWidget(Rejilla);
    // The dialog stays at the size its layout asks for, so the operator cannot resize it and the
    // matrix gets the room sizeHint calculates.
    todo->setSizeConstraint(QLayout::SetFixedSize);

    // Only a pick by the operator works the matrix out, not the selection
    // made while the list is filled.
    connect(ComboBox1, &QComboBox::activated, this, &TForm34::ComboBox1Change);
}

TForm34::~TForm34()
{
    if (Form34 == this)
        Form34 = nullptr;
}

void TForm34::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; centring then would move a window the operator has placed.
    if (!event->spontaneous())
        CentrarEnPrincipal(this);
}

void TForm34::FormCreate()
{
    // The constructor leaves the list empty, so this has to run before the operator can pick.
    // Clearing first lets it run again without doubling the items.
    ComboBox1->clear();
    ComboBox1->addItems(ElementosEntidadesDxcc(*TablasReferencia()));
    ComboBox1->setCurrentIndex(ComboBox1->count() > 0 ? 0 : -1);
}

void TForm34::ComboBox1Change()
{
    TLogViewsHost *host = LogViewsHost();
    const TStringGrid *log = host ? host->RejillaLog() : nullptr;
    const QString clave = ClaveEntidadDxcc(ComboBox1->currentText());
    // Without a log the matrix is value-initialised: each cell is 0, which is NoTrabajado because
    // it is the first enumerator, and the whole grid turns white.
    Rejilla->SetMatriz(log ? CalcularMatrizDxcc(clave, *log) : MatrizDxcc{});
}
